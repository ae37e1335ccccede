/*
 * Builds document paths by joining text and judges file names by their form alone, without
 * touching the disk.
 */
#include "sync/SyncFolderLayout.h"

#include <QUuid>

namespace SyncFolderLayout {

QString deviceFile(const QString& sharedFolder, const QString& device, const QString& fileName)
{
    return sharedFolder + QLatin1Char('/') + devicesFolderName + QLatin1Char('/') + device +
           QLatin1Char('/') + fileName;
}

QString copyFile(const QString& copiesFolder, const QString& device, const QString& fileName)
{
    return copiesFolder + QLatin1Char('/') + device + QLatin1Char('/') + fileName;
}

bool isDeviceFolderName(const QString& name)
{
    // The length rules out the 38-character form in braces, which QUuid also parses. Unparsable
    // text and the all-zero UUID both come out null.
    return name.size() == 36 && !QUuid::fromString(name).isNull();
}

bool isOlderBuildsFile(const QString& name, const QString& storeFileName)
{
    if (name == storeFileName)
        return true;
    const QString extension = QStringLiteral(".json");
    if (!storeFileName.endsWith(extension))
        return false;
    // For "stats.json" the base is "stats": "stats (conflict).json" is accepted, while
    // "stats.corrupt-conflict.json" is refused.
    const QString base = storeFileName.chopped(extension.size());
    return name.startsWith(base) && name.endsWith(extension) &&
           name.contains(QLatin1String("conflict"), Qt::CaseInsensitive) &&
           !name.contains(QLatin1String(".corrupt-"));
}

} // namespace SyncFolderLayout
