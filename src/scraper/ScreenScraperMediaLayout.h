#pragma once

#include "media/MediaFormat.h"
#include "scraper/SSMediaType.h"

#include <QList>
#include <QString>
#include <QStringList>

// Where each media type lives in the ROM tree: the media folder under the ROM root, the system
// sub-folder names to try, the names the files carry and what their content may be.
namespace ScreenScraperMediaLayout {

struct Entry {
    SSMediaType type;
    QString mediaFolder;         // directly under the ROM root
    QString installSuffix;       // appended to the ROM's base name when installing
    bool coverFolders = false;   // the cover list of system sub-folders, else the general one
    QList<MediaKind> kinds;      // what a file of this type may be, in lookup order
    QStringList presentSuffixes; // names a file already present may carry, in the order tried
};

const Entry& of(SSMediaType type);

MediaKinds acceptedKinds(SSMediaType type);
// The extensions a file of the type is installed, found and replaced under.
QStringList extensions(SSMediaType type);
// The system sub-folder names to try for the ROM, the canonical one first; never empty.
QStringList systemSubfolders(SSMediaType type, const QString& romPath);
// The ROM file's name up to its last period; empty for a name that only starts with one.
QString romBaseName(const QString& romPath);

} // namespace ScreenScraperMediaLayout
