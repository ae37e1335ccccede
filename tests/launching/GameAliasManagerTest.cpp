/*
 * Expands a game title into file-name candidates and alternative names, and checks the exact lists
 * that come back, so order matters as much as content. The fixture tests write a small JSON table
 * to a scratch folder, build a manager from its path and query it. generateAllVariations is
 * checked for order, suffix interleaving and dropped repeats; getAllNames for the choice of system
 * table, title matching and tables that cannot be read. The last test asks the shared manager
 * instead, so it depends on the shipped table.
 */
#include "launching/GameAliasManager.h"

#include "support/LogRecorder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class GameAliasManagerTest : public ::testing::Test {
  protected:
    // A manager over `json` written to a scratch file.
    GameAliasManager managerFor(const QByteArray& json)
    {
        // The name is the same on each call, so a second call within one test replaces the first
        // table.
        const QString path = m_dir.filePath(QStringLiteral("GameAliases.json"));
        QFile file(path);
        // EXPECT rather than ASSERT, because a fatal googletest assertion can only be used in a
        // function returning void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
        // Closing flushes the bytes to disk; the manager reads the path while it is being
        // constructed.
        file.close();
        return GameAliasManager(path);
    }

    QTemporaryDir m_dir;
};

// Decodes each text as UTF-8, so expected lists may hold accented or full-width letters.
QStringList strings(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

} // namespace

TEST_F(GameAliasManagerTest, CandidatesForATitleWithoutAliasesInTheirFixedOrder)
{
    // An empty object is a valid table without systems, so the candidates can only come from the
    // ROM name and the title.
    const GameAliasManager manager = managerFor("{}");
    // The ROM name comes first as given, in upper case and capitalised. The title follows with its
    // blanks kept, turned into underscores, turned into hyphens and removed. The lower-case title
    // has the same four forms, but the upper-case and capitalised ones have only the blank and
    // underscore forms: 3 + 4 + 4 + 2 + 2 = 15 candidates.
    const QStringList expected = strings(
        {"sf2", "SF2", "Sf2", "Street Fighter II", "Street_Fighter_II", "Street-Fighter-II",
         "StreetFighterII", "street fighter ii", "street_fighter_ii", "street-fighter-ii", "streetfighterii",
         "STREET FIGHTER II", "STREET_FIGHTER_II", "Street fighter ii", "Street_fighter_ii"});
    EXPECT_EQ(manager.generateAllVariations(QStringLiteral("Street Fighter II"), QStringLiteral("sf2"),
                                            QStringLiteral("Arcade"), {QString()}),
              expected);
}

TEST_F(GameAliasManagerTest, SeveralSuffixesInterleaveStepBySuffix)
{
    const GameAliasManager manager = managerFor("{}");
    // Within one step all forms take the first suffix before any takes the second: SF2.cfg,
    // Sf2.cfg, SF2.png, Sf2.png. The exact ROM name and the exact title are steps of their own, so
    // both suffixes are tried on them before any altered form. The 15 forms with 2 suffixes give
    // 30 candidates.
    const QStringList expected = strings({
        "sf2.cfg",
        "sf2.png",
        "SF2.cfg",
        "Sf2.cfg",
        "SF2.png",
        "Sf2.png",
        "Street Fighter II.cfg",
        "Street Fighter II.png",
        "Street_Fighter_II.cfg",
        "Street-Fighter-II.cfg",
        "StreetFighterII.cfg",
        "Street_Fighter_II.png",
        "Street-Fighter-II.png",
        "StreetFighterII.png",
        "street fighter ii.cfg",
        "street_fighter_ii.cfg",
        "street-fighter-ii.cfg",
        "streetfighterii.cfg",
        "STREET FIGHTER II.cfg",
        "STREET_FIGHTER_II.cfg",
        "Street fighter ii.cfg",
        "Street_fighter_ii.cfg",
        "street fighter ii.png",
        "street_fighter_ii.png",
        "street-fighter-ii.png",
        "streetfighterii.png",
        "STREET FIGHTER II.png",
        "STREET_FIGHTER_II.png",
        "Street fighter ii.png",
        "Street_fighter_ii.png",
    });
    EXPECT_EQ(manager.generateAllVariations(QStringLiteral("Street Fighter II"), QStringLiteral("sf2"),
                                            QStringLiteral("Arcade"), strings({".cfg", ".png"})),
              expected);
}

