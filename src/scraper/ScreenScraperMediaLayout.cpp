/*
 * Answers where a media type belongs in the ROM tree from a single table with one row per type.
 * The accessors look up the row through of() and derive sets, extensions or folder names from it,
 * so a change in a row reaches installing and searching alike. The table is built on first use and
 * never changes afterwards, which lets the GUI thread and workers read it together.
 */
#include "scraper/ScreenScraperMediaLayout.h"

#include "core/FileName.h"
#include "media/CoverResolver.h"

#include <QFileInfo>

#include <array>

namespace ScreenScraperMediaLayout {

namespace {

// The rows must stand in the order of the SSMediaType values, because of() uses the value as the
// index. boxFront and box3D share folder and empty suffix, so both install under the same base
// name and one can take the other's place. Types that share a folder but must coexist, such as
// wheel and marquee in "Thumbs", differ in their suffix.
const std::array<Entry, 10>& table()
{
    // Initialization of a local static is thread-safe, so two threads asking first at the same
    // time still get one finished table.
    static const std::array<Entry, 10> entries = [] {
        const QList<MediaKind> images{MediaKind::image};
        const QString none;
        return std::array<Entry, 10>{{
            {SSMediaType::boxFront,
             QStringLiteral("Covers"),
             none,
             true,
             images,
             {none, QStringLiteral("_cover"), QStringLiteral("_box")}},
            {SSMediaType::box3D,
             QStringLiteral("Covers"),
             none,
             true,
             images,
             {none, QStringLiteral("_cover"), QStringLiteral("_box")}},
            {SSMediaType::wheel,
             QStringLiteral("Thumbs"),
             QStringLiteral("_thumb"),
             false,
             images,
             {QStringLiteral("_thumb"), none}},
            {SSMediaType::video,
             QStringLiteral("Videos"),
             QStringLiteral("_video"),
             false,
             {MediaKind::video},
             {QStringLiteral("_video"), none}},
            {SSMediaType::screenshot,
             QStringLiteral("Screenshots"),
             QStringLiteral("_screenshot"),
             false,
             images,
             {QStringLiteral("_screenshot"), QStringLiteral("_ss"), none}},
            {SSMediaType::titleScreen,
             QStringLiteral("Screenshots"),
             QStringLiteral("_titlescreen"),
             false,
             images,
             {QStringLiteral("_title"), QStringLiteral("_titlescreen"), none}},
            {SSMediaType::fanart,
             QStringLiteral("Fanart"),
             QStringLiteral("_fanart"),
             false,
             images,
             {QStringLiteral("_fanart"), none}},
            {SSMediaType::marquee,
             QStringLiteral("Thumbs"),
             QStringLiteral("_marquee"),
             false,
             images,
             {QStringLiteral("_marquee"), none}},
            {SSMediaType::cartridge,
             QStringLiteral("Cartridges"),
             QStringLiteral("_cartridge"),
             true,
             images,
             {QStringLiteral("_cartridge"), QStringLiteral("_cart"), none}},
            {SSMediaType::manual,
             QStringLiteral("Manuals"),
             QStringLiteral("_manual"),
             false,
             {MediaKind::document, MediaKind::image},
             {QStringLiteral("_manual"), none}},
        }};
    }();
    return entries;
}

} // namespace

const Entry& of(SSMediaType type)
{
    const Entry& entry = table()[size_t(type)];
    // Catches a row out of order in debug builds; a release build would hand out another type's
    // row unnoticed.
    Q_ASSERT(entry.type == type);
    return entry;
}

MediaKinds acceptedKinds(SSMediaType type)
{
    // The set serves membership tests and loses the row's order. extensions() passes the list
    // itself, where a manual's document kind stays ahead of its image kind.
    const QList<MediaKind>& kinds = of(type).kinds;
    return MediaKinds(kinds.begin(), kinds.end());
}

QStringList extensions(SSMediaType type)
{
    return mediaExtensions(of(type).kinds);
}

QStringList systemSubfolders(SSMediaType type, const QString& romPath)
{
    QStringList names = of(type).coverFolders ? CoverResolver::coverSystemSubfolderVariations(romPath)
                                              : CoverResolver::systemSubfolderVariations(romPath);
    // Keeps the promise that callers may take first() unchecked. A ROM in "roms/snes" then falls
    // back to "snes", the name of its parent folder.
    if (names.isEmpty())
        names.append(QFileInfo(QFileInfo(romPath).path()).fileName());
    return names;
}

QString romBaseName(const QString& romPath)
{
    // An empty result is possible and is left to the caller; destinationPath refuses it.
    return FileName::nameBeforeLastPeriod(romPath);
}

} // namespace ScreenScraperMediaLayout
