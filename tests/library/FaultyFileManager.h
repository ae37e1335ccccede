#pragma once

#include "library/LibraryFileManager.h"

#include <QSet>

// The real file manager with chosen calls failing, the way a permission problem or a
// full disk would make them fail (tests run as root, so chmod proves nothing).
class FaultyFileManager : public LibraryFileManager {
  public:
    QSet<QString> unreadable;         // read fails with "Permission denied"
    QSet<QString> unwritable;         // writeAtomically fails with "No space left on device"
    QSet<QString> unmovable;          // move from these paths fails
    QSet<QString> noModificationDate; // listed without a modification date

    bool read(const QString& path, QByteArray* data, QString* error = nullptr) override
    {
        if (unreadable.contains(path))
            return fail(error, QStringLiteral("Permission denied"));
        return LibraryFileManager::read(path, data, error);
    }

    bool writeAtomically(const QString& path, const QByteArray& data, QString* error = nullptr) override
    {
        if (unwritable.contains(path))
            return fail(error, QStringLiteral("No space left on device"));
        return LibraryFileManager::writeAtomically(path, data, error);
    }

    bool move(const QString& from, const QString& to, QString* error = nullptr) override
    {
        if (unmovable.contains(from))
            return fail(error, QStringLiteral("Permission denied"));
        return LibraryFileManager::move(from, to, error);
    }

    QList<Entry> contents(const QString& folder) override
    {
        QList<Entry> entries = LibraryFileManager::contents(folder);
        for (Entry& entry : entries)
            if (noModificationDate.contains(entry.name))
                entry.modified.reset();
        return entries;
    }

  private:
    static bool fail(QString* error, const QString& text)
    {
        if (error)
            *error = text;
        return false;
    }
};
