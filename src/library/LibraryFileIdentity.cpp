/*
 * Takes a file's identity from one stat call, which follows symbolic links, so a linked path gives
 * the identity of the file it points to.
 */
#include "library/LibraryFileIdentity.h"

#include <QFile>

#include <sys/stat.h>

std::optional<LibraryFileIdentity> LibraryFileIdentity::of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return LibraryFileIdentity{info.st_dev,         info.st_ino,          info.st_size,
                               info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_ctim.tv_sec,
                               info.st_ctim.tv_nsec};
}
