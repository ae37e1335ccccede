/*
 * Checks how a game list is brought into normal form: a key is derived from system and ROM name,
 * records sharing a key fold into one primary record, gaps and counters are filled in, the result
 * is sorted by title, and repeated ids are replaced. Small helpers build AES/CD twins and reduce a
 * merged game to comparable strings. The early tests use tables of one-line cases, each run on
 * freshly built games. The later ones pass the same lists through several entry points, shared and
 * unshared, short and thousands long, and expect the same outcome from each.
 */
#include "library/LibraryNormalizer.h"

#include "RuleTestGames.h"
#include "core/TextFolding.h"
#include "support/GameBuilder.h"
#include "support/LogRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

using LibraryNormalizer::deduplicateAESCD;
using LibraryNormalizer::ensureUniqueIDs;

namespace {

// The ROM's base name is the given name, so a game made here and one made by cdGame() with the
// same name get the same canonical key. Both also carry the developer "SNK", which the metadata
// tests count on as a placeholder value.
Game aesGame(const QString& name)
{
    return GameBuilder(testGame(name, QStringLiteral("/roms/NeoGeoAES/") + name + QStringLiteral(".zip"),
                                "Neo Geo", "fbneo"))
        .sviluppatore(QStringLiteral("SNK"));
}

// Only the title gets the " CD" suffix; the ROM file name does not. A merge with the AES twin
// therefore rests on the ROM name, and a test can tell from the title or ROM which twin became the
// primary.
Game cdGame(const QString& name)
{
    return GameBuilder(testGame(name + QStringLiteral(" CD"),
                                QStringLiteral("/roms/NeoGeoCD/") + name + QStringLiteral(".chd"),
                                "Neo Geo CD", "neocd"))
        .sviluppatore(QStringLiteral("SNK"));
}

QList<Game> normalise(const QList<Game>& games)
{
    // Merging has to come before the ids are made unique. Records sharing an id count their
    // statistics once when merged, so handing out fresh ids first would make two copies of 100
    // seconds add up to 200.
    return ensureUniqueIDs(deduplicateAESCD(games));
}

// Gives one "label rom" string per variant in stored order, so a comparison covers order, labels
// and paths at once. A missing label shows as "-", and a game without a variant list gives an
// empty list, the same as one whose list is empty.
QStringList variantSummary(const Game& game)
{
    QStringList out;
    for (const GameVariant& v : game.variants.value_or(QList<GameVariant>{}))
        out.append(v.label.value_or(QStringLiteral("-")) + u' ' + v.rom);
    return out;
}

// Each function that puts a list in normal form.
QList<std::function<QList<Game>(QList<Game>)>> everyNormalForm()
{
    return {LibraryNormalizer::deduplicateAESCD, LibraryNormalizer::loadedNormalForm, [](QList<Game> games) {
                // The null pointer means the caller does not ask for the index of each record's
                // first member. The last argument is a factory that returns the comparison, not
                // the comparison itself.
                return LibraryNormalizer::mergeDuplicatesInOrder(std::move(games), nullptr, [] {
                    return [](const Game&, qsizetype firstA, const Game&, qsizetype firstB) {
                        // Orders by position in the input alone, so this entry point keeps
                        // first-seen order while the other two sort by title. Tests that loop over
                        // all three must not expect one common order.
                        return firstA < firstB;
                    };
                });
            }};
}

} // namespace

