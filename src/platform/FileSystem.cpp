#include "platform/FileSystem.h"

QString FileSystem::childPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

FileResult<QStringList> FileSystem::list(const QString& folder) const
{
    FileResult<Listing> result = listing(folder);
    if (!result.ok())
        return result.error();
    return std::move(result).value().names;
}
