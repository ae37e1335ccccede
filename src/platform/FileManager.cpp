/*
 * Answers existence, type and listing queries through POSIX calls and hands a failure back as an
 * errno value inside the result, where 0 means success. Paths are encoded to the file system's
 * bytes on the way in, and entry names are decoded on the way out.
 */
#include "platform/FileManager.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

FileManager::Status FileManager::status(const QString& path) const
{
    struct stat info {};
    // exists() takes 0 for "it is there", so a failed call must never report 0; EIO stands in.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {errno == 0 ? EIO : errno, false};
    return {0, S_ISDIR(info.st_mode)};
}

bool FileManager::linkExists(const QString& path) const
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

FileManager::Listing FileManager::contentsOfDirectory(const QString& path) const
{
    Listing listing;
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir) {
        listing.error = errno == 0 ? EIO : errno;
        return listing;
    }
    for (;;) {
        // readdir() returns null both at the end and on failure, and errno tells the two apart
        // only if cleared before the call.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            // A listing that broke off part-way is a failure, not a shorter folder.
            if (errno != 0) {
                listing.error = errno;
                listing.entries.clear();
            }
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        listing.entries.append(childPath(path, QFile::decodeName(entry->d_name)));
    }
    ::closedir(dir);
    return listing;
}

const FileManager& FileManager::defaultManager()
{
    static const FileManager manager;
    return manager;
}

QString FileManager::childPath(const QString& folder, const QString& name)
{
    // "/" and "etc" give "/etc"; "/usr" and "lib" give "/usr/lib".
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}
