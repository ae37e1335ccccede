#pragma once

#include "platform/FileResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

// The file operations of the program, behind one interface so that tests can make any call
// fail the way a full disk, a missing permission or an unplugged volume would. Paths are
// absolute local paths. Every failure carries the errno and the item it concerns.
class FileSystem {
  public:
    // What one lstat() or stat() said.
    struct Info {
        enum class Type { file, folder, link, other };
        // Which file this is (st_dev, st_ino): two paths of one file share it.
        struct Identity {
            quint64 device = 0;
            quint64 inode = 0;
            friend bool operator==(const Identity&, const Identity&) = default;
        };
        Type type = Type::file;
        QDateTime modified; // UTC, millisecond precision
        qint64 size = 0;
        Identity identity;
        // The same time in seconds since 1970, nanoseconds as the fraction.
        double modificationTime = 0;

        bool isFolder() const { return type == Type::folder; }
    };
    enum class Links { follow, noFollow };
    // A name as the disk holds it, when its bytes are not valid UTF-8: decoded, it would name
    // no file.
    struct RawName {
        QByteArray bytes;
        bool isFolder = false; // links followed
        friend bool operator==(const RawName&, const RawName&) = default;
    };
    struct Listing {
        QStringList names;
        QList<RawName> undecodable;
    };
    // What tells a changed file from an unchanged one without reading it.
    struct Stamp {
        qint64 size = 0;
        double modificationTime = 0; // seconds since 1970, nanoseconds as the fraction
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    // One entry of a folder as a tree walk needs it, links followed.
    struct Entry {
        QString name;
        Info::Type type = Info::Type::file; // never `link`: that of the item the link leads to
        // The name may be a symbolic link, so the entry's path is not known to be canonical.
        bool mayBeLink = true;
        int error = 0; // errno of an entry that could not be examined; `type` says nothing then
        Stamp stamp;   // of a regular file
    };
    struct Contents {
        QList<Entry> entries;
        QList<RawName> undecodable;
    };

    FileSystem() = default;
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;
    virtual ~FileSystem() = default;

    // The item at the path; with `noFollow` a final symbolic link is described itself.
    virtual FileResult<Info> info(const QString& path, Links links) const = 0;
    // Every name in the folder, hidden ones included, in the order the folder gives them; names
    // that are not valid UTF-8 come apart, as they are. A listing that breaks off part-way is a
    // failure, not a shorter folder.
    virtual FileResult<Listing> listing(const QString& folder) const = 0;
    // `listing` with each decodable entry's type and, for a regular file, its stamp. Here through
    // `listing` and `info` per name; a file system may learn the same more cheaply.
    virtual FileResult<Contents> contents(const QString& folder) const;
    // The whole content of a regular file (links followed). Anything else fails at once, never
    // waiting on a writer: EISDIR for a folder, ENOTSUP for a pipe, device or socket.
    virtual FileResult<QByteArray> readAll(const QString& path) const = 0;
    // Up to `length` bytes from `offset` of a regular file, failing at once like readAll otherwise;
    // fewer at the end of the file, none past it.
    virtual FileResult<QByteArray> readRange(const QString& path, qint64 offset, qint64 length) const = 0;
    // `readRange` into `into`, which has room for `length` bytes; how many were read. Here through
    // `readRange`; a file system may read them there.
    virtual FileResult<qint64> readRangeInto(const QString& path, qint64 offset, qint64 length,
                                             char* into) const;

    // Replaces the file through a temporary file in its folder that is flushed to disk and
    // renamed over it, so readers see the old content or the new one, never a mix. A symbolic
    // link at the path is followed (the link stays); an existing file keeps its permissions. Only
    // a regular file is replaced: a folder fails with EISDIR, a pipe, device or socket with ENOTSUP.
    virtual FileResult<> writeAtomically(const QString& path, const QByteArray& data) = 0;
    // The same with the content given in pieces, written one after the other. Here through one
    // joined buffer; a file system may write the pieces as they are.
    virtual FileResult<> writePiecesAtomically(const QString& path, const QList<QByteArrayView>& pieces);
    // The same with the pieces handed over as they are made: the file is put in place by
    // `commit`, and a write dropped uncommitted leaves the old file as it was.
    class AtomicWrite {
      public:
        virtual ~AtomicWrite() = default;
        // The bytes may be let go of once appended.
        virtual void append(QByteArrayView piece) = 0;
        // Puts what was appended on disk ahead of the commit, which then has only the rename
        // left to do. Here nothing: the commit does it all.
        virtual void flush() {}
        virtual FileResult<> commit() = 0;
        // Whether the bytes appended so far, read back from where they went, are `bytes`; false
        // when that cannot be told.
        virtual bool holds(QByteArrayView bytes) const = 0;
    };
    // Here the bytes are gathered and go to writeAtomically on commit; a file system may write
    // them as they come.
    virtual std::unique_ptr<AtomicWrite> beginAtomicWrite(const QString& path);
    // Creates the folder and any missing parents; an existing folder is fine.
    virtual FileResult<> createFolder(const QString& path) = 0;
    // Copies a file, folder tree or link to a path that must not exist yet. Links are copied
    // as links. A failure names the item it happened at, which may lie deep below `from`.
    virtual FileResult<> copyItem(const QString& from, const QString& to) = 0;
    // Copies a regular file's content to a new file at `to` (which must not exist) with the
    // permissions any new file gets (0666 less the umask), flushed to disk before it returns.
    virtual FileResult<> copyNewFile(const QString& from, const QString& to) = 0;
    // Renames within one file system; never replaces an item at `to` (EEXIST then).
    virtual FileResult<> moveNoReplace(const QString& from, const QString& to) = 0;
    // Renames within one file system, replacing a file at `to` in one step.
    virtual FileResult<> moveReplacing(const QString& from, const QString& to) = 0;
    // A second name for an existing file (a hard link), so that it outlives a rename over its
    // first name; never replaces. File systems without hard links fail with EPERM, EOPNOTSUPP
    // or ENOSYS.
    virtual FileResult<> linkAsBackup(const QString& existing, const QString& backup) = 0;
    // Moves the item to the user's Trash.
    virtual FileResult<> moveToTrash(const QString& path) = 0;
    // Flushes a folder's entries (renames, new names) to disk.
    virtual FileResult<> syncFolder(const QString& folder) = 0;
    // Removes a file or link, never a folder.
    virtual FileResult<> removeFile(const QString& path) = 0;
    // Removes a file, link or whole folder tree, as much of it as possible; reports the first
    // failure.
    virtual FileResult<> removeItem(const QString& path) = 0;

    // The names of `listing` that are valid text.
    FileResult<QStringList> list(const QString& folder) const;
    // Whether anything is at the path; with `noFollow` a dangling link counts.
    bool exists(const QString& path, Links links = Links::follow) const { return info(path, links).ok(); }

    // `folder` + "/" + `name`, without doubling a trailing slash.
    static QString childPath(const QString& folder, const QString& name);
};