TEST_F(GameAliasManagerTest, AliasFormsFollowTheTitleFormsAndRepeatsAreDropped)
{
    // The title and its alias differ only by the apostrophe, which makes several of their forms
    // coincide with each other or with the ROM name.
    const GameAliasManager manager =
        managerFor(R"({"pcengine_aliases": {"Bomberman '94": ["Bomberman 94"]}})");
    // "Bomberman94" (the joined alias) and "bomberman94" (its lower joined form) already came from the ROM
    // name.
    const QStringList expected = strings({
        "bomberman94",   "BOMBERMAN94",   "Bomberman94",   "Bomberman '94", "Bomberman_'94", "Bomberman-'94",
        "Bomberman'94",  "bomberman '94", "bomberman_'94", "bomberman-'94", "bomberman'94",  "BOMBERMAN '94",
        "BOMBERMAN_'94", "Bomberman 94",  "Bomberman_94",  "Bomberman-94",  "bomberman 94",  "bomberman_94",
        "bomberman-94",  "BOMBERMAN 94",  "BOMBERMAN_94",
    });
    // The title has 12 forms, of which the capitalised two repeat its plain ones, leaving 10. The
    // alias loses those two as well and also its joined and lower joined forms, leaving 8. With 3
    // forms of the ROM name that makes 21.
    EXPECT_EQ(manager.generateAllVariations(QStringLiteral("Bomberman '94"), QStringLiteral("bomberman94"),
                                            QStringLiteral("PC-Engine"), {QString()}),
              expected);
}

TEST_F(GameAliasManagerTest, DegenerateInputs)
{
    const GameAliasManager manager = managerFor("{}");
    // Every candidate is built per suffix.
    EXPECT_TRUE(manager
                    .generateAllVariations(QStringLiteral("Street Fighter II"), QStringLiteral("sf2"),
                                           QStringLiteral("SNES"), {})
                    .isEmpty());
    // No letters and no blanks: no case or separator forms.
    EXPECT_EQ(manager.generateAllVariations(QStringLiteral("1942"), QStringLiteral("1942"),
                                            QStringLiteral("Arcade"), {QString()}),
              QStringList{QStringLiteral("1942")});
    // Canonically equivalent spellings count once; the first spelling is kept.
    const QString composed = QString::fromUtf8("Pok\u00e9mon");
    // An e followed by a combining acute accent: it displays like the composed letter but has
    // different code units.
    const QString decomposed = QString::fromUtf8("Poke\u0301mon");
    const QStringList candidates =
        manager.generateAllVariations(decomposed, composed, QStringLiteral("Arcade"), {QString()});
    // The ROM name is handled before the title, so its composed spelling is the one that stays.
    EXPECT_EQ(candidates.first(), composed);
    // QStringList compares code units, so this check does tell the two spellings apart.
    EXPECT_FALSE(candidates.contains(decomposed));
}

TEST_F(GameAliasManagerTest, SystemSynonymsPickTheTable)
{
    // The same pair stands in all six tables, so one title and one expected list serve every case.
    // A system that resolves to none of them returns the title alone.
    const GameAliasManager manager = managerFor(R"({
        "psx_aliases": {"Resident Evil": ["Biohazard"]},
        "megadrive_aliases": {"Resident Evil": ["Biohazard"]},
        "pcengine_aliases": {"Resident Evil": ["Biohazard"]},
        "segacd_aliases": {"Resident Evil": ["Biohazard"]},
        "neogeocd_aliases": {"Resident Evil": ["Biohazard"]},
        "saturn_aliases": {"Resident Evil": ["Biohazard"]}
    })");
    // Case, blanks and hyphens vary between the accepted spellings. A longer name that merely
    // contains a known one is not accepted: "Saturn" finds its table, "Sega Saturn" does not.
    const struct {
        const char* system;
        bool found;
    } cases[] = {
        {"PlayStation", true}, {"PS1", true},        {"psx", true},           {"PSone", true},
        {"PS 1", true},        {"Mega Drive", true}, {"Genesis", true},       {"Genesys", true},
        {"PC-Engine", true},   {"PC Engine", true},  {"TurboGrafx 16", true}, {"TG16", true},
        {"Sega CD", true},     {"Sega-CD", true},    {"SCD", true},           {"Neo Geo CD", true},
        {"NeoCD", true},       {"Saturn", true},     {"Sega Saturn", false},  {"Sega Mega Drive", false},
        {"Dreamcast", false},  {"", false},
    };
    for (const auto& testCase : cases) {
        const QStringList names =
            manager.getAllNames(QStringLiteral("Resident Evil"), QString::fromUtf8(testCase.system));
        const QStringList expected =
            testCase.found ? strings({"Resident Evil", "Biohazard"}) : strings({"Resident Evil"});
        EXPECT_EQ(names, expected) << testCase.system;
    }
}

