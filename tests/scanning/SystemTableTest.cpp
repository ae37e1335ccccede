/*
 * These tests compare SystemTable's lookups with literal expectations and share no state, so they
 * can run in any order. The matching rules differ by lookup. Resolving a folder ignores case,
 * aliases and video folders need the exact spelling, and the placeholder check is loose about the
 * developer but exact about the system. The first and last tests also walk the table's own
 * entries, so a new or renamed entry can break them without touching any literal row.
 */
#include "core/SystemTable.h"

#include <gtest/gtest.h>

#include "support/QStringPrinter.h"

#include <QSet>

TEST(SystemTable, NamesAreUniqueAndNoFolderNameBelongsToTwoSystems)
{
    const QList<SystemEntry>& entries = SystemTable::entries();
    ASSERT_EQ(entries.size(), 29);
    QSet<QString> displayNames;
    // Filled during the walk, so a clash is reported at the later of the two entries that claim a
    // name.
    QHash<QString, QString> ownerOfName; // lower-cased folder name or alias -> canonical folder
    int withAliases = 0;
    for (const SystemEntry& e : entries) {
        EXPECT_FALSE(displayNames.contains(e.system)) << e.system.toStdString();
        displayNames.insert(e.system);
        // The total of 26 checked below, out of 29 entries, leaves three systems without an alias.
        withAliases += e.aliases.isEmpty() ? 0 : 1;
        for (const QString& name : QStringList{e.folder} + e.aliases) {
            const QString key = name.toLower();
            // An unclaimed name falls back to the current folder and so passes. A repeat within
            // one entry passes too: "NAOMI 2" and "Naomi 2" both become "naomi 2", owned by
            // NAOMI2. The check fails when another folder already owns the name.
            EXPECT_EQ(ownerOfName.value(key, e.folder), e.folder)
                << name.toStdString() << " is claimed twice";
            ownerOfName.insert(key, e.folder);
        }
    }
    EXPECT_EQ(withAliases, 26);
    EXPECT_EQ(SystemTable::canonicalSystemDisplayNames().size(), 29);
    // One fewer than the 29 entries, because OpenBOR has no maker whose name could stand in as a
    // developer.
    EXPECT_EQ(SystemTable::scanPlaceholderDeveloper().size(), 28);
    EXPECT_FALSE(SystemTable::scanPlaceholderDeveloper().contains(QStringLiteral("OpenBOR")));
    EXPECT_EQ(SystemTable::entries().first().folder, QStringLiteral("NeoGeoAES"));
    EXPECT_EQ(SystemTable::entries().last().folder, QStringLiteral("OpenBOR"));
}

TEST(SystemTable, FolderAliasesMatchTheCanonicalNameExactly)
{
    EXPECT_EQ(SystemTable::folderAliases(QStringLiteral("NAOMI2")),
              (QStringList{"Sega NAOMI 2", "NAOMI 2", "Naomi 2", "Naomi2"}));
    // An empty list comes back for a name the table doesn't know as well as for a system without
    // aliases, so callers can't tell the two apart. The lower-case "naomi2" finds nothing although
    // "NAOMI2" has four aliases.
    for (const char* noAliases : {"Arcade", "Jaguar", "OpenBOR", "naomi2", "psx", "", "Hacks"})
        EXPECT_TRUE(SystemTable::folderAliases(QString::fromLatin1(noAliases)).isEmpty()) << noAliases;
}

TEST(SystemTable, FolderNamesResolveIgnoringCaseOnly)
{
    // An unknown folder has no display name, but its key is the input handed back unchanged:
    // "Hacks" gives nullopt and "Hacks". A known alias can give two unrelated names, as "fds"
    // shows with "Famicom Disk System" and "FAMICOM".
    struct Case {
        const char* folder;
        std::optional<QString> displayName;
        const char* canonicalKey;
    };
    const std::vector<Case> cases{
        {"neogeoaes", QStringLiteral("Neo Geo"), "NeoGeoAES"},
        {"SNK NEO GEO AES", QStringLiteral("Neo Geo"), "NeoGeoAES"},
        {"fds", QStringLiteral("Famicom Disk System"), "FAMICOM"},
        {"Nintendo", QStringLiteral("NES"), "NES"},
        {"nintendo 64", QStringLiteral("Nintendo 64"), "N64"},
        {"turbografx cd", QStringLiteral("PC-Engine CD"), "PC-EngineCD"},
        {"GAMEBOY", QStringLiteral("Game Boy"), "GameBoy"},
        {"gc", QStringLiteral("GameCube"), "GameCube"},
        {"OpenBOR", QStringLiteral("OpenBOR"), "OpenBOR"},
        // Blanks and hyphens count here.
        {"Neo Geo", std::nullopt, "Neo Geo"},
        {"Game Boy", std::nullopt, "Game Boy"},
        {"Mega Drive", std::nullopt, "Mega Drive"},
        {"PCEngine CD", std::nullopt, "PCEngine CD"},
        {"Hacks", std::nullopt, "Hacks"},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const QString folder = QString::fromLatin1(c.folder);
        EXPECT_EQ(SystemTable::systemDisplayName(folder), c.displayName) << c.folder;
        EXPECT_EQ(SystemTable::canonicalFolderKey(folder), QString::fromLatin1(c.canonicalKey)) << c.folder;
    }
}

