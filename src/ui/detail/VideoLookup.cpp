/*
 * Tries the places where a game's video may lie, one after the other, and returns the first hit. A
 * stored path that is not a file is passed over and the search goes on. The system folder is
 * listed and its names are compared without regard to case, while the ROM's own folder is not
 * listed: exact names are put together and tested there.
 */
#include "ui/detail/VideoLookup.h"

#include "core/FileName.h"
#include "core/SystemTable.h"

#include <QFileInfo>

#include <algorithm>

namespace VideoLookup {
namespace {

QString folderOf(const QString& path)
{
    return QFileInfo(path).path();
}

std::optional<QString> inSystemFolder(const Game& game, const QString& romRoot, const Seams& seams)
{
    // The name of the folder holding the ROM picks the system: /roms/snes/Game.sfc is looked up as
    // "snes".
    const std::optional<QString> subfolder =
        SystemTable::videoSubfolder(QFileInfo(folderOf(game.rom)).fileName());
    if (!subfolder)
        return std::nullopt;
    const QString folder = romRoot + QStringLiteral("/Videos/") + *subfolder;
    std::optional<QList<FolderIndex::Entry>> entries = seams.listFolder(folder);
    if (!entries)
        return std::nullopt;
    // ext4 lists a folder in no useful order.
    std::sort(entries->begin(), entries->end(), [](const FolderIndex::Entry& a, const FolderIndex::Entry& b) {
        return FolderIndex::codePointLess(a.name, b.name);
    });
    // matchesBaseName lower-cases only the entry's name, so the base has to be lower-cased here.
    const QString base = FileName::baseName(game.rom).toLower();
    for (const FolderIndex::Entry& entry : std::as_const(*entries)) {
        if (!matchesBaseName(entry.name, base))
            continue;
        // Only the first match counts: when it is no file, the folder has nothing for the game.
        const QString path = folder + QLatin1Char('/') + entry.name;
        if (seams.isFile(path))
            return path;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> besideROM(const Game& game, const Seams& seams)
{
    const QString stem = folderOf(game.rom) + QLatin1Char('/') + FileName::baseName(game.rom);
    // The suffix is the outer loop, so for Game.sfc all three "Game_video" names are tried before
    // Game.mp4.
    for (const QString& suffix : {QStringLiteral("_video."), QStringLiteral(".")})
        for (const QString& extension : extensions()) {
            const QString path = stem + suffix + extension;
            if (seams.isFile(path))
                return path;
        }
    return std::nullopt;
}

} // namespace

const QStringList& extensions()
{
    static const QStringList list{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
    return list;
}

bool Seams::isRegularFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

bool matchesBaseName(const QString& entryName, const QString& base)
{
    const QString name = entryName.toLower();
    if (!extensions().contains(FileName::extension(name)))
        return false;
    const QString stem = FileName::baseName(name);
    if (stem == base)
        return true;
    if (!stem.startsWith(base) || stem.size() == base.size())
        return false;
    // A longer name needs a separator right after the base, so "mario" takes "mario_video.mp4" but
    // not "mario2.mp4", which may belong to another game.
    const QChar next = stem.at(base.size());
    return next == QLatin1Char('_') || next == QLatin1Char('-') || next == QLatin1Char(' ');
}

std::optional<QString> videoPath(const Game& game, const std::optional<QString>& romRoot, const Seams& seams)
{
    if (game.video && !game.video->isEmpty() && seams.isFile(*game.video))
        return *game.video;
    if (romRoot && !romRoot->isEmpty())
        if (std::optional<QString> found = inSystemFolder(game, *romRoot, seams))
            return found;
    return besideROM(game, seams);
}

} // namespace VideoLookup
