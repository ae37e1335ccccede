/*
 * Checks, through tables of inputs and expected results, how a ROM file name becomes a display
 * title, which titles count as generic disc names, and how Neo Geo set names map to full titles.
 * One loop walks each table and streams the input into the failure message, so a broken row can be
 * told from its neighbours. The tests share no state and need no order. The last one compares the
 * scanner's system table with the shared one instead.
 */
#include "scanning/NeoGeoNameMapping.h"
#include "scanning/ROMScanner.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

TEST(GameTitle, CleanGameName)
{
    struct Case {
        const char* name;
        const char* title;
    };
    // "Super_Mario_World (USA).sfc" loses its extension and tag, and its underscores become
    // spaces. Letters after the first of a word are lowered with no exception for Roman numerals,
    // so "II" gives "Ii". In "Contra(USA).nes" no space precedes the tag, so it stays and is
    // lowered as part of the word. A leading period starts no extension, hence ".hidden" is
    // unchanged.
    const std::vector<Case> cases{
        {"Super_Mario_World (USA).sfc", "Super Mario World"},
        {"STREET FIGHTER II (Japan).sfc", "Street Fighter Ii"},
        {"Sonic the Hedgehog (Europe).md", "Sonic The Hedgehog"},
        {"Tetris (World) (Rev 1).gb", "Tetris"},
        {"Zelda (Rev A).sfc", "Zelda"},
        {"Zelda (Rev B) (USA).sfc", "Zelda"},
        {"Pokemon Pinball (En,Ja).gbc", "Pokemon Pinball"},
        // Only the listed tags go, matched with their letter case.
        {"Contra (Rev 2).nes", "Contra (rev 2)"},
        {"Contra [!].nes", "Contra [!]"},
        {"Contra (usa).nes", "Contra (usa)"},
        {"Contra(USA).nes", "Contra(usa)"},
        // The extension goes once; periods inside the title stay.
        {"Dr. Mario.nes", "Dr. Mario"},
        {"DR. MARIO (USA).nes", "Dr. Mario"},
        {"game.tar.gz", "Game.tar"},
        {".hidden", ".hidden"},
        {"Final Fantasy VII (Disc 1).chd", "Final Fantasy Vii (disc 1)"},
        {"Final_Fantasy_VII_(Disc_2).chd", "Final Fantasy Vii (disc 2)"},
        // Only white space starts a word: the first character of a word is capitalised, whatever it is.
        {"tony hawk's pro skater.bin", "Tony Hawk's Pro Skater"},
        {"spider-man.bin", "Spider-man"},
        {"x-men.bin", "X-men"},
        {"kof98", "Kof98"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ROMScanner::cleanGameName(QString::fromUtf8(c.name)), QString::fromUtf8(c.title)) << c.name;
}

TEST(GameTitle, AccentsKeepTheirFormWhenCapitalised)
{
    // A combining accent does not end the word it sits in.
    EXPECT_EQ(ROMScanner::cleanGameName(QStringLiteral("poke\u0301mon.gb")), QStringLiteral("Poke\u0301mon"));
    // The first letter is beyond ASCII and already upper case: it must stay while the rest is
    // lowered.
    EXPECT_EQ(ROMScanner::cleanGameName(QStringLiteral("\u00c9COLE.gb")), QStringLiteral("\u00c9cole"));
}

TEST(GameTitle, OnlyAGenericWordAndANumberIsAGenericDiscName)
{
    struct Case {
        const char* title;
        bool generic;
    };
    // A generic word needs a number that ends the title, with a space, a hyphen or nothing between
    // them.
    const std::vector<Case> cases{
        {"Track 01", true},
        {"Disc 2", true},
        {"Disk1", true},
        {"CD1", true},
        {"Game 3", true},
        {"track 1", true},
        {"CD-2", true},
        {"Track", false},
        {"Track & Field", false},
        {"Discworld", false},
        {"Disc 1 Of 2", false},
        {"Game Over", false},
        {"Cdrom", false},
        {"Gameboy Classics 2", false},
        {"Track 01 (Rev 2)", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ROMScanner::isGenericDiscName(QString::fromUtf8(c.title)), c.generic) << c.title;
}

TEST(GameTitle, NeoGeoSetNames)
{
    EXPECT_EQ(NeoGeoNameMapping::map().size(), 49);
    struct Case {
        const char* fileName;
        std::optional<QString> title;
    };
    // Lookup ignores letter case and drops one extension: "kof98.zip.zip" leaves "kof98.zip",
    // which is no set name.
    const std::vector<Case> cases{
        {"kof98.zip", QStringLiteral("The King of Fighters '98")},
        {"KOF98.ZIP", QStringLiteral("The King of Fighters '98")},
        {"kof98", QStringLiteral("The King of Fighters '98")},
        {"rbff2.7z", QStringLiteral("Real Bout Fatal Fury 2: The Newcomers")},
        {"garoup.zip", QStringLiteral("Garou: Mark of the Wolves")},
        {"mslug6.zip", std::nullopt},
        {"kof98.zip.zip", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NeoGeoNameMapping::title(QString::fromUtf8(c.fileName)), c.title) << c.fileName;
}

// Addresses are compared first, so even an equal copy of the table would fail.
TEST(GameTitle, ScannerTableReadsTheSystemTable)
{
    // The scanner's view of the systems is the one system table, extensions included.
    EXPECT_EQ(&ROMScanner::systemTable(), &SystemTable::entries());
    const SystemEntry* gameBoy = SystemTable::entry(QStringLiteral("GameBoy"));
    // A null entry must end the test here, because the next check dereferences it.
    ASSERT_NE(gameBoy, nullptr);
    EXPECT_EQ(gameBoy->extensions, (QStringList{"gb", "gbc"}));
    for (const SystemEntry& entry : ROMScanner::systemTable()) {
        EXPECT_FALSE(entry.extensions.isEmpty()) << entry.folder.toStdString();
        // An extension must equal its own lower-case form, so one stored as "GB" would fail.
        for (const QString& extension : entry.extensions)
            EXPECT_EQ(extension, extension.toLower()) << entry.folder.toStdString();
    }
    EXPECT_EQ(ROMScanner::canonicalFolderKey(QStringLiteral("sega genesis")), QStringLiteral("Megadrive"));
    EXPECT_TRUE(ROMScanner::isPlaceholderDeveloper(QStringLiteral("snk"), QStringLiteral("Neo Geo CD")));
}