TEST(SystemTable, PlaceholderDevelopers)
{
    struct Case {
        const char* developer;
        const char* system;
        bool placeholder;
    };
    // The developer is trimmed and compared without case. Blank, "unknown" and "various" are
    // placeholders under every system tried here, even OpenBOR. Other names count just for the
    // system they belong to, so Sony is a placeholder on PSX and a real developer on Saturn.
    const std::vector<Case> cases{
        {"  ", "PSX", true},
        {"", "PSX", true},
        {"unknown", "PSX", true},
        {"VARIOUS", "Amiga", true},
        {" sony\n", "PSX", true},
        {"SNK", "Neo Geo CD", true},
        {"snk", "Neo Geo", true},
        {"The 3DO Company", "3DO", true},
        {"Various", "OpenBOR", true},
        {"\tUnknown ", "OpenBOR", true},
        {"Sony", "Saturn", false},
        {"SNK", "OpenBOR", false},
        {"Capcom", "Arcade", false},
        {"Sega", "sega cd", false}, // the system is matched exactly
        {"Sega", " Sega CD", false},
        {"Sega Enterprises", "Sega CD", false},
        {"Nintendo", "Nintendo 3DS", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemTable::isPlaceholderDeveloper(QString::fromLatin1(c.developer),
                                                      QString::fromLatin1(c.system)),
                  c.placeholder)
            << '"' << c.developer << "\" / " << c.system;
}

// The folder holding a ROM names the sub-folder of "Videos" by its exact spelling only.
TEST(SystemTable, VideoFoldersFollowTheRomFolderExactly)
{
    // Several folders can share one video folder: NeoGeoAES and NeoGeoCD both lead to NeoGeo, and
    // PC-EngineCD leads to PC-Engine. A few longer spellings, such as "Nintendo 3DS", have rows of
    // their own.
    const QList<std::pair<QString, QString>> rows{
        {"NeoGeoAES", "NeoGeo"},
        {"NeoGeoCD", "NeoGeo"},
        {"Arcade", "Arcade"},
        {"Amiga", "Amiga"},
        {"AmigaCD32", "AmigaCD32"},
        {"Saturn", "Saturn"},
        {"PSX", "PSX"},
        {"SNES", "SNES"},
        {"Megadrive", "Megadrive"},
        {"Dreamcast", "Dreamcast"},
        {"NAOMI", "NAOMI"},
        {"NAOMI2", "NAOMI2"},
        {"PC-Engine", "PC-Engine"},
        {"PC-EngineCD", "PC-Engine"},
        {"SegaCD", "SegaCD"},
        {"GameBoy", "GameBoy"},
        {"GameBoyAdvance", "GameBoyAdvance"},
        {"Jaguar", "Jaguar"},
        {"3DO", "3DO"},
        {"Sega32X", "Sega32X"},
        {"Sega 32X", "Sega32X"},
        {"NES", "NES"},
        {"FAMICOM", "FAMICOM"},
        {"MasterSystem", "MasterSystem"},
        {"N64", "N64"},
        {"GameBoyColor", "GameBoyColor"},
        {"PSP", "PSP"},
        {"3DS", "3DS"},
        {"Nintendo 3DS", "3DS"},
        {"GameCube", "GameCube"},
        {"Nintendo GameCube", "GameCube"},
    };
    ASSERT_EQ(rows.size(), 31);
    // Names that do have a video folder, kept so that the negative check below can leave them out.
    QSet<QString> leading;
    for (const auto& [folder, videos] : rows) {
        EXPECT_EQ(SystemTable::videoSubfolder(folder), videos) << folder.toStdString();
        leading.insert(folder);
    }
    // Every other name the table knows, and every other spelling of those that lead somewhere.
    QStringList others{QStringLiteral("OpenBOR"), QStringLiteral("Videos"), QString()};
    for (const SystemEntry& e : SystemTable::entries())
        others += QStringList{e.folder} + e.aliases + e.coverFolders + e.thumbFolders;
    // The trailing blank proves that the lookup doesn't trim. std::as_const keeps the range loop
    // from detaching the shared Qt container.
    for (const QString& folder : std::as_const(leading))
        others += QStringList{folder.toLower(), folder.toUpper(), folder + QLatin1Char(' ')};
    for (const QString& name : std::as_const(others)) {
        // Some generated spellings equal a real row: "PSX" in upper case is still "PSX". Those
        // were checked above and would fail here, while "psx" stays in and must find nothing.
        if (!leading.contains(name)) {
            EXPECT_EQ(SystemTable::videoSubfolder(name), std::nullopt) << name.toStdString();
        }
    }
}
