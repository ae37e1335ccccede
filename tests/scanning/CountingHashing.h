#pragma once

#include "scanning/ScanHashing.h"

#include <QSet>
#include <QStringList>

#include <atomic>
#include <mutex>

// Digests without reading anything: every call is counted, and a path's digest is its own text.
// The scan asks for digests side by side; read the lists once it has ended.
struct CountingHashing {
    QSet<QString> unchanged;
    std::atomic<int> unchangedChecks = 0; // asked side by side in large scans
    QStringList hashed;
    QStringList zipHashed;
    int saves = 0;
    std::mutex lock;

    ScanHashing hashing()
    {
        return ScanHashing{
            [this](const QString& path, const std::optional<FileSystem::Stamp>&,
                   const std::optional<QString>&) {
                ++unchangedChecks;
                return unchanged.contains(path);
            },
            [this](const QString& path, const ScanHashing::Stamp&) -> std::optional<QString> {
                const std::lock_guard guard(lock);
                hashed.append(path);
                return QStringLiteral("sha1:") + path;
            },
            [this](const QString& path, const ScanHashing::Stamp&) -> std::optional<QStringList> {
                const std::lock_guard guard(lock);
                zipHashed.append(path);
                return QStringList{QStringLiteral("member:") + path};
            },
            [this] { ++saves; },
            {},
            {},
        };
    }
};
