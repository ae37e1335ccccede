/*
 * Maps systems to their names and names back to systems. Values below neogeo take their texts from
 * the two rows here and the rest from SystemTable, a choice virtualRow makes for the text getters.
 * folderLookup gathers normalised folder names and aliases into one map, and detectConsole looks
 * up the components of a resolved path in it.
 */
#include "core/ConsoleType.h"

#include "core/FileSystemActor.h"
#include "core/SystemTable.h"

#include <iterator>

namespace {

// The two views of the library; the real systems are the rows of the system table.
struct VirtualRow {
    ConsoleType::Value value;
    const char* rawValue;
    const char* folder;
    const char* displayName;
    const char* logo;
};

constexpr VirtualRow virtualRows[] = {
    {ConsoleType::favorites, "favorites", "Favorites", "Favorites", "favorites"},
    {ConsoleType::recentlyPlayed, "recentlyPlayed", "RecentlyPlayed", "Recently Played", "lastplayed"},
};

// Lets virtualRow index the table by enum value: each row must sit at its own value, and neogeo
// must follow directly. With two rows that means values 0 and 1, then neogeo at 2; anything else
// stops the build.
constexpr bool virtualRowsComeFirst()
{
    for (std::size_t i = 0; i < std::size(virtualRows); ++i)
        if (virtualRows[i].value != static_cast<ConsoleType::Value>(i))
            return false;
    return static_cast<std::size_t>(ConsoleType::neogeo) == std::size(virtualRows);
}
static_assert(virtualRowsComeFirst());

// Null marks a real system, and the text getters then turn to SystemTable.
const VirtualRow* virtualRow(ConsoleType type)
{
    return type.value() < ConsoleType::neogeo ? &virtualRows[type.value()] : nullptr;
}

bool isVirtual(ConsoleType type)
{
    return virtualRow(type) != nullptr;
}

} // namespace

const QList<ConsoleType>& ConsoleType::allCases()
{
    static const QList<ConsoleType> cases = [] {
        QList<ConsoleType> list;
        // Relies on the enumerators being consecutive and openbor being the last; a system
        // declared after it would be left out until this bound is moved.
        for (int value = ConsoleType::favorites; value <= ConsoleType::openbor; ++value)
            list.append(static_cast<ConsoleType::Value>(value));
        return list;
    }();
    return cases;
}

std::optional<ConsoleType> ConsoleType::fromRawValue(const QString& rawValue)
{
    for (const VirtualRow& row : virtualRows)
        if (rawValue == QLatin1String(row.rawValue))
            return row.value;
    for (const SystemEntry& entry : SystemTable::entries())
        if (rawValue == entry.id)
            return entry.type;
    return std::nullopt;
}

QString ConsoleType::rawValue() const
{
    const VirtualRow* row = virtualRow(*this);
    return row ? QString::fromLatin1(row->rawValue) : SystemTable::of(*this).id;
}

QString ConsoleType::displayName() const
{
    const VirtualRow* row = virtualRow(*this);
    return row ? QString::fromLatin1(row->displayName) : SystemTable::of(*this).system;
}

QString ConsoleType::folderName() const
{
    const VirtualRow* row = virtualRow(*this);
    return row ? QString::fromLatin1(row->folder) : SystemTable::of(*this).folder;
}

QString ConsoleType::logoImageName() const
{
    const VirtualRow* row = virtualRow(*this);
    return row ? QString::fromLatin1(row->logo) : SystemTable::of(*this).logo;
}

QString ConsoleType::normalizedFolderName(const QString& name)
{
    // "Neo-Geo CD" becomes "neogeocd", while other characters such as underscores stay.
    QString normalized = name.toLower();
    normalized.remove(QLatin1Char(' '));
    normalized.remove(QLatin1Char('-'));
    return normalized;
}

const QHash<QString, ConsoleType>& ConsoleType::folderLookup()
{
    // Built on the first call, with other threads waiting for it; afterwards the map is only read,
    // so it needs no lock.
    static const QHash<QString, ConsoleType> lookup = [] {
        QHash<QString, ConsoleType> map;
        for (ConsoleType type : allCases())
            if (!isVirtual(type))
                map.insert(normalizedFolderName(type.folderName()), type);
        // Aliases go in after the folder names, and insert replaces an existing key, so an alias
        // equal to a folder name takes that key over.
        for (ConsoleType type : allCases())
            if (!isVirtual(type))
                for (const QString& alias : SystemTable::of(type).aliases)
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
    // The file name is looked up whole, extension included. If only "snes" is a known name,
    // /roms/snes/hacks/x.sfc misses on hacks above, then on x.sfc and hacks here, and matches at
    // snes.
    for (qsizetype i = components.size() - 1; i >= 0; --i) {
        const auto hit = lookup.constFind(normalizedFolderName(components.at(i)));
        if (hit != lookup.constEnd())
            return *hit;
    }
    return std::nullopt;
}
