/*
 * Turns an errno value into readable text and sorts it into a few kinds.
 */
#include "platform/FileError.h"

#include <cerrno>
#include <system_error>

QString FileError::description() const
{
    return QString::fromStdString(std::generic_category().message(code));
}

QString FileError::describedWithPath() const
{
    return path + QStringLiteral(": ") + description();
}

FileError::Kind FileError::classify(int code)
{
    switch (code) {
    case EPERM:
    case EACCES:
        return Kind::permissionDenied;
    case ENOENT:
    // A parent in the path is not a directory, so nothing can exist below it.
    case ENOTDIR:
        return Kind::absent;
    // The device or network behind the path does not answer; unlike with `absent`, the file may
    // still exist.
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNABORTED:
    case ECONNRESET:
    case ENOTCONN:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ESTALE:
        return Kind::unavailable;
    default:
        return Kind::ioError;
    }
}
