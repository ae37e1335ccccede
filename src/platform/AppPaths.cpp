/*
 * Each path is a QStandardPaths location with the program's own name appended, because the generic
 * locations carry no application name. The location is looked up anew on each call, and nothing is
 * created on disk.
 */
#include "platform/AppPaths.h"

#include <QStandardPaths>

namespace AppPaths {

QString appSupportPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Zorvane");
}

QString settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Zorvane/Zorvane.conf");
}

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Zorvane");
}

QString cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Zorvane");
}

QString workFolderParent()
{
    return cacheFolder() + QStringLiteral("/tmp");
}

} // namespace AppPaths
