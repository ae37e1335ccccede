#pragma once

#include <QString>
#include <QStringList>

// The file-system queries of the scanner and the availability checker. The default
// instance asks the kernel; tests subclass it to make folders unreadable or absent
// without touching permissions (they run as root).
class FileManager {
  public:
    // What stat() said about a path (symbolic links followed).
    struct Status {
        int error = 0; // errno of the failed stat, 0 when the item exists
        bool isDirectory = false;
        bool exists() const { return error == 0; }
    };

    // The direct entries of a folder as full paths, hidden entries included, or the errno
    // of the failure (opendir or readdir).
    struct Listing {
        QStringList entries;
        int error = 0;
        bool ok() const { return error == 0; }
    };

    FileManager() = default;
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;
    virtual ~FileManager() = default;

    virtual Status status(const QString& path) const;
    // True when the item itself can be seen; a final symbolic link is not followed.
    virtual bool linkExists(const QString& path) const;
    virtual Listing contentsOfDirectory(const QString& path) const;

    static const FileManager& defaultManager();
    // `folder` + "/" + `name`, without doubling a trailing slash.
    static QString childPath(const QString& folder, const QString& name);
};
