/*
 * Translates short ROM set names into full game titles through a fixed table. The table is built
 * on the first lookup and then shared by all later ones; a lookup reduces the file name to the
 * table's key form and searches for exactly that key.
 */
#include "scanning/NeoGeoNameMapping.h"

#include "core/FileName.h"

namespace NeoGeoNameMapping {

// The reference stays valid until the program's static objects are destroyed, so callers need no
// copy.
const QHash<QString, QString>& map()
{
    // A local static is initialised once, even when several threads make the first call together,
    // and is constant afterwards, so concurrent lookups need no lock.
    static const QHash<QString, QString> titles = [] {
        // Short names must be written in lower case without an extension, because `title` lowers
        // its input before searching; a key with a capital letter would never be found.
        const std::pair<const char*, const char*> pairs[] = {
            {"2020bb", "2020 Super Baseball"},
            {"3countb", "3 Count Bout"},
            {"bstars", "Baseball Stars Professional"},
            {"bstars2", "Baseball Stars 2"},
            {"socbrawl", "Soccer Brawl"},
            {"ncombat", "Ninja Combat"},
            {"ncommand", "Ninja Commando"},
            {"aof", "Art of Fighting"},
            {"aof2", "Art of Fighting 2"},
            {"aof3", "Art of Fighting 3"},
            {"fatfury1", "Fatal Fury: King of Fighters"},
            {"fatfury2", "Fatal Fury 2"},
            {"fatfury3", "Fatal Fury 3"},
            {"rbff1", "Real Bout Fatal Fury"},
            {"rbff2", "Real Bout Fatal Fury 2: The Newcomers"},
            {"kof94", "The King of Fighters '94"},
            {"kof95", "The King of Fighters '95"},
            {"kof96", "The King of Fighters '96"},
            {"kof97", "The King of Fighters '97"},
            {"kof98", "The King of Fighters '98"},
            {"kof99", "The King of Fighters '99"},
            {"kof2000", "The King of Fighters 2000"},
            {"kof2001", "The King of Fighters 2001"},
            {"kof2002", "The King of Fighters 2002"},
            {"kof2003", "The King of Fighters 2003"},
            {"mslug", "Metal Slug"},
            {"mslug2", "Metal Slug 2"},
            {"mslug3", "Metal Slug 3"},
            {"mslug4", "Metal Slug 4"},
            {"mslug5", "Metal Slug 5"},
            {"mslugx", "Metal Slug X"},
            {"samsho", "Samurai Shodown"},
            {"samsho2", "Samurai Shodown II"},
            {"samsho3", "Samurai Shodown III"},
            {"samsho4", "Samurai Shodown IV"},
            {"samsho5", "Samurai Shodown V"},
            {"blazstar", "Blazing Star"},
            {"pulstar", "Pulstar"},
            {"shocktr2", "Shock Troopers: 2nd Squad"},
            {"shocktro", "Shock Troopers"},
            {"lastblad", "The Last Blade"},
            {"lastbld2", "The Last Blade 2"},
            {"magdrop2", "Magical Drop II"},
            {"magdrop3", "Magical Drop III"},
            {"garoup", "Garou: Mark of the Wolves"},
            {"twinspri", "Twinkle Star Sprites"},
            {"viewpoin", "Viewpoint"},
            {"windjammers", "Windjammers"},
            {"androdun", "Andro Dunos"},
        };
        QHash<QString, QString> table;
        // Names and titles are read as Latin-1, so text outside that set would come out wrong.
        // Inserting an existing key replaces its title, so the later of two equal short names
        // would win.
        for (const auto& [shortName, title] : pairs)
            table.insert(QString::fromLatin1(shortName), QString::fromLatin1(title));
        return table;
    }();
    return titles;
}

std::optional<QString> title(const QString& fileName)
{
    // "KOF98.zip" is reduced to "kof98" and finds "The King of Fighters '98". The whole name must
    // match: "kof98h" finds nothing, although it begins with a listed name.
    const auto it = map().constFind(FileName::withoutExtension(fileName).toLower());
    // Both calls to `map` return the same table, which is what makes comparing the iterator with
    // this end valid.
    if (it == map().constEnd())
        return std::nullopt;
    return *it;
}

} // namespace NeoGeoNameMapping
