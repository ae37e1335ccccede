#include "core/ConsoleType.h"

#include "core/FileSystemActor.h"
#include "core/SystemTable.h"

namespace {

struct Row {
    ConsoleType::Value value;
    const char* rawValue;
    // For the real systems the canonical folder of the system table, which also gives the
    // display name; the two library views carry their own names.
    const char* folder;
    const char* virtualDisplayName;
    const char* logo;
};

constexpr Row rows[] = {
    {ConsoleType::favorites, "favorites", "Favorites", "Favorites", "favorites"},
    {ConsoleType::recentlyPlayed, "recentlyPlayed", "RecentlyPlayed", "Recently Played", "lastplayed"},
    {ConsoleType::neogeo, "neogeo", "NeoGeoAES", nullptr, "SNK Neo Geo AES"},
    {ConsoleType::neogeocd, "neogeocd", "NeoGeoCD", nullptr, "SNK Neo Geo CD"},
    {ConsoleType::arcade, "arcade", "Arcade", nullptr, "arcade"},
    {ConsoleType::amiga, "amiga", "Amiga", nullptr, "Commodore Amiga"},
    {ConsoleType::amigacd32, "amigacd32", "AmigaCD32", nullptr, "Commodore Amiga CD32"},
    {ConsoleType::psx, "psx", "PSX", nullptr, "Sony Playstation"},
    {ConsoleType::saturn, "saturn", "Saturn", nullptr, "Sega Saturn"},
    {ConsoleType::snes, "snes", "SNES", nullptr, "Super Famicom"},
    {ConsoleType::megadrive, "megadrive", "Megadrive", nullptr, "Sega Mega Drive"},
    {ConsoleType::sega32x, "sega32x", "Sega32X", nullptr, "Sega 32X"},
    {ConsoleType::segacd, "segacd", "SegaCD", nullptr, "Sega CD"},
    {ConsoleType::dreamcast, "dreamcast", "Dreamcast", nullptr, "Sega Dreamcast"},
    {ConsoleType::naomi, "naomi", "NAOMI", nullptr, "Sega NAOMI"},
    {ConsoleType::naomi2, "naomi2", "NAOMI2", nullptr, "Sega NAOMI 2"},
    {ConsoleType::pcengine, "pcengine", "PC-Engine", nullptr, "pcengine"},
    {ConsoleType::pcenginecd, "pcenginecd", "PC-EngineCD", nullptr, "pcenginecd"},
    {ConsoleType::threedo, "threedo", "3DO", nullptr, "3DO Interactive Multiplayer"},
    {ConsoleType::gameboy, "gameboy", "GameBoy", nullptr, "Nintendo Game Boy"},
    {ConsoleType::gameboyadvance, "gameboyadvance", "GameBoyAdvance", nullptr, "Nintendo Game Boy Advance"},
    {ConsoleType::jaguar, "jaguar", "Jaguar", nullptr, "Atari Jaguar"},
    {ConsoleType::nes, "nes", "NES", nullptr, "nes"},
    {ConsoleType::famicom, "famicom", "FAMICOM", nullptr, "famicom"},
    {ConsoleType::mastersystem, "mastersystem", "MasterSystem", nullptr, "Sega Master System"},
    {ConsoleType::n64, "n64", "N64", nullptr, "Nintendo 64"},
    {ConsoleType::gameboycolor, "gameboycolor", "GameBoyColor", nullptr, "Nintendo Game Boy Color System"},
    {ConsoleType::psp, "psp", "PSP", nullptr, "Sony PSP"},
    {ConsoleType::nintendo3ds, "nintendo3ds", "3DS", nullptr, "Nintendo 3DS"},
    {ConsoleType::gamecube, "gamecube", "GameCube", nullptr, "Nintendo GameCube"},
    {ConsoleType::openbor, "openbor", "OpenBOR", nullptr, "OpenBOR"},
};
static_assert(std::size(rows) == ConsoleType::openbor + 1);

constexpr bool rowsFollowDeclarationOrder()
{
    for (std::size_t i = 0; i < std::size(rows); ++i)
        if (rows[i].value != static_cast<ConsoleType::Value>(i))
            return false;
    return true;
}
static_assert(rowsFollowDeclarationOrder());

const Row& rowOf(ConsoleType type)
{
    return rows[type.value()];
}

bool isVirtual(ConsoleType type)
{
    return rowOf(type).virtualDisplayName != nullptr;
}

} // namespace

const QList<ConsoleType>& ConsoleType::allCases()
{
    static const QList<ConsoleType> cases = [] {
        QList<ConsoleType> list;
        for (const Row& row : rows)
            list.append(row.value);
        return list;
    }();
    return cases;
}

std::optional<ConsoleType> ConsoleType::fromRawValue(const QString& rawValue)
{
    for (const Row& row : rows)
        if (rawValue == QLatin1String(row.rawValue))
            return row.value;
    return std::nullopt;
}

QString ConsoleType::rawValue() const
{
    return QString::fromLatin1(rowOf(*this).rawValue);
}

QString ConsoleType::displayName() const
{
    const Row& row = rowOf(*this);
    if (row.virtualDisplayName)
        return QString::fromLatin1(row.virtualDisplayName);
    return SystemTable::entry(QString::fromLatin1(row.folder))->system;
}

QString ConsoleType::folderName() const
{
    return QString::fromLatin1(rowOf(*this).folder);
}

QString ConsoleType::logoImageName() const
{
    return QString::fromLatin1(rowOf(*this).logo);
}

QString ConsoleType::normalizedFolderName(const QString& name)
{
    QString normalized = name.toLower();
    normalized.remove(QLatin1Char(' '));
    normalized.remove(QLatin1Char('-'));
    return normalized;
}

const QHash<QString, ConsoleType>& ConsoleType::folderLookup()
{
    static const QHash<QString, ConsoleType> lookup = [] {
        QHash<QString, ConsoleType> map;
        for (ConsoleType type : allCases())
            if (!isVirtual(type))
                map.insert(normalizedFolderName(type.folderName()), type);
        for (ConsoleType type : allCases())
            if (!isVirtual(type))
                for (const QString& alias : SystemTable::folderAliases(type.folderName()))
                    map.insert(normalizedFolderName(alias), type);
        return map;
    }();
    return lookup;
}

std::optional<ConsoleType> ConsoleType::detectConsole(const QString& romPath, FileSystemActor& fileSystem)
{
    if (romPath.isEmpty())
        return std::nullopt;
    const QStringList components =
        fileSystem.canonicalizePath(romPath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QHash<QString, ConsoleType>& lookup = folderLookup();
    // The folder holding the file first, then every component from the file name upwards:
    // the nearest one wins, so a user's home named like a system ("/home/gc") cannot
    // outvote the system folder below it.
    if (components.size() >= 2) {
        const auto hit = lookup.constFind(normalizedFolderName(components.at(components.size() - 2)));
        if (hit != lookup.constEnd())
            return *hit;
    }
    for (qsizetype i = components.size() - 1; i >= 0; --i) {
        const auto hit = lookup.constFind(normalizedFolderName(components.at(i)));
        if (hit != lookup.constEnd())
            return *hit;
    }
    return std::nullopt;
}