// A key keeps letters and digits of any script, and drops case, accents, spaces, punctuation and
// emoji. Compatibility forms are folded too: full-width "ＫＯＦ９８" becomes "kof98" and "ß" becomes
// "ss", while "東方" stays as it is.
TEST(LibraryNormalizer, NormalizedKeyTable)
{
    const std::vector<std::pair<QString, QString>> cases{
        {"Neo Geo", "neogeo"},
        {"The King of Fighters '98", "thekingoffighters98"},
        {"Pokémon", "pokemon"},
        {QString::fromUtf8("ＫＯＦ９８"), "kof98"},
        {"Straße", "strasse"},
        {"Zelda: A Link to the Past!", "zeldaalinktothepast"},
        {QString::fromUtf8("東方 Project"), QString::fromUtf8("東方project")},
        {QString::fromUtf8("Metal Slug 🎮 X"), "metalslugx"},
        {"", ""},
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(LibraryNormalizer::normalizedKey(text), key) << text.toStdString();
}

// The key is the folded system, a bar, then the folded ROM base name, as in
// "supernintendo|zeldausa" for "Zelda (USA).sfc". Neo Geo CD is filed under "neogeo", which lets
// the twins meet. Only a game without a ROM falls back to its canonical title and then to its
// title.
TEST(LibraryNormalizer, CanonicalKeyTable)
{
    struct Case {
        const char* name;
        // A function rather than a ready Game, so that rows needing extra fields can set them in
        // place and each game is built when its row runs.
        std::function<Game()> game;
        QString key;
    };
    const std::vector<Case> cases{
        {"AES", [] { return aesGame("kof98"); }, "neogeo|kof98"},
        {"CD shares the family key", [] { return cdGame("kof98"); }, "neogeo|kof98"},
        {"other systems keep theirs",
         [] { return testGame("Zelda", "/roms/SNES/Zelda (USA).sfc", "Super Nintendo"); },
         "supernintendo|zeldausa"},
        {"only the last extension goes", [] { return testGame("x", "/roms/SNES/game.v1.sfc"); },
         "snes|gamev1"},
        {"a leading dot is part of the name", [] { return testGame("x", "/roms/SNES/.hidden"); },
         "snes|hidden"},
        {"no ROM: canonical title",
         [] {
             Game g = testGame("Title", "");
             g.canonicalTitle = QStringLiteral("Canonical");
             return g;
         },
         "snes|canonical"},
        {"no ROM, empty canonical title: title",
         [] {
             Game g = testGame("Title", "");
             // The optional is set but holds an empty string. Having a value is not enough to be
             // used for the key, otherwise every such game would share the key "snes|".
             g.canonicalTitle = QString();
             return g;
         },
         "snes|title"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryNormalizer::canonicalKey(c.game()), c.key) << c.name;
}

// ROM names are folded a piece at a time (ASCII apart, other stretches on their own): the key
// must be the whole name's folding, whatever the characters on either side of a boundary.
TEST(LibraryNormalizer, RomNamesFoldLikeWholeTexts)
{
    // The names mix plain ASCII with characters whose folding depends on their neighbours:
    // combining marks in either order, a mark with no letter before it, a sigma at the end and in
    // the middle of a word, ligatures, Hangul and letters outside the basic plane. None contains a
    // slash or a dot, so the appended ".sfc" is the only extension to strip.
    const QStringList names{"Poke\u0301mon",
                            "Pokémon (Europe)",
                            "e\u0327\u0301x",
                            "a\u0301\u0327b",
                            "Straße 2",
                            "ΟΔΟΣ aΣb",
                            "İstanbul",
                            "ﬁnal Fight",
                            "ＡＢＣ-98",
                            "½ Life",
                            "Ⅻ Kingdoms",
                            "한국 game",
                            "𝐀rcade 😀 Hits",
                            "soft\u00adhyphen",
                            "Ǆungla",
                            "ᾈ Ode",
                            "Å vs Å",
                            "e\u0301",
                            "\u0301e",
                            "日本語タイトル",
                            "\u00c0\u00e0 la carte",
                            "mix\u00e9d123\u00dfX",
                            "ǅ"};
    // Lone halves of a surrogate pair, at the start and at the end of a stretch.
    const QStringList withLoneHalves =
        names + QStringList{QString(QChar(0xd83d)) + QStringLiteral("x"),
                            QStringLiteral("tail") + QChar(0xdc00) + QChar(0xe9)};
    for (const QString& name : withLoneHalves) {
        // The name sits between "/" and ".sfc" here, so its first and last characters have
        // neighbours that must not influence the folding. The whole-text folding of the bare name
        // serves as the reference.
        const Game game = testGame("x", QStringLiteral("/roms/SNES/") + name + QStringLiteral(".sfc"));
        EXPECT_EQ(LibraryNormalizer::canonicalKey(game),
                  QStringLiteral("snes|") + TextFolding::foldedKey(name))
            << name.toStdString();
        EXPECT_EQ(LibraryNormalizer::normalizedKey(name), TextFolding::foldedKey(name)) << name.toStdString();
    }
}

// Each kind of counter merges by its own rule. Launches take the larger value (3 and 12 give 12,
// not 15), play time is summed (100 plus nothing), the last opening is the one date present, and a
// flag set on either record stays set.
TEST(LibraryNormalizer, AesAndCdBecomeOneGameWithMergedCounters)
{
    Game aes = aesGame("kof98");
    aes.openCount = 3;
    aes.totalPlayTimeSeconds = 100;
    aes.favorite = true;
    Game cd = cdGame("kof98");
    cd.openCount = 12;
    cd.lastOpened = testDate(5000);
    cd.completato = true;
    cd.note = QStringLiteral("CD is better");

    const QList<Game> out = deduplicateAESCD({aes, cd});
    ASSERT_EQ(out.size(), 1);
    const Game& merged = out[0];
    EXPECT_EQ(merged.id, cd.id) << "the note outscores the favourite";
    EXPECT_EQ(merged.rom, cd.rom);
    // The AES variant comes first although the CD record is the primary, so variant order does not
    // follow the choice of primary. Each variant also keeps the system and core of the record it
    // came from.
    EXPECT_EQ(variantSummary(merged),
              (QStringList{"AES /roms/NeoGeoAES/kof98.zip", "CD /roms/NeoGeoCD/kof98.chd"}));
    EXPECT_EQ(merged.variants->at(0).core, QStringLiteral("fbneo"));
    EXPECT_EQ(merged.variants->at(1).system, QStringLiteral("Neo Geo CD"));
    EXPECT_EQ(merged.openCount, 12);
    EXPECT_EQ(merged.totalPlayTimeSeconds, 100);
    EXPECT_EQ(merged.lastOpened, testDate(5000));
    EXPECT_EQ(merged.favorite, true);
    EXPECT_EQ(merged.completato, true);
}

// Copies of one game (a rescan matches both ROMs of a pair to the same library record)
// share an id and the same statistics: they count once.
TEST(LibraryNormalizer, RecordsSharingAnIdCountOnce)
{
    Game aes = aesGame("mslug");
    aes.totalPlayTimeSeconds = 3600;
    aes.openCount = 5;
    aes.lastOpened = testDate(100);
    Game cdCopy = cdGame("mslug");
    // The same id marks this record as a copy of the AES one, so its counters are to be ignored,
    // even the larger launch count of 50 and the later date. Its ROM still becomes a variant.
    cdCopy.id = aes.id;
    cdCopy.totalPlayTimeSeconds = 3600;
    cdCopy.openCount = 50;
    cdCopy.lastOpened = testDate(900);
    Game other = cdGame("mslug");
    other.rom = QStringLiteral("/roms/NeoGeoCD/mslug.iso");
    other.totalPlayTimeSeconds = 60;
    other.openCount = 2;

    const QList<Game> out = deduplicateAESCD({aes, cdCopy, other});
    ASSERT_EQ(out.size(), 1);
    // 3600 from the shared id, counted once, plus 60 from the separate record. Adding all three
    // would give 7260.
    EXPECT_EQ(out[0].totalPlayTimeSeconds, 3660);
    EXPECT_EQ(out[0].openCount, 5) << "the first record of an id carries its counters";
    EXPECT_EQ(out[0].lastOpened, testDate(100));
    EXPECT_EQ(out[0].variants->size(), 3);

    // The merged total is stored in the record, so normalising again must not add to it. A library
    // that is normalised repeatedly would otherwise gain play time without anyone playing.
    EXPECT_EQ(deduplicateAESCD(out)[0].totalPlayTimeSeconds, 3660) << "no growth on the next pass";
}

// The record with the higher score becomes the primary and gives the merged game its id. Most rows
// change only the second record, which loses ties, so a win there shows that the field scores at
// all; the remaining rows weigh one field against another.
TEST(LibraryNormalizer, PrimaryChoiceTable)
{
    struct Case {
        const char* name;
        std::function<void(Game& first, Game& second)> setup;
        // False also stands for a tie, as the earlier record is kept when the scores are equal.
        bool secondWins;
    };
    const std::vector<Case> cases{
        {"equal scores keep the earlier", [](Game&, Game&) {}, false},
        {"user edit beats a note",
         [](Game& a, Game& b) {
             a.note = QStringLiteral("n");
             b.userEdited = true;
         },
         true},
        {"an empty note counts", [](Game&, Game& b) { b.note = QString(); }, true},
        {"star rating", [](Game&, Game& b) { b.votoStelle = 1.0; }, true},
        {"press rating", [](Game&, Game& b) { b.votoFamitsu = 1; }, true},
        {"favourite", [](Game&, Game& b) { b.favorite = true; }, true},
        {"a false favourite scores nothing", [](Game&, Game& b) { b.favorite = false; }, false},
        {"launches count up to nine",
         [](Game& a, Game& b) {
             // Nine and 500 launches score alike because of the cap, so the records tie and the
             // earlier one stays. Without the cap, a much played record would push aside one
             // holding the user's own notes or ratings.
             a.openCount = 9;
             b.openCount = 500;
         },
         false},
        {"two ratings beat a favourite and nine launches",
         [](Game& a, Game& b) {
             a.favorite = true;
             a.openCount = 9;
             // A star rating alone outweighs a favourite with the highest launch score, so what
             // the user entered is not displaced by play habits.
             b.votoStelle = 3.0;
         },
         true},
    };
    for (const Case& c : cases) {
        // Fresh games for each row, since setup changes them in place and leftovers from one row
        // would alter the scores of the next.
        Game first = aesGame("kof98");
        Game second = cdGame("kof98");
        c.setup(first, second);
        const QList<Game> out = deduplicateAESCD({first, second});
        ASSERT_EQ(out.size(), 1) << c.name;
        EXPECT_EQ(out[0].id, c.secondWins ? second.id : first.id) << c.name;
    }
}

// The primary's own value wins unless it is absent, blank or a known placeholder, and only then is
// the other record's value taken. The rows show 7 and 0 acting as placeholders for the rating,
// 1990 for the year, and the manufacturer's name or "Various" for the developer.
TEST(LibraryNormalizer, MetadataFillTable)
{
    struct Case {
        const char* name;
        std::function<void(Game& primary, Game& other)> setup;
        std::function<void(const Game& merged)> check;
    };
    const std::vector<Case> cases{
        {"a scanned rating takes the other's", [](Game& p, Game& o) { p.voto = 7, o.voto = 9; },
         [](const Game& m) { EXPECT_EQ(m.voto, 9); }},
        {"a zero rating takes the other's", [](Game& p, Game& o) { p.voto = 0, o.voto = 9; },
         [](const Game& m) { EXPECT_EQ(m.voto, 9); }},
        {"a real rating stays", [](Game& p, Game& o) { p.voto = 8, o.voto = 9; },
         [](const Game& m) { EXPECT_EQ(m.voto, 8); }},
        {"a scanned year takes the other's", [](Game& p, Game& o) { p.anno = 1990, o.anno = 1998; },
         [](const Game& m) { EXPECT_EQ(m.anno, 1998); }},
        {"a real year stays", [](Game& p, Game& o) { p.anno = 1997, o.anno = 1998; },
         [](const Game& m) { EXPECT_EQ(m.anno, 1997); }},
        {"the manufacturer is a placeholder",
         [](Game& p, Game& o) { p.sviluppatore = "snk", o.sviluppatore = "Nazca"; },
         [](const Game& m) { EXPECT_EQ(m.sviluppatore, QStringLiteral("Nazca")); }},
        {"Various is a placeholder",
         [](Game& p, Game& o) { p.sviluppatore = "Various", o.sviluppatore = "Nazca"; },
         [](const Game& m) { EXPECT_EQ(m.sviluppatore, QStringLiteral("Nazca")); }},
        {"a blank developer takes the other's untrimmed",
         [](Game& p, Game& o) { p.sviluppatore = " \n", o.sviluppatore = " Nazca "; },
         [](const Game& m) { EXPECT_EQ(m.sviluppatore, QStringLiteral(" Nazca ")); }},
        {"a real developer stays",
         [](Game& p, Game& o) { p.sviluppatore = "Nazca", o.sviluppatore = "SNK Playmore"; },
         [](const Game& m) { EXPECT_EQ(m.sviluppatore, QStringLiteral("Nazca")); }},
        {"a placeholder is not swapped for another",
         [](Game& p, Game& o) { p.sviluppatore = "SNK", o.sviluppatore = ""; },
         [](const Game& m) { EXPECT_EQ(m.sviluppatore, QStringLiteral("SNK")); }},
        {"a blank description is filled",
         [](Game& p, Game& o) {
             p.descrizione = QStringLiteral(" \n"), o.descrizione = QStringLiteral("Text ");
         },
         [](const Game& m) { EXPECT_EQ(m.descrizione, QStringLiteral("Text ")); }},
        {"a blank description is not copied", [](Game&, Game& o) { o.descrizione = QStringLiteral("  "); },
         [](const Game& m) { EXPECT_EQ(m.descrizione, std::nullopt); }},
        {"absent metadata is filled, present stays",
         [](Game& p, Game& o) {
             p.genere = QStringLiteral("Fighting");
             o.genere = QStringLiteral("Action");
             o.immagine = QStringLiteral("/c.png");
             o.canonicalTitle = QStringLiteral("KOF 98");
             o.famitsuScore = 30;
         },
         [](const Game& m) {
             EXPECT_EQ(m.genere, QStringLiteral("Fighting"));
             EXPECT_EQ(m.immagine, QStringLiteral("/c.png"));
             EXPECT_EQ(m.canonicalTitle, QStringLiteral("KOF 98"));
             EXPECT_EQ(m.famitsuScore, 30);
         }},
        {"the other's user data fills the gaps",
         [](Game& p, Game& o) {
             // Dropping the note opens the gap to be filled but also lowers the primary's score.
             // The user edit is set to make up for it, because the other record now has a note and
             // a press rating of its own.
             p.note.reset();
             p.userEdited = true;
             o.note = QStringLiteral("other");
             o.votoFamitsu = 30;
             o.source = QStringLiteral("catalogue");
         },
         [](const Game& m) {
             // The title is not treated as a gap: the primary's "kof98" stays, and the other's
             // "kof98 CD" is dropped.
             EXPECT_EQ(m.titolo, QStringLiteral("kof98"));
             EXPECT_EQ(m.note, QStringLiteral("other"));
             EXPECT_EQ(m.votoFamitsu, 30);
             EXPECT_EQ(m.source, QStringLiteral("catalogue"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game primary = aesGame("kof98");
        // The note and star rating give the primary its winning score in the rows that leave them
        // alone. A new row that gives the other record user data has to keep the primary ahead.
        primary.note = QStringLiteral("primary");
        primary.votoStelle = 1.0;
        Game other = cdGame("kof98");
        c.setup(primary, other);
        // The primary is passed second on purpose, so that it wins by its score and not by being
        // the earlier record.
        const QList<Game> out = deduplicateAESCD({other, primary});
        ASSERT_EQ(out.size(), 1);
        // Stops before the row's check if the roles were swapped, since the expectations only make
        // sense when the intended record is the primary.
        ASSERT_EQ(out[0].id, primary.id);
        c.check(out[0]);
    }
}

// A game with no twin is settled too: it gets a variant for its own ROM, and absent flags and
// counters become false and 0. Values already present, such as the 4 launches, are left alone.
TEST(LibraryNormalizer, LoneGamesComeOutInNormalForm)
{
    Game sega = testGame("Sonic CD", "/roms/SegaCD/sonic.chd", "Sega CD", "genesis_plus_gx");
    Game snes = testGame("zelda", "/roms/SNES/zelda.sfc");
    // The lower case "m" matters: comparing raw character codes would put "Sonic CD" before "metal
    // Slug".
    Game neo = aesGame("metal Slug");
    neo.favorite = false;
    neo.openCount = 4;

    const QList<Game> out = deduplicateAESCD({sega, snes, neo});
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].titolo, QStringLiteral("metal Slug"));
    EXPECT_EQ(out[1].titolo, QStringLiteral("Sonic CD"));
    EXPECT_EQ(out[2].titolo, QStringLiteral("zelda")) << "titles sort ignoring case";
    EXPECT_EQ(variantSummary(out[1]), QStringList{"CD /roms/SegaCD/sonic.chd"});
    // "AES" is the label for a game that is not on a CD system, whatever the system is, so a SNES
    // cartridge gets it as well.
    EXPECT_EQ(variantSummary(out[2]), QStringList{"AES /roms/SNES/zelda.sfc"});
    for (const Game& g : out) {
        EXPECT_TRUE(g.favorite.has_value() && g.completato.has_value()) << g.titolo.toStdString();
        EXPECT_TRUE(g.openCount.has_value() && g.totalPlayTimeSeconds.has_value()) << g.titolo.toStdString();
    }
    EXPECT_EQ(out[0].openCount, 4);
    EXPECT_EQ(out[1].openCount, 0);
    EXPECT_EQ(out[2].favorite, false);
    EXPECT_EQ(out[2].totalPlayTimeSeconds, 0);
}

// Letter case, accents, punctuation and the extension do not separate ROMs of one system:
// "Pokémon!.gb" and "pokemon.gbc" both give the name "pokemon". The titles differ in the second
// pair ("Pokemon" and "x") and play no part.
TEST(LibraryNormalizer, NamesThatDifferOnlyInSpellingMerge)
{
    const QList<Game> out = deduplicateAESCD({testGame("Zelda", "/roms/SNES/Zelda.sfc"),
                                              testGame("zelda", "/roms/SNES/zelda.smc"),
                                              testGame("Pokemon", "/roms/GB/Pokémon!.gb", "Game Boy"),
                                              testGame("x", "/roms/GB/pokemon.gbc", "Game Boy")});
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].variants->size(), 2);
    EXPECT_EQ(out[1].variants->size(), 2);
}

// Variants the primary already carries keep their ids, and those of the other
// records are not lost when their record folds into the primary.
TEST(LibraryNormalizer, KnownVariantsSurviveTheMerge)
{
    Game first = aesGame("kof98");
    // Two entries for the same ROM, which should collapse into one that keeps the first entry's
    // id.
    first.variants = QList<GameVariant>{testVariant("AES", first.rom, "Neo Geo"),
                                        testVariant("AES", first.rom, "Neo Geo")};
    Game folded = aesGame("kof98");
    // The folder and the extension are not part of the key, so this file still shares a key with
    // the first game. It is missing from its own record's variants below, and the merge has to add
    // it.
    folded.rom = QStringLiteral("/roms/NeoGeoAES/sub/kof98.7z");
    const GameVariant cd = testVariant("CD", "/roms/NeoGeoCD/kof98.chd", "Neo Geo CD", "neocd");
    folded.variants = QList<GameVariant>{testVariant("AES", first.rom, "Neo Geo"), cd};

    const QList<Game> out = deduplicateAESCD({first, folded});
    ASSERT_EQ(out.size(), 1);
    // The primary's variant comes first, then the folded record's unknown variant, and last the
    // folded record's own ROM. The folded entry for kof98.zip adds nothing because that ROM is
    // already listed.
    EXPECT_EQ(variantSummary(out[0]),
              (QStringList{"AES /roms/NeoGeoAES/kof98.zip", "CD /roms/NeoGeoCD/kof98.chd",
                           "AES /roms/NeoGeoAES/sub/kof98.7z"}));
    EXPECT_EQ(out[0].variants->at(0).id, first.variants->at(0).id);
    EXPECT_EQ(out[0].variants->at(1).id, cd.id);
}

// Records that share a key but were separate games already (each names its ROMs among its
// variants, neither the other's: a ROM renamed to a sibling's name in other letter case) stay
// apart with their own data. A record the scan has just made (no variants) joins the game that
// names its ROM, else the first; records that name each other's ROMs are one game.
TEST(LibraryNormalizer, SeparateGamesSharingAKeyStayApart)
{
    // Builds a game that has been through the normal form before: it lists its own ROM first among
    // its variants, then any others. The note equals the ROM path, so a note that moved to the
    // wrong game shows up.
    const auto established = [](const QString& rom, const QStringList& others = {}) {
        Game game = testGame(rom.section(u'/', -1), rom);
        game.note = rom;
        game.variants = QList<GameVariant>{testVariant("AES", rom, "SNES", "snes9x")};
        for (const QString& other : others)
            game.variants->append(testVariant("AES", other, "SNES", "snes9x"));
        return game;
    };
    const QString sibling = QStringLiteral("/roms/SNES/Sibling.sfc");
    // This name and the two beside it all fold to "sibling", so the records share a key and only
    // their variant lists can keep them apart.
    const QString renamed = QStringLiteral("/roms/SNES/SIBLING.sfc");
    const QString region = QStringLiteral("/roms/SNES/sibling.smc");
    struct Case {
        const char* name;
        QList<Game> games;
        QList<QStringList> roms; // of each game out, in order: its own, then its variants'
    };
    const QList<Case> cases{
        {"two games", {established(sibling), established(renamed)}, {{sibling, sibling}, {renamed, renamed}}},
        {"a new file joins the first",
         {established(sibling), established(renamed), testGame("x", region)},
         {{sibling, sibling, region}, {renamed, renamed}}},
        {"a new file joins the game naming it",
         {established(sibling), established(renamed, {region}), testGame("x", region)},
         {{sibling, sibling}, {renamed, renamed, region}}},
        {"games naming each other's ROMs are one",
         {established(sibling), established(renamed, {sibling})},
         {{sibling, sibling, renamed}}},
        {"new files alone are one",
         {testGame("a", sibling), testGame("b", renamed)},
         {{sibling, sibling, renamed}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Game> out = deduplicateAESCD(c.games);
        ASSERT_EQ(out.size(), c.roms.size());
        QList<QStringList> roms;
        for (const Game& game : out) {
            // The game's own ROM goes first and its variants follow, which is why an untouched
            // game reads {sibling, sibling}. A joined file adds a third entry.
            QStringList names{game.rom};
            for (const GameVariant& variant : *game.variants)
                names.append(variant.rom);
            roms.append(names);
            // Each keeps its own note.
            if (game.note) {
                // Games made only from new files have no note and skip this check.
                EXPECT_EQ(*game.note, game.rom);
            }
        }
        QList<QStringList> expected = c.roms;
        // The titles here can differ in letter case alone, so both sides are sorted and the test
        // does not depend on the order of the games.
        std::sort(roms.begin(), roms.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(roms, expected);
    }
}

// The second pass must find nothing left to do. The input gathers cases that could drift: shared
// ids, placeholder developers, capped launch counts, variants without a proper label and titles
// equal but for case.
TEST(LibraryNormalizer, NormalisingTwiceChangesNothing)
{
    Game aes = aesGame("kof98");
    aes.totalPlayTimeSeconds = 100;
    aes.note = QStringLiteral("n");
    Game cd = cdGame("kof98");
    cd.id = aes.id;
    cd.totalPlayTimeSeconds = 100;
    Game cd2 = cdGame("kof97");
    cd2.userEdited = true;
    cd2.sviluppatore = QStringLiteral("Unknown");
    Game aes2 = aesGame("kof97");
    aes2.sviluppatore = QStringLiteral("SNK Playmore");
    aes2.openCount = 30;
    Game sameIdElsewhere = testGame("B side", "/roms/SNES/b.sfc");
    // The id is the same as the kof98 record's, but the key is different, so merging leaves both
    // games in the list. It is up to the id step to separate them, and the second pass must then
    // see no clash.
    sameIdElsewhere.id = aes.id;
    Game lower = testGame("a game", "/roms/SNES/a.sfc");
    lower.variants = QList<GameVariant>{testVariant({}, lower.rom, "SNES", "snes9x")};
    Game upper = testGame("A game", "/roms/SNES/A2.sfc");

    const QList<Game> once =
        normalise({aes, cd, cd2, aes2, sameIdElsewhere, lower, upper,
                   testGame("zelda", "/roms/SNES/zelda.sfc"), testGame("Zelda", "/roms/SNES/Zelda.smc")});
    const QList<Game> twice = normalise(once);
    ASSERT_EQ(twice.size(), once.size());
    for (qsizetype i = 0; i < once.size(); ++i)
        EXPECT_TRUE(sameFields(once[i], twice[i])) << once[i].titolo.toStdString();
    // The nine inputs make six games: the kof98, kof97 and zelda pairs fold into three, and "B
    // side", "a game" and "A game" stay on their own.
    EXPECT_EQ(once.size(), 6);
}

// The first holder of an id keeps it and later ones get a fresh id that differs from the others in
// the list. This matters to anything that refers to a game by id, as the earliest record stays
// reachable under it.
TEST(LibraryNormalizer, EnsureUniqueIdsTable)
{
    Game a = testGame("first", "/a");
    Game b = testGame("second", "/b");
    b.id = a.id;
    Game c = testGame("third", "/c");
    c.id = a.id;
    Game withVariants = testGame("variants", "/v");
    GameVariant v1 = testVariant("AES", "/v1", "Neo Geo");
    GameVariant v2 = testVariant({}, "/v2", "Neo Geo");
    GameVariant v3 = testVariant("CD", "/v3", "Neo Geo CD");
    v2.id = v1.id;
    v3.id = v1.id;
    // Without a label the log message has to fall back to the word 'unknown', as the expected
    // lines below show.
    v2.label.reset();
    withVariants.variants = QList<GameVariant>{v1, v2, v3};
    Game sharesAVariantId = testGame("other", "/o");
    sharesAVariantId.variants = QList<GameVariant>{v1};

    // Has to exist before the call, because the messages are compared in full and in order: one
    // for each replaced id and none for the ids that were kept.
    LogRecorder log;
    const QList<Game> out = ensureUniqueIDs({a, b, c, withVariants, sharesAVariantId});
    ASSERT_EQ(out.size(), 5);
    EXPECT_EQ(out[0].id, a.id);
    EXPECT_NE(out[1].id, a.id);
    EXPECT_NE(out[2].id, a.id);
    EXPECT_NE(out[1].id, out[2].id);
    EXPECT_EQ(out[1].titolo, QStringLiteral("second"));
    EXPECT_EQ(out[3].id, withVariants.id);
    EXPECT_EQ(out[3].variants->at(0).id, v1.id);
    EXPECT_NE(out[3].variants->at(1).id, v1.id);
    EXPECT_NE(out[3].variants->at(2).id, v1.id);
    EXPECT_NE(out[3].variants->at(1).id, out[3].variants->at(2).id);
    EXPECT_EQ(out[4].variants->at(0).id, v1.id) << "variant ids are unique per game only";
    EXPECT_EQ(log.lines(), (QStringList{
                               "⚠️ 🔧 Regenerated duplicate UUID for game 'second'",
                               "⚠️ 🔧 Regenerated duplicate UUID for game 'third'",
                               "⚠️ 🔧 Regenerated duplicate variant UUID for variant 'unknown'",
                               "⚠️ 🔧 Regenerated duplicate variant UUID for variant 'CD'",
                           }));
    // Making ids unique does not settle a game: a missing variant list stays missing and is not
    // turned into an empty one.
    EXPECT_EQ(out[0].variants, std::nullopt);
}

// Sorting on keys prepared once per title must give the order of comparing the titles
// themselves, in every locale, including the "C" locale whose keys would keep case.
TEST(LibraryNormalizer, TitleKeysSortLikeTitleComparison)
{
    const QStringList titles = {"Zelda",
                                "zelda",
                                "Éclair",
                                "eclair",
                                "Eclair",
                                "Ölkrieg",
                                "Oase",
                                "Street Fighter 10",
                                "Street Fighter 2",
                                "street fighter 2",
                                "",
                                "Ça Va",
                                "Zelda",
                                "ß-Quest",
                                "ss-Quest",
                                "Ärger",
                                "Arger",
                                "1942",
                                "194X",
                                "!Bang",
                                "zelda",
                                "Ångström",
                                "Zoo",
                                "Ōkami",
                                "Okami",
                                "",
                                "ÉCLAIR"};
    QList<Game> games;
    // Numbered ROM names give each game its own key, so nothing merges even where titles repeat.
    // They also tell two games titled "Zelda" apart when the orders are compared.
    for (qsizetype i = 0; i < titles.size(); ++i)
        games.append(testGame(titles[i], QStringLiteral("/roms/SNES/%1.sfc").arg(i)));

    // A default-constructed QLocale takes on the current default, which is put back at the end so
    // that later tests do not run under another locale. The checks in the loop do not return
    // early, so the restoring line is reached.
    const QLocale saved;
    for (const char* name : {"C", "en_US", "it_IT", "de_DE", "fr_FR", "sv_SE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        // Built inside the loop, after the default locale has been switched, so that each pass
        // compares titles under the locale being tested.
        const LibraryNormalizer::TitleOrder order;
        QList<Game> expected = games;
        // The stable sort leaves equal titles in input order, and the normal form is held to the
        // same rule for ties.
        std::stable_sort(expected.begin(), expected.end(), [&order](const Game& a, const Game& b) {
            return order.compare(a.titolo, b.titolo) < 0;
        });
        QStringList expectedRoms;
        for (const Game& game : std::as_const(expected))
            expectedRoms.append(game.rom);
        QStringList sortedRoms;
        for (const Game& game : deduplicateAESCD(games))
            sortedRoms.append(game.rom);
        EXPECT_EQ(sortedRoms, expectedRoms) << name;
    }
    QLocale::setDefault(saved);
}

// The normal form takes games out of a list only it holds; a list another holder shares must stay
// as that holder sees it, and both ways must give the same games.
TEST(LibraryNormalizer, SharedAndOwnListsGiveTheSameNormalForm)
{
    Game aes = aesGame("kof98");
    aes.openCount = 3;
    Game lone = testGame("zelda", "/roms/SNES/zelda.sfc");
    // Already normalised once, so the list mixes a settled record with raw ones.
    Game settled = normalise({testGame("Aleste", "/roms/SNES/aleste.sfc")}).first();
    const QList<Game> input{lone,
                            cdGame("kof98"),
                            settled,
                            aes,
                            testGame("Zelda", "/roms/SNES/Zelda.smc"),
                            testGame("Mario", "/roms/SNES/mario.sfc")};
    const QList<Game> kept = input;
    // Reduces each game to title, variants and launch count. An absent count shows as -1, which
    // keeps it apart from a real 0.
    const auto summary = [](const QList<Game>& games) {
        QStringList out;
        for (const Game& g : games)
            out.append(g.titolo + u' ' + variantSummary(g).join(u',') +
                       QStringLiteral(" %1").arg(g.openCount.value_or(-1)));
        return out;
    };

    for (const auto& normalForm : everyNormalForm()) {
        // The copy passed in shares its data with the list held here, whereas the next line builds
        // a separate list that nobody else holds. QList shares data between copies until one is
        // written to, and this is the difference the test is about.
        const QList<Game> fromShared = normalForm(kept);
        const QList<Game> fromOwn = normalForm(QList<Game>(input.begin(), input.end()));
        EXPECT_EQ(summary(fromShared), summary(fromOwn));
        // Six inputs give four games: the kof98 twins and the two zelda files merge, while Aleste
        // and Mario stay alone.
        EXPECT_EQ(fromShared.size(), 4);
        ASSERT_EQ(kept.size(), input.size());
        for (qsizetype i = 0; i < input.size(); ++i)
            EXPECT_TRUE(sameFields(kept[i], input[i])) << input[i].titolo.toStdString();
    }
}

// A list in normal form and order, as the library file holds it, comes back as it is: the same
// records, not copies of them.
TEST(LibraryNormalizer, LoadedListInNormalFormIsKeptAsItIs)
{
    const QList<Game> normal = ensureUniqueIDs(LibraryNormalizer::loadedNormalForm(
        {aesGame("kof98"), cdGame("kof98"), testGame("tetris", "/roms/SNES/t1.sfc"),
         testGame("Tetris", "/roms/SNES/t2.sfc"), testGame("Éclair", "/roms/SNES/e.sfc")}));
    const QList<Game> loaded = LibraryNormalizer::loadedNormalForm(normal);
    // Equal data pointers mean the very same storage came back. Comparing the games would not be
    // enough, as a rebuilt list has equal contents too.
    EXPECT_EQ(loaded.constData(), normal.constData());
    QList<Game> unsorted = normal;
    // Reversing also swaps "tetris" and "Tetris", which differ only in letter case. For the
    // original order to return, it cannot depend on where the two stood in the input.
    std::reverse(unsorted.begin(), unsorted.end());
    const QList<Game> sorted = LibraryNormalizer::loadedNormalForm(unsorted);
    ASSERT_EQ(sorted.size(), normal.size());
    for (qsizetype i = 0; i < normal.size(); ++i)
        EXPECT_TRUE(sameFields(sorted[i], normal[i])) << normal[i].titolo.toStdString();
}

// The check the load makes instead of the normal form says a list is in normal form exactly
// when the normal form would give it back as it is: out of order, with twins or with a game not
// settled yet, it is not.
TEST(LibraryNormalizer, ListInNormalFormIsToldApartFromOneTheNormalFormChanges)
{
    const QList<Game> normal = ensureUniqueIDs(LibraryNormalizer::loadedNormalForm(
        {aesGame("kof98"), cdGame("kof98"), testGame("tetris", "/roms/SNES/t1.sfc"),
         testGame("Tetris", "/roms/SNES/t2.sfc"), testGame("Éclair", "/roms/SNES/e.sfc")}));
    QList<Game> swapped = normal;
    // Writing to the copy detaches it from the normal list, which stays intact for the other
    // cases.
    swapped.swapItemsAt(1, 2);
    QList<Game> twins = normal;
    twins.append(cdGame("kof98"));
    QList<Game> unsettled = normal;
    unsettled[1].variants.reset();
    const struct {
        const char* name;
        QList<Game> games;
        bool inNormalForm;
    } cases[] = {
        {"in normal form", normal, true},
        {"two games swapped", swapped, false},
        {"a twin not merged", twins, false},
        {"a game without its variants", unsettled, false},
        {"empty", {}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LibraryNormalizer::isLoadedNormalForm(c.games), c.inNormalForm) << c.name;
        const QList<Game> loaded = LibraryNormalizer::loadedNormalForm(c.games);
        // One expected value serves both checks, tying them together: the predicate must be true
        // exactly when the normal form returns the same storage. If they disagreed, a load
        // trusting the predicate could skip work that was needed.
        EXPECT_EQ(loaded.constData() == c.games.constData(), c.inNormalForm) << c.name;
    }
}

// A long list is checked and keyed in blocks side by side: a pair out of order where two blocks
// meet, and twins far apart in the list, are found as in a short one.
TEST(LibraryNormalizer, LongLoadedListIsOrderedAndMergedAcrossItsWholeLength)
{
    constexpr qsizetype kGames = 20000;
    QList<Game> games;
    games.reserve(kGames);
    for (qsizetype i = 0; i < kGames; ++i) {
        // Padding to five digits makes alphabetical order equal numeric order, so game i stands at
        // index i of the normalised list and the swaps below hit the intended positions.
        const QString name = QStringLiteral("game%1").arg(i, 5, 10, QLatin1Char('0'));
        games.append(testGame(name, QStringLiteral("/roms/SNES/") + name + QStringLiteral(".sfc")));
    }
    const QList<Game> normal = normalise(games);
    ASSERT_EQ(normal.size(), kGames);
    const auto titles = [](const QList<Game>& list) {
        QStringList out;
        for (const Game& g : list)
            out.append(g.titolo);
        return out;
    };

    // The first game of a pair swapped (0 and 1, or where blocks of 2,048 or 8,192 meet, or last).
    for (const qsizetype at :
         {qsizetype(0), qsizetype(2047), qsizetype(8191), qsizetype(16383), kGames - 2}) {
        QList<Game> swapped = normal;
        swapped.swapItemsAt(at, at + 1);
        EXPECT_EQ(titles(LibraryNormalizer::loadedNormalForm(swapped)), titles(normal)) << at;
    }

    // An AES game at the start and its CD twin at the end become one record.
    QList<Game> withTwins = normal;
    // The title "aaakof" sorts before every "game…" title, so the AES game is already in place at
    // the front. Its twin lies 20,001 positions later, and the pair can only be found by comparing
    // keys over the whole list.
    withTwins.prepend(aesGame("aaakof"));
    withTwins.append(cdGame("aaakof"));
    const QList<Game> merged = LibraryNormalizer::loadedNormalForm(withTwins);
    ASSERT_EQ(merged.size(), kGames + 1);
    EXPECT_EQ(variantSummary(merged.first()).size(), 2);
}

// A list long enough to be sorted in parts side by side comes out in the one order of the whole,
// whatever order it came in and whichever twins merge across the parts.
TEST(LibraryNormalizer, ALongListMergedInOrderIsSortedAcrossItsParts)
{
    constexpr int kGames = 13000; // more than three parts of 4,096
    QList<Game> games;
    for (int i = 0; i < kGames; ++i) {
        // Out of order, with titles that repeat across the list.
        const int n = (i * 7919) % kGames;
        // Taking n modulo 5000 repeats the titles: "Game 2919" comes from 2919 and 7919. Such ties
        // can fall into different parts of the sort and must still end up in input order.
        const QString name = QStringLiteral("Game %1").arg(n % 5000, 4, 10, QLatin1Char('0'));
        games.append(testGame(name, QStringLiteral("/roms/SNES/%1.sfc").arg(n)));
    }
    games.append(aesGame("kof"));
    games.prepend(cdGame("kof"));
    const LibraryNormalizer::TitleOrder order;
    QList<qsizetype> firstMembers;
    const QList<Game> merged =
        LibraryNormalizer::mergeDuplicatesInOrder(QList<Game>(games), &firstMembers, [] {
            // Each call of the factory makes its own TitleOrder. Holding it through a shared
            // pointer keeps the comparison cheap to copy, as sorting algorithms may copy it
            // freely.
            return [by = std::make_shared<const LibraryNormalizer::TitleOrder>()](
                       const Game& a, qsizetype firstA, const Game& b, qsizetype firstB) {
                const int byTitle = by->compare(a.titolo, b.titolo);
                // Equal titles fall back to the index of each record's first member. That makes
                // the order total, so the result does not depend on how the list was divided.
                return byTitle != 0 ? byTitle < 0 : firstA < firstB;
            };
        });
    ASSERT_EQ(merged.size(), kGames + 1);
    ASSERT_EQ(firstMembers.size(), merged.size());
    for (qsizetype i = 1; i < merged.size(); ++i) {
        const int byTitle = order.compare(merged[i - 1].titolo, merged[i].titolo);
        // Compares each neighbouring pair under the same two-step rule, which is enough to prove
        // the order of the whole list.
        ASSERT_TRUE(byTitle < 0 || (byTitle == 0 && firstMembers[i - 1] < firstMembers[i])) << i;
    }
    for (qsizetype i = 0; i < merged.size(); ++i) {
        // The prefix matches "Neo Geo CD" as well, so the merged record is recognised whichever
        // twin is its primary. For the others, the reported index must lead back to the input game
        // with the same ROM.
        if (merged[i].system.startsWith(QStringLiteral("Neo Geo")))
            EXPECT_EQ(variantSummary(merged[i]).size(), 2) << "the twins are one record";
        else
            ASSERT_EQ(merged[i].rom, games[firstMembers[i]].rom) << i;
    }
}

// Many twins spread over a long list are merged and settled side by side: each pair becomes one
// record holding its own two ROMs and counters, whichever normal form makes it and whether the
// list is shared or not, and every lone game is settled with its own ROM.
TEST(LibraryNormalizer, ManyTwinsAcrossALongListEachBecomeTheirOwnRecord)
{
    constexpr int kLone = 6000; // several blocks of 2,048
    constexpr int kPairs = 300;
    QList<Game> input;
    for (int i = 0; i < kLone; ++i) {
        const QString name = QStringLiteral("lone%1").arg(i, 4, 10, QLatin1Char('0'));
        input.append(testGame(name, QStringLiteral("/roms/SNES/") + name + QStringLiteral(".sfc")));
        // Every twentieth of the 6,000 lone games is followed by an AES game, which gives exactly
        // the 300 pairs. The launch count is the pair number, so counters mixed up between pairs
        // would be noticed.
        if (i % 20 == 0) {
            // The AES game of each pair here, its CD twin far along the list.
            Game aes = aesGame(QStringLiteral("pair%1").arg(i / 20, 3, 10, QLatin1Char('0')));
            aes.openCount = i / 20;
            input.append(aes);
        }
    }
    // Each CD game goes in 17 places further from the end than the one before, spreading the twins
    // out. Pair 0 is appended at the end. Up to pair 170 the AES game stands first (index 3571
    // against 3580), and from pair 171 the CD game does, so both orders are covered.
    for (int p = 0; p < kPairs; ++p)
        input.insert(input.size() - p * 17, cdGame(QStringLiteral("pair%1").arg(p, 3, 10, QLatin1Char('0'))));

    // The map points into the list it is given, so that list must outlive it.
    const auto byRom = [](const QList<Game>& games) {
        std::map<QString, const Game*> map;
        for (const Game& g : games)
            map[g.rom] = &g;
        return map;
    };
    for (const auto& normalForm : everyNormalForm()) {
        // A second holder of the same data, so the first call below works on a shared list and the
        // second on one that only the call holds.
        const QList<Game> shared = input;
        for (const QList<Game>& out :
             {normalForm(shared), normalForm(QList<Game>(input.begin(), input.end()))}) {
            ASSERT_EQ(out.size(), kLone + kPairs);
            const auto records = byRom(out);
            for (int p = 0; p < kPairs; ++p) {
                const QString name = QStringLiteral("pair%1").arg(p, 3, 10, QLatin1Char('0'));
                const QString aesRom = QStringLiteral("/roms/NeoGeoAES/") + name + QStringLiteral(".zip");
                const QString cdRom = QStringLiteral("/roms/NeoGeoCD/") + name + QStringLiteral(".chd");
                // The record is filed under the ROM of whichever twin became the primary, so both
                // names are tried.
                const Game* record = records.count(aesRom) ? records.at(aesRom) : records.at(cdRom);
                ASSERT_TRUE(record) << name.toStdString();
                QStringList expected{QStringLiteral("AES ") + aesRom, QStringLiteral("CD ") + cdRom};
                QStringList variants = variantSummary(*record);
                // The twins come in either order in the input, so the variants are sorted before
                // comparing. The expected list is already in sorted order, with "AES" before "CD".
                variants.sort();
                EXPECT_EQ(variants, expected) << name.toStdString();
                EXPECT_EQ(record->openCount, p) << name.toStdString();
            }
            // A stride of 997 samples seven lone games across the whole list, touching different
            // blocks without checking all 6,000 in each round.
            for (int i = 0; i < kLone; i += 997) {
                const QString rom = QStringLiteral("/roms/SNES/lone%1.sfc").arg(i, 4, 10, QLatin1Char('0'));
                ASSERT_TRUE(records.count(rom)) << i;
                EXPECT_EQ(variantSummary(*records.at(rom)), QStringList{QStringLiteral("AES ") + rom}) << i;
                EXPECT_EQ(records.at(rom)->openCount, 0) << i;
            }
        }
    }
}
