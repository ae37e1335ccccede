#pragma once

#include "platform/LocalFileSystem.h"
#include "scanning/DirectoryEnumeration.h"
#include "scanning/ROMScanner.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

// What "LibraryCache.json" records about the ROM root at the end of a full rescan: one checksum
// per system folder, so a later start can tell whether the folders changed since.
struct LibraryCacheManifest {
    QString version;
    QDateTime timestamp;
    QMap<QString, QString> romDirectoryChecksums; // folder name as spelled on disk -> checksum
    qint64 gameCount = 0;
    QStringList systems; // the keys above, in the order the folders are walked
    std::optional<QString> romRootPath;

    // Pretty-printed, keys sorted, the timestamp in seconds since 2001-01-01 UTC.
    QByteArray toJson() const;
    // Nullopt when the text is not such an object; `error` then names the failing key.
    static std::optional<LibraryCacheManifest> fromJson(const QByteArray& json, QString* error = nullptr);
};

// Building, checking and storing the manifest. No state; safe on any thread.
namespace CacheManifest {

// SHA-256 over (relative path, modification time in seconds since 1970) pairs, taken in
// code-point order of the composed paths (equal paths by time), whatever order they come in.
// 64 lowercase hex digits.
QString computeChecksum(QList<std::pair<QString, double>> pairs);

// The checksum of the regular files a walk of `folder` found (links followed, so a linked ROM
// counts with its target's time). Empty when part of the tree could not be read, the folder
// itself absent included.
QString directoryChecksum(const QString& folder, const DirectoryEnumeration& walk);
// The same, walking the folder now. Reads names and times only, never contents.
QString directoryChecksum(const QString& folder, const FileSystem& files = LocalFileSystem::shared());

// The on-disk names of the root's system folders a scan walks: system-table order, each
// system's canonical name or aliases in any letter case, every spelling once.
QStringList watchedFolders(const QString& root, const FileSystem& files = LocalFileSystem::shared());

// The manifest of `root` as it is now.
LibraryCacheManifest build(const QString& root, qint64 gameCount, const QDateTime& now,
                           const FileSystem& files = LocalFileSystem::shared());
// The manifest of `root` as a scan of `scannedRoot` found it (its walked system folders); walks
// afresh when the scan was of another root or walked nothing.
LibraryCacheManifest build(const QString& root, qint64 gameCount, const QDateTime& now,
                           const std::optional<QString>& scannedRoot,
                           const QList<ROMScanner::FolderEnumeration>& walked,
                           const FileSystem& files = LocalFileSystem::shared());

// True when the manifest at `manifestPath` was built for `currentRoot` and no watched folder
// changed since. A missing file or root answers false quietly; an unreadable file logs a warning.
bool isValid(const QString& manifestPath, const std::optional<QString>& currentRoot,
             const FileSystem& files = LocalFileSystem::shared());

struct Check {
    bool valid = false;
    // The recorded folders as the check walked them, every one of them (walks are not cut short
    // once one differs); empty when the manifest was not read that far.
    QList<ROMScanner::FolderEnumeration> walked;
};
// The same answer, with the walks a scan that follows can take over.
Check checkKeepingWalks(const QString& manifestPath, const std::optional<QString>& currentRoot,
                        const FileSystem& files = LocalFileSystem::shared());

// Replaces the file atomically, creating its folder. On failure `error` says why.
bool write(const QString& manifestPath, const LibraryCacheManifest& manifest, QString* error = nullptr);

// `write` in two steps: the file is written ahead under a temporary name and flushed to disk,
// and put in place by `commit`, which has only the rename left. Dropped uncommitted, it leaves
// nothing behind.
class PreparedWrite {
  public:
    PreparedWrite(const QString& manifestPath, const LibraryCacheManifest& manifest);
    bool commit(QString* error = nullptr);

  private:
    QByteArray m_text;
    std::unique_ptr<FileSystem::AtomicWrite> m_file;
    QString m_error;
};

// Deletes the file; returns whether there was one.
bool invalidate(const QString& manifestPath);

} // namespace CacheManifest
