#pragma once

#include <QString>

#include <optional>

// Unpacks downloaded archives (zip, 7z, tar, ...) in-process. Only regular files and folders come out:
// links, hard links, devices and the like are skipped, so nothing extracted can point elsewhere.
namespace ArchiveExtractor {

struct Limits {
    qint64 maxTotalBytes = qint64(4) * 1024 * 1024 * 1024; // real unpacked bytes, not what headers claim
    qint64 maxEntries = 200000;
};

// Whether an entry path stays inside the folder it is unpacked into: relative, with no ".." part.
bool isSafeEntryPath(const QString& path);

// Extracts the archive into `targetFolder` (an existing, fresh folder). Returns nullopt on success,
// else the error text (libarchive's own where it reports one). An entry whose path would leave the
// folder, or passing a limit, fails the whole extraction; the caller removes the folder.
std::optional<QString> extract(const QString& archivePath, const QString& targetFolder, Limits limits = {});

} // namespace ArchiveExtractor
