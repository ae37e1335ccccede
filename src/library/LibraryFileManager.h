#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The file operations the library store needs, on the real file system. Every
// operation is virtual so tests can make single calls fail the way a full disk or a
// permission problem would. Stateless and safe to use from any thread.
class LibraryFileManager {
  public:
    struct Entry {
        QString name;
        QString path;
        std::optional<QDateTime> modified;
    };

    virtual ~LibraryFileManager() = default;

    // The instance every caller of the program uses.
    static LibraryFileManager& standard();

    // True for any entry at the path, folders included (symbolic links are followed).
    virtual bool exists(const QString& path);
    // The whole content; on failure `error` gets the system's description.
    virtual bool read(const QString& path, QByteArray* data, QString* error = nullptr);
    // Writes a temporary file beside the target, flushes it to disk and renames it over
    // the target, so readers see the old content or the new one, never a mix.
    virtual bool writeAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);
    // Creates the folder and any missing parents; an existing folder is fine.
    virtual bool createFolder(const QString& path, QString* error = nullptr);
    // Moves a file; fails rather than replace an existing destination.
    virtual bool move(const QString& from, const QString& to, QString* error = nullptr);
    // Removes a file (never a folder).
    virtual bool remove(const QString& path);
    // Direct contents of a folder, hidden entries included; empty when it cannot be listed.
    virtual QList<Entry> contents(const QString& folder);
};
