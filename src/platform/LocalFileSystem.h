#pragma once

#include "platform/FileSystem.h"

#include <QDateTime>

#include <functional>

// The file system on the local disk, through POSIX calls. Holds nothing that changes; safe on
// any thread.
class LocalFileSystem : public FileSystem {
  public:
    // What tests change: whether the disk takes unnamed files (O_TMPFILE; network shares and many
    // FUSE mounts refuse them), and the clock that dates what a killed write left behind.
    struct Seams {
        bool unnamedFiles = true;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    LocalFileSystem() = default;
    explicit LocalFileSystem(Seams seams) : m_seams(std::move(seams)) {}

    // The instance every caller shares outside tests.
    static LocalFileSystem& shared();

    FileResult<Info> info(const QString& path, Links links) const override;
    FileResult<Listing> listing(const QString& folder) const override;
    FileResult<Contents> contents(const QString& folder) const override;
    FileResult<QByteArray> readAll(const QString& path) const override;
    FileResult<QByteArray> readRange(const QString& path, qint64 offset, qint64 length) const override;
    FileResult<qint64> readRangeInto(const QString& path, qint64 offset, qint64 length,
                                     char* into) const override;
    FileResult<> writeAtomically(const QString& path, const QByteArray& data) override;
    FileResult<> writePiecesAtomically(const QString& path, const QList<QByteArrayView>& pieces) override;
    // Each piece goes to the file as it is appended.
    std::unique_ptr<AtomicWrite> beginAtomicWrite(const QString& path) override;
    FileResult<> createFolder(const QString& path) override;
    FileResult<> copyItem(const QString& from, const QString& to) override;
    FileResult<> copyNewFile(const QString& from, const QString& to) override;
    FileResult<> moveNoReplace(const QString& from, const QString& to) override;
    FileResult<> moveReplacing(const QString& from, const QString& to) override;
    FileResult<> linkAsBackup(const QString& existing, const QString& backup) override;
    FileResult<> moveToTrash(const QString& path) override;
    FileResult<> syncFolder(const QString& folder) override;
    FileResult<> removeFile(const QString& path) override;
    FileResult<> removeItem(const QString& path) override;

    // The no-replace move where renameat2(RENAME_NOREPLACE) is refused (some network shares): a
    // hard link, which never replaces either, then the old name removed. Folders and file
    // systems without hard links fall back to a check for `to` and a plain rename.
    static FileResult<> moveByLinking(const QString& from, const QString& to);
    // Where the listing gives each entry's type, only links and regular files are examined;
    // `examineAll` examines every entry, as on file systems whose listings give no types.
    static FileResult<Contents> readContents(const QString& folder, bool examineAll);
    // The rest of the open file `fd`, which was `expectedSize` bytes long when examined: a file
    // that grew or shrank since is still read to its end.
    static FileResult<QByteArray> readToEnd(int fd, qint64 expectedSize, const QString& path);
    // readAll for files on disk; a path starting with ":" names a compiled-in resource.
    static FileResult<QByteArray> readFileOrResource(const QString& path);

    // Where a file cannot be written unnamed, its temporary has a hidden name beside it
    // (TemporaryName), which a killed writer leaves behind. A write removes those in its folder
    // that have gone unchanged this long: no write in progress waits that long between two pieces.
    static constexpr qint64 staleTemporarySeconds = 3600;

  private:
    Seams m_seams;
};
