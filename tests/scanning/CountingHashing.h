#pragma once

#include "scanning/ScanHashing.h"

#include <QSet>
#include <QStringList>

#include <atomic>

// Digests without reading anything: every call is counted, and a path's digest is its own text.
struct CountingHashing {
    QSet<QString> unchanged;
    std::atomic<int> unchangedChecks = 0; // asked side by side in large scans
    QStringList hashed;
    QStringList zipHashed;
    int saves = 0;

    ScanHashing hashing()
    {
        return ScanHashing{
            [this](const QString& path, const std::optional<FileSystem::Stamp>&) {
                ++unchangedChecks;
                return unchanged.contains(path);
            },
            [this](const QString& path) -> std::optional<QString> {
                hashed.append(path);
                return QStringLiteral("sha1:") + path;
            },
            [this](const QString& path) -> std::optional<QStringList> {
                zipHashed.append(path);
                return QStringList{QStringLiteral("member:") + path};
            },
            [this] { ++saves; },
        };
    }
};
