#pragma once

#include "core/Game.h"
#include "library/LibraryBackupPolicy.h"
#include "library/LibraryFileIdentity.h"
#include "library/LibraryFileLayout.h"
#include "library/LibraryRecoveryResult.h"
#include "library/LibraryWriteOutcome.h"
#include "library/RecordFingerprint.h"
#include "platform/LocalFileSystem.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The only writer of the library file. Every write is guarded against destroying a
// library: an unreadable file is never replaced, a damaged one is moved to the backups
// folder as "Corrupt-Library-<stamp>.json" first, an empty list never replaces one that
// holds games, and the encoded list must read back before it goes to disk. The previous
// file is kept as a snapshot "Library-<stamp>.json" in the backups folder, and old
// snapshots are rotated away. Stamps are local time, "yyyy-MM-dd_HH-mm-ss".
//
// No state of its own and no logging: everything lives in the file system and the
// caller reports the outcome. Callers serialise writes; any thread will do.
namespace LibraryBackupManager {

// One snapshot found in the backups folder.
struct Backup {
    QString path;
    QDateTime date; // from the name's stamp, else the file's modification time
};

struct RestoredBackup {
    QString backup; // the snapshot copied over the library file
    qint64 count = 0;
};

// The library file as a write left it: while the file keeps this identity it holds `count`
// games and need not be decoded to know it. With `layout`, the next write takes the text of every
// game it left unchanged from the file.
struct KnownFile {
    QString path;
    LibraryFileIdentity identity;
    qint64 count = 0;
    std::shared_ptr<const LibraryFileLayout> layout;
};

// "Library.json" in the Zorvane folder of the user's Documents.
QString defaultLibraryPath();
// "Backups" beside the library file.
QString backupsDirectoryFor(const QString& libraryPath);

// `known`, when given, is what the previous write left; it is updated after this one. `prints`,
// when given, are the games' prints (see RecordFingerprint), known already.
LibraryWriteOutcome write(const QList<Game>& games, const QString& libraryPath,
                          const QString& backupsDirectory, const QDateTime& now,
                          const LibraryBackupPolicy& policy, bool firstWriteOfSession,
                          FileSystem& files = LocalFileSystem::shared(),
                          std::optional<KnownFile>* known = nullptr,
                          std::optional<std::vector<RecordFingerprint>> prints = std::nullopt);

// Snapshots in the folder, newest first; empty when the folder cannot be listed.
QList<Backup> backups(const QString& backupsDirectory, FileSystem& files = LocalFileSystem::shared());

// Deletes the snapshots the policy does not keep: the newest `keepNewest`, the newest
// of each recent day, and the newest usable one survive. Nothing else in the folder is
// touched; failures are ignored.
void rotate(const QString& backupsDirectory, const QDateTime& now, const LibraryBackupPolicy& policy,
            FileSystem& files = LocalFileSystem::shared());

// Moves a damaged library file into the backups folder; returns its new path, or
// nullopt when it could not be moved (it then stays where it was).
std::optional<QString> preserveCorruptFile(const QString& path, const QString& backupsDirectory,
                                           const QDateTime& now,
                                           FileSystem& files = LocalFileSystem::shared());

// Runs just before a snapshot is copied over the library file: what was made for the lost
// file (and would vouch for the older games of the snapshot) goes first.
using BeforeRestore = std::function<void()>;

// Copies the newest usable snapshot (readable, decodes to at least one game) over the
// library file; nullopt when none could be restored. The snapshot stays in place.
std::optional<RestoredBackup> restoreNewestValidBackup(const QString& libraryPath,
                                                       const QString& backupsDirectory,
                                                       FileSystem& files = LocalFileSystem::shared(),
                                                       const BeforeRestore& beforeRestore = {});

// The check before a load: a damaged file (empty or not a list of games) is set aside and
// the newest usable snapshot restored; a missing file is restored from a snapshot when
// there is one; a file whose bytes cannot be read is left alone.
LibraryRecoveryResult checkAndRecover(const QString& libraryPath, const QString& backupsDirectory,
                                      const QDateTime& now, FileSystem& files = LocalFileSystem::shared(),
                                      const BeforeRestore& beforeRestore = {});

} // namespace LibraryBackupManager
