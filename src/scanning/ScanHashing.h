#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the scan asks about a ROM file's identity: whether a known file is unchanged since its
// digests were taken, and the digests themselves (remembered ones where the file is unchanged).
struct ScanHashing {
    std::function<bool(const QString& path)> isUnchanged;
    // SHA-1 of the whole file.
    std::function<std::optional<QString>(const QString& path)> sha1;
    // SHA-1s of the members of a zip archive.
    std::function<std::optional<QStringList>(const QString& path)> zipMemberSHA1s;
};
