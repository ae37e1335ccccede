/*
 * Chooses between two messages by comparing the ROM's path with the ROM folder's and then looking
 * for the folder on disk.
 */
#include "launching/MissingROM.h"

#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"

#include <QDir>
#include <QFileInfo>

namespace MissingROM {

QString description(const QString& rom, const std::optional<QString>& romRoot)
{
    const QString root = romRoot ? QDir::cleanPath(romRoot->trimmed()) : QString();
    // The added "/" keeps "/roms2/a.zip" from counting as inside "/roms".
    const bool inRoot = !root.isEmpty() && root != QStringLiteral(".") &&
                        QDir::cleanPath(rom).startsWith(root + QLatin1Char('/'));
    if (inRoot && !QFileInfo(root).isDir())
        return localizedText(QStringLiteral("error_rom_root_not_found"), {root});
    return localizedText(QStringLiteral("error_rom_not_found"));
}

QString description(const QString& rom)
{
    return description(rom, AppPrefs::romRootPath());
}

} // namespace MissingROM
