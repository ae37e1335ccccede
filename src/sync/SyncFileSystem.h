#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The file operations of the sync layer, each reporting failure as a value. The base class
// works on the local disk; tests subclass it to make single steps fail.
class SyncFileSystem {
  public:
    struct Read {
        QByteArray bytes;
        bool absent = false; // there is no such file (also when it vanished after a check)
        QString error;       // set when the read failed
        bool ok() const { return error.isEmpty(); }
    };

    virtual ~SyncFileSystem() = default;

    virtual bool exists(const QString& path);
    virtual Read readAll(const QString& path);
    // Creates the folder with its missing parents; an existing folder is no error.
    virtual std::optional<QString> makeFolder(const QString& path);
    // Same-folder temporary file, flushed to disk, renamed into place: the old file stays
    // whole until the new one replaces it.
    virtual std::optional<QString> writeAtomically(const QString& path, const QByteArray& data);
    // Renames without ever replacing a file at `to`.
    virtual bool moveNoReplace(const QString& from, const QString& to);
    virtual std::optional<QString> remove(const QString& path);

    static SyncFileSystem& standard();
};