TEST_F(GameAliasManagerTest, TitleMatchesExactlyThenIgnoringCaseThenNormalised)
{
    // The accented key and the key with a numeral at its end are there for the normalised and the
    // near-miss cases below.
    const GameAliasManager manager = managerFor(R"({"snes_aliases": {
        "Pokémon Stadium": ["Pocket Monsters Stadium"],
        "Street Fighter II": ["Street Fighter II: The World Warrior", "SF2"],
        "Super Mario World": ["Super Mario Bros. 4"]
    }})");
    // The result starts with the title as the caller spelled it, not with the key from the table,
    // followed by the aliases. Accents, punctuation and full-width letters are evened out before
    // comparing, but "2" does not equal "II" and the beginning of a key is not a match.
    const struct {
        const char* title;
        QStringList expected;
    } cases[] = {
        {"Street Fighter II", strings({"Street Fighter II", "Street Fighter II: The World Warrior", "SF2"})},
        {"street fighter ii", strings({"street fighter ii", "Street Fighter II: The World Warrior", "SF2"})},
        {"POKEMON STADIUM", strings({"POKEMON STADIUM", "Pocket Monsters Stadium"})},
        {"Pokemon: Stadium!", strings({"Pokemon: Stadium!", "Pocket Monsters Stadium"})},
        {"\uFF33\uFF55\uFF50\uFF45\uFF52 Mario World",
         strings({"\uFF33\uFF55\uFF50\uFF45\uFF52 Mario World", "Super Mario Bros. 4"})},
        {"Street Fighter 2", strings({"Street Fighter 2"})},
        {"Street Fighter", strings({"Street Fighter"})},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(manager.getAllNames(QString::fromUtf8(testCase.title), QStringLiteral("SNES")),
                  testCase.expected)
            << testCase.title;
    }
}

TEST_F(GameAliasManagerTest, AMalformedMemberLeavesOnlyItsSystemWithoutAliases)
{
    // One wrong value discards the whole table of its system: "Streets of Rage" is well formed but
    // loses its alias because "Sonic" has a text where a list belongs. The gameboy table is well
    // formed too and still yields nothing, so being present in the file does not make a system
    // known.
    const GameAliasManager manager = managerFor(R"({
        "snes_aliases": {"Super Mario World": [4]},
        "megadrive_aliases": {"Streets of Rage": ["Bare Knuckle"], "Sonic": "Sonic 1"},
        "psx_aliases": {"Resident Evil": ["Biohazard"]},
        "gameboy_aliases": {"Tetris": ["Tetris DX"]}
    })");
    // The title itself is part of the result, so a size of 1 means that no alias was found.
    EXPECT_EQ(manager.getAllNames(QStringLiteral("Super Mario World"), QStringLiteral("SNES")).size(), 1);
    EXPECT_EQ(manager.getAllNames(QStringLiteral("Streets of Rage"), QStringLiteral("Megadrive")).size(), 1);
    EXPECT_EQ(manager.getAllNames(QStringLiteral("Tetris"), QStringLiteral("gameboy")).size(), 1);
    EXPECT_EQ(manager.getAllNames(QStringLiteral("Resident Evil"), QStringLiteral("PSX")),
              strings({"Resident Evil", "Biohazard"}));
}

TEST_F(GameAliasManagerTest, AnAbsentOrBrokenFileLeavesEveryTitleAlone)
{
    const struct {
        const char* name;
        // Without contents the file is not created, which is the absent case.
        std::optional<QByteArray> contents;
        const char* warning;
    } cases[] = {
        {"absent", std::nullopt, "⚠️ GameAliases.json not found in bundle"},
        {"not JSON", QByteArray(R"({"psx_aliases": {"Resident Evil": ["Biohazard"])"),
         "⚠️ Failed to load GameAliases.json: "},
    };
    for (const auto& testCase : cases) {
        // The recorder has to exist before the manager, whose constructor writes the warning.
        LogRecorder log;
        const QString path = m_dir.filePath(QString::fromUtf8(testCase.name));
        if (testCase.contents) {
            // This object ends with the block, which flushes and closes the file before the
            // manager reads it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*testCase.contents);
        }
        const GameAliasManager manager(path);
        EXPECT_TRUE(log.contains(QString::fromUtf8(testCase.warning))) << testCase.name;
        // The broken text does contain the alias, but lacks its closing braces; nothing is
        // salvaged from it.
        EXPECT_EQ(manager.getAllNames(QStringLiteral("Resident Evil"), QStringLiteral("PSX")).size(), 1)
            << testCase.name;
    }
}

TEST(GameAliasManager, ShippedTableServesTheLibrarySystemNames)
{
    // Each system is paired with a title that has an alias in the shipped table. Removing such a
    // title from the table means choosing another one here.
    const struct {
        const char* system;
        const char* title;
    } cases[] = {
        {"PSX", "Resident Evil"},         {"Saturn", "Panzer Dragoon Saga"}, {"Dreamcast", "Jet Set Radio"},
        {"3DO", "Samurai Shodown"},       {"Neo Geo CD", "Windjammers"},     {"SNES", "Super Mario World"},
        {"Megadrive", "Streets of Rage"}, {"PC-Engine", "Bomberman '94"},    {"Amiga", "Another World"},
        {"Sega CD", "Sonic CD"},
    };
    for (const auto& testCase : cases) {
        // More than one name means at least one alias besides the title; the aliases themselves
        // are left open so that the table can grow.
        EXPECT_GT(GameAliasManager::shared()
                      .getAllNames(QString::fromUtf8(testCase.title), QString::fromUtf8(testCase.system))
                      .size(),
                  1)
            << testCase.system;
    }
}
