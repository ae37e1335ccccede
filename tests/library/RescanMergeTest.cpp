/*
 * Checks how freshly scanned games take over what the library already knows about them.
 * mergeWithExisting pairs each scanned game with at most one library game, by ROM path first and
 * then by canonicalKey, and the pair becomes one record that keeps the library's id. Its output
 * lists the scanned games in scan order, followed by the library games that found no partner. The
 * tests of merged cover that record field by field, then its variants; the later tests cover the
 * pairing. Whether a media file exists is answered by a function passed in, so no real files are
 * needed.
 */
#include "library/RescanMerge.h"

#include "RuleTestGames.h"
#include "support/GameBuilder.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <functional>
#include <vector>

using RescanMerge::canonicalKey;
using RescanMerge::merged;
using RescanMerge::mergeWithExisting;

namespace {

// With this predicate no library media path counts as vanished, so tests that are not about media
// see no effect from that rule.
const LibraryPathRebaser::FileExists everyFileExists = [](const QString&) { return true; };

// The set is captured by value, since callers pass temporaries that are gone before the returned
// function is called.
LibraryPathRebaser::FileExists onlyExisting(const QSet<QString>& paths)
{
    return [paths](const QString& path) { return paths.contains(path); };
}

// The values are chosen to count as real ones: a rating of 9 and the year 1993 are kept by a
// merge, while 7, 0 and 1990 would be replaced. Changing them to one of those would turn the
// "kept" rows around.
Game libraryGame()
{
    return GameBuilder(testGame(QStringLiteral("Library Title"), QStringLiteral("/roms/SNES/game.sfc")))
        .descrizione(QStringLiteral("Library description"))
        .sviluppatore(QStringLiteral("Capcom"))
        .voto(9)
        .anno(1993);
}

// Has the same ROM path as libraryGame but a different title, description, developer, rating and
// year, so the merged value shows which side it came from.
Game scannedGame()
{
    return GameBuilder(testGame(QStringLiteral("Scanned Title"), QStringLiteral("/roms/SNES/game.sfc")))
        .descrizione(QStringLiteral("Catalogue description"))
        .sviluppatore(QStringLiteral("Capcom Production Studio 1"))
        .voto(8)
        .anno(1994)
        .romSHA1(QStringLiteral("abc"));
}

// The variant a merge adds for the library game's own ROM.
bool listsOwnROM(const Game& merged, const Game& existing, const QString& label)
{
    if (!merged.variants)
        return false;
    // The expected variant takes its ROM, core and system from the library record, not from the
    // scanned one. Exactly one equal entry passes: zero means the ROM was left out, two means it
    // was listed twice.
    const GameVariant own{QUuid(), label, existing.rom, existing.core, existing.system};
    return merged.variants->count(own) == 1;
}

bool hasDuplicateVariants(const Game& game)
{
    if (!game.variants)
        return false;
    for (qsizetype i = 0; i < game.variants->size(); ++i) {
        // indexOf gives the first equal entry, so a smaller index than i means that entry i
        // repeats an earlier one. In a list a, b, a the last entry is at 2 but is found at 0.
        if (game.variants->indexOf(game.variants->at(i)) != i)
            return true;
    }
    return false;
}

} // namespace

// The key is the folded system, a bar, and the folded title. Folding drops case, accents, spaces
// and punctuation and turns full-width letters into plain ones.
TEST(RescanMergeKey, FoldsSystemAndTitle)
{
    struct Case {
        QString system;
        QString title;
        // When present it is used in place of the title, even if it is empty: the Zelda row holds
        // an engaged but null string and yields "snes|" with nothing after the bar. Only an absent
        // value falls back to the title.
        std::optional<QString> canonicalTitle;
        QString key;
    };
    const std::vector<Case> cases{
        {QStringLiteral("Neo Geo"), QStringLiteral("Métal Slug 2"), std::nullopt,
         QStringLiteral("neogeo|metalslug2")},
        {QStringLiteral("Mega Drive"), QStringLiteral("Sonic (USA)"), QStringLiteral("Sonic"),
         QStringLiteral("megadrive|sonic")},
        {QStringLiteral("SNES"), QStringLiteral("Zelda"), QString(), QStringLiteral("snes|")},
        {QStringLiteral("ＳＮＥＳ"), QStringLiteral("STREET  Fighter II'"), std::nullopt,
         QStringLiteral("snes|streetfighterii")},
    };
    for (const Case& c : cases) {
        Game g = testGame(c.title, QStringLiteral("/r.zip"), c.system);
        g.canonicalTitle = c.canonicalTitle;
        EXPECT_EQ(canonicalKey(g), c.key) << c.title.toStdString();
    }
}

// Each row adjusts a fresh library and scanned pair and checks the merged record. Rows with an
// empty setup show what the default pair gives, and the rows after them change one side to reach
// the exception.
TEST(RescanMergeFields, FieldTable)
{
    struct Case {
        const char* name;
        std::function<void(Game& existing, Game& scanned)> setup;
        std::function<void(const Game& result)> check;
    };
    // Some library values count as never filled in and give way to the scan: an empty title, a
    // rating of 7 or 0, the year 1990 or 0, and a developer that is blank, "Unknown" or the maker
    // of the system. So 9 stays 9 against a scanned 8, but 7 becomes 8.
    const std::vector<Case> cases{
        {"id, ROM and hashes", [](Game&, Game&) {},
         [](const Game& m) {
             // Both records share this path, so the row can't tell the sides apart. That the
             // scanned path wins for a moved file is shown by the matching table further down.
             EXPECT_EQ(m.rom, QStringLiteral("/roms/SNES/game.sfc"));
             EXPECT_EQ(m.romSHA1, QStringLiteral("abc"));
         }},
        {"library title kept", [](Game&, Game&) {},
         [](const Game& m) { EXPECT_EQ(m.titolo, QStringLiteral("Library Title")); }},
        {"empty library title", [](Game& e, Game&) { e.titolo.clear(); },
         [](const Game& m) { EXPECT_EQ(m.titolo, QStringLiteral("Scanned Title")); }},
        {"scanned description wins", [](Game&, Game&) {},
         [](const Game& m) { EXPECT_EQ(m.descrizione, QStringLiteral("Catalogue description")); }},
        {"blank scanned description",
         [](Game& e, Game& s) {
             // Whitespace alone counts as no description, so the library's text is used. It is
             // expected back with its own spaces and line break, unlike the developer, which is
             // trimmed.
             s.descrizione = QStringLiteral(" \n\t");
             e.descrizione = QStringLiteral("  Library description\n");
         },
         [](const Game& m) { EXPECT_EQ(m.descrizione, QStringLiteral("  Library description\n")); }},
        {"absent scanned description", [](Game&, Game& s) { s.descrizione.reset(); },
         [](const Game& m) { EXPECT_EQ(m.descrizione, QStringLiteral("Library description")); }},
        {"both descriptions blank",
         [](Game& e, Game& s) {
             // Neither side has real text, so the scanned value stays as it is, a single space.
             // The library's text steps in only when it is more than whitespace.
             s.descrizione = QStringLiteral(" ");
             e.descrizione = QStringLiteral("\n");
         },
         [](const Game& m) { EXPECT_EQ(m.descrizione, QStringLiteral(" ")); }},
        {"scanned absent, library blank",
         [](Game& e, Game& s) {
             // A blank library text does not replace an absent scanned one: the result is absent,
             // not a string holding a space.
             s.descrizione.reset();
             e.descrizione = QStringLiteral(" ");
         },
         [](const Game& m) { EXPECT_EQ(m.descrizione, std::nullopt); }},
        {"real rating kept", [](Game&, Game&) {}, [](const Game& m) { EXPECT_EQ(m.voto, 9); }},
        {"rating 7 replaced", [](Game& e, Game&) { e.voto = 7; },
         [](const Game& m) { EXPECT_EQ(m.voto, 8); }},
        {"rating 0 replaced", [](Game& e, Game&) { e.voto = 0; },
         [](const Game& m) { EXPECT_EQ(m.voto, 8); }},
        {"real year kept", [](Game&, Game&) {}, [](const Game& m) { EXPECT_EQ(m.anno, 1993); }},
        {"year 1990 replaced", [](Game& e, Game&) { e.anno = 1990; },
         [](const Game& m) { EXPECT_EQ(m.anno, 1994); }},
        {"year 0 replaced", [](Game& e, Game&) { e.anno = 0; },
         [](const Game& m) { EXPECT_EQ(m.anno, 1994); }},
        {"developer kept, trimmed", [](Game& e, Game&) { e.sviluppatore = QStringLiteral(" Capcom\n"); },
         [](const Game& m) { EXPECT_EQ(m.sviluppatore, QStringLiteral("Capcom")); }},
        {"developer Unknown", [](Game& e, Game&) { e.sviluppatore = QStringLiteral("Unknown"); },
         [](const Game& m) { EXPECT_EQ(m.sviluppatore, QStringLiteral("Capcom Production Studio 1")); }},
        {"developer blank", [](Game& e, Game&) { e.sviluppatore = QStringLiteral(" \n"); },
         [](const Game& m) { EXPECT_EQ(m.sviluppatore, QStringLiteral("Capcom Production Studio 1")); }},
        {"developer is the system's maker",
         [](Game& e, Game&) { e.sviluppatore = QStringLiteral("Nintendo"); },
         [](const Game& m) { EXPECT_EQ(m.sviluppatore, QStringLiteral("Capcom Production Studio 1")); }},
        {"another system's maker is a real developer",
         [](Game& e, Game&) { e.sviluppatore = QStringLiteral("SNK"); },
         [](const Game& m) { EXPECT_EQ(m.sviluppatore, QStringLiteral("SNK")); }},
        {"maker judged by the library game's system",
         [](Game& e, Game& s) {
             // The two systems differ on purpose. SNK is the maker for Neo Geo but not for SNES,
             // so the value is replaced only if the library game's system is the one consulted.
             e.sviluppatore = QStringLiteral("SNK");
             e.system = QStringLiteral("Neo Geo");
             s.system = QStringLiteral("SNES");
         },
         [](const Game& m) { EXPECT_EQ(m.sviluppatore, QStringLiteral("Capcom Production Studio 1")); }},
        {"user data carried",
         [](Game& e, Game& s) {
             e.favorite = true;
             e.note = QStringLiteral("mine");
             e.openCount = 4;
             e.totalPlayTimeSeconds = 120;
             e.core = QStringLiteral("bsnes");
             // An explicit false from the scan must not clear the favorite the user set.
             s.favorite = false;
         },
         [](const Game& m) {
             EXPECT_EQ(m.favorite, true);
             EXPECT_EQ(m.note, QStringLiteral("mine"));
             EXPECT_EQ(m.openCount, 4);
             EXPECT_EQ(m.totalPlayTimeSeconds, 120);
             EXPECT_EQ(m.core, QStringLiteral("bsnes"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row because setup changes both records in place.
        Game existing = libraryGame();
        Game scanned = scannedGame();
        c.setup(existing, scanned);
        const Game result = merged(existing, scanned, everyFileExists);
        // Checked for every row, whatever setup did: a merged record is still the library's game,
        // so its id must not change.
        EXPECT_EQ(result.id, existing.id);
        c.check(result);
    }
}

// For these fields presence decides, not content. A library value that is present but empty still
// beats the scan, unlike the description, where a blank text gives way.
TEST(RescanMergeFields, OptionalTextsFromLibraryWhenPresent)
{
    // Pointers to members let one loop run the same four rows over all eight fields. They need the
    // members to share the type std::optional<QString>.
    const std::vector<std::pair<const char*, std::optional<QString> Game::*>> fields{
        {"titoloOriginale", &Game::titoloOriginale},
        {"dataPubblicazione", &Game::dataPubblicazione},
        {"genere", &Game::genere},
        {"tema", &Game::tema},
        {"origine", &Game::origine},
        {"sviluppo", &Game::sviluppo},
        {"pubblicazione", &Game::pubblicazione},
        {"modalita", &Game::modalita},
    };
    struct Case {
        std::optional<QString> existing;
        std::optional<QString> scanned;
        std::optional<QString> expected;
    };
    // The second row is the telling one: an empty library string against "scan" must stay empty.
    // Only an absent library value, as in the third row, lets the scanned one through.
    const std::vector<Case> cases{
        {QStringLiteral("lib"), QStringLiteral("scan"), QStringLiteral("lib")},
        {QString(), QStringLiteral("scan"), QString()},
        {std::nullopt, QStringLiteral("scan"), QStringLiteral("scan")},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& [name, field] : fields) {
        for (const Case& c : cases) {
            Game existing = libraryGame();
            Game scanned = scannedGame();
            existing.*field = c.existing;
            scanned.*field = c.scanned;
            EXPECT_EQ(merged(existing, scanned, everyFileExists).*field, c.expected)
                << name << " " << c.existing.value_or(QStringLiteral("<absent>")).toStdString();
        }
    }
}

TEST(RescanMergeFields, MediaKeptOnlyWhileTheFileExists)
{
    struct Case {
        const char* name;
        std::optional<QString> existing;
        std::optional<QString> scanned;
        // Says whether the library's file is there; the scanned file is listed as existing in
        // every row.
        bool existingOnDisk;
        std::optional<QString> expected;
    };
    const QString old = QStringLiteral("/media/old");
    const QString found = QStringLiteral("/media/found");
    // A library path is kept while its file exists, even if the scan found another. Once the file
    // is gone the scanned value is taken as it is, so when the scan found nothing the field
    // becomes absent and does not keep the dead path.
    const std::vector<Case> cases{
        {"library file present", old, found, true, old},
        {"library file vanished", old, found, false, found},
        {"vanished, scan found none", old, std::nullopt, false, std::nullopt},
        {"library has none", std::nullopt, found, true, found},
    };
    for (auto field : {&Game::immagine, &Game::video}) {
        for (const Case& c : cases) {
            Game existing = libraryGame();
            Game scanned = scannedGame();
            existing.*field = c.existing;
            scanned.*field = c.scanned;
            const auto exists =
                onlyExisting(c.existingOnDisk ? QSet<QString>{old, found} : QSet<QString>{found});
            EXPECT_EQ(merged(existing, scanned, exists).*field, c.expected) << c.name;
        }
    }
}

TEST(RescanMergeFields, UserEditedRecordKeepsItsEdits)
{
    Game existing = libraryGame();
    existing.userEdited = true;
    existing.titolo = QStringLiteral("My Title");
    existing.descrizione = QStringLiteral("My description");
    // "Unknown", 7 and 1990 are values a merge replaces in an unedited record, and the scanned
    // description would normally win as well. With userEdited set, all of them must stay, since
    // the user may have meant them.
    existing.sviluppatore = QStringLiteral("Unknown");
    existing.voto = 7;
    existing.anno = 1990;

    const Game result = merged(existing, scannedGame(), everyFileExists);
    EXPECT_EQ(result.titolo, QStringLiteral("My Title"));
    EXPECT_EQ(result.descrizione, QStringLiteral("My description"));
    EXPECT_EQ(result.sviluppatore, QStringLiteral("Unknown"));
    EXPECT_EQ(result.voto, 7);
    EXPECT_EQ(result.anno, 1990);
    EXPECT_EQ(result.userEdited, true);
}

// Merging adds the library game's own ROM to the variants, so the old path is still known after
// the record takes the scanned one. The expected label is "CD" for the two CD systems and "AES"
// for the others, SNES included.
TEST(RescanMergeVariants, ListsTheLibraryGamesOwnROM)
{
    struct Case {
        QString system;
        QString label;
    };
    const std::vector<Case> cases{
        {QStringLiteral("Neo Geo"), QStringLiteral("AES")},
        {QStringLiteral("Neo Geo CD"), QStringLiteral("CD")},
        {QStringLiteral("Sega CD"), QStringLiteral("CD")},
        {QStringLiteral("SNES"), QStringLiteral("AES")},
    };
    for (const Case& c : cases) {
        const Game existing =
            testGame(QStringLiteral("Metal Slug"), QStringLiteral("/roms/old/mslug.zip"), c.system);
        const Game scanned =
            testGame(QStringLiteral("Metal Slug"), QStringLiteral("/roms/new/mslug.zip"), c.system);
        const Game result = merged(existing, scanned, everyFileExists);
        EXPECT_TRUE(listsOwnROM(result, existing, c.label)) << c.system.toStdString();
        ASSERT_TRUE(result.variants);
        // Only the old path is listed. The scanned path becomes the record's rom and is not added
        // as a variant as well.
        EXPECT_EQ(result.variants->size(), 1);
    }
}

TEST(RescanMergeVariants, UnionInScannedLibraryOwnOrder)
{
    Game existing = testGame(QStringLiteral("Metal Slug"), QStringLiteral("/roms/aes/mslug.zip"),
                             QStringLiteral("Neo Geo"), QStringLiteral("fbneo"));
    Game scanned = existing;
    // The copy is given its own id so that the two records differ as a library game and a scanned
    // game do. Variants are set only later, so neither record starts with any.
    scanned.id = QUuid::createUuid();
    const GameVariant cd = testVariant(QStringLiteral("CD"), QStringLiteral("/roms/cd/mslug.chd"),
                                       QStringLiteral("Neo Geo CD"), QStringLiteral("neocd"));
    const GameVariant mvs =
        testVariant(QStringLiteral("MVS"), QStringLiteral("/roms/mvs/mslug.zip"), QStringLiteral("Neo Geo"));
    GameVariant cdCopy = cd;
    // Only the id differs from cd, so the two must count as the same variant.
    cdCopy.id = QUuid::createUuid();
    // Five candidates shrink to three. The scanned pair gives cd once, the library adds mvs while
    // cdCopy repeats cd, and the library's own ROM comes last.
    scanned.variants = QList<GameVariant>{cd, cd};
    existing.variants = QList<GameVariant>{mvs, cdCopy};

    const Game result = merged(existing, scanned, everyFileExists);
    ASSERT_TRUE(result.variants);
    ASSERT_EQ(result.variants->size(), 3);
    // Comparing ids shows which copy survived: the scanned cd comes first, so its id is kept and
    // not that of cdCopy.
    EXPECT_EQ(result.variants->at(0).id, cd.id);
    EXPECT_EQ(result.variants->at(1).id, mvs.id);
    EXPECT_TRUE(listsOwnROM(result, existing, QStringLiteral("AES")));
    EXPECT_EQ(result.variants->at(2).rom, existing.rom);
}

TEST(RescanMergeVariants, RepeatedRescansAddNoCopies)
{
    Game aes = testGame(QStringLiteral("Metal Slug"), QStringLiteral("/roms/aes/mslug.zip"),
                        QStringLiteral("Neo Geo"), QStringLiteral("fbneo"));
    Game cd = testGame(QStringLiteral("Metal Slug CD"), QStringLiteral("/roms/cd/mslug.chd"),
                       QStringLiteral("Neo Geo CD"), QStringLiteral("neocd"));
    QList<Game> library{aes, cd};
    // Returns fresh records with new ids and no variants on each call, as a scan would. It copies
    // aes and cd, which must stay unchanged because the checks at the end compare against them.
    const auto scan = [&] {
        Game a = aes, c = cd;
        a.id = QUuid::createUuid();
        c.id = QUuid::createUuid();
        return QList<Game>{a, c};
    };
    QList<qsizetype> firstCounts;
    for (int run = 0; run < 3; ++run) {
        // Each run merges into the output of the one before, so a variant added again on every
        // rescan would show up as a growing list.
        library = mergeWithExisting(scan(), library, everyFileExists);
        ASSERT_EQ(library.size(), 2);
        QList<qsizetype> counts;
        for (const Game& g : library) {
            EXPECT_FALSE(hasDuplicateVariants(g)) << "run " << run;
            counts.append(g.variants ? g.variants->size() : 0);
        }
        // The first run may add each game's own ROM, so its counts are the reference. The second
        // and third runs must leave them unchanged.
        if (run == 0)
            firstCounts = counts;
        EXPECT_EQ(counts, firstCounts) << "run " << run;
    }
    EXPECT_EQ(library[0].id, aes.id);
    EXPECT_TRUE(listsOwnROM(library[0], aes, QStringLiteral("AES")));
    EXPECT_EQ(library[1].id, cd.id);
    EXPECT_TRUE(listsOwnROM(library[1], cd, QStringLiteral("CD")));
}

namespace {

// A compact description of a game for the matching table. The name never reaches the record; it
// only lets a row say whose id it expects.
struct Spec {
    const char* name;
    const char* title;
    const char* rom;
    // The default lets rows leave this out when a game has no variants.
    std::vector<const char*> variantRoms = {};
};

// Every game gets the same system, so two records share a key exactly when their folded titles
// agree.
Game fromSpec(const Spec& s)
{
    Game g = testGame(QString::fromUtf8(s.title), QString::fromUtf8(s.rom), QStringLiteral("Mega Drive"),
                      QStringLiteral("genesis_plus_gx"));
    // Without variant ROMs the field is left alone, not set to an empty list, because absent and
    // empty are different states.
    if (!s.variantRoms.empty()) {
        QList<GameVariant> variants;
        for (const char* rom : s.variantRoms)
            variants.append(testVariant(QStringLiteral("AES"), QString::fromUtf8(rom), g.system));
        g.variants = variants;
    }
    return g;
}

} // namespace

// Each row states which library game every output record continues. A library game is used once,
// and one left over is appended after the scanned games instead of being dropped.
TEST(RescanMergeMatching, OneLibraryGamePerScannedFile)
{
    struct Case {
        const char* what;
        std::vector<Spec> library;
        std::vector<Spec> scanned;
        // Each output record as (ROM, name of the game whose id it carries), in order.
        std::vector<std::pair<const char*, const char*>> expected;
    };
    // Where several games share a key, library order decides: with A and B against s1, s2 and s3,
    // the first two take A and B and s3 keeps its own id. A game's own path counts before a
    // variant of another game, so B, not A, gets /cd/ms.chd, and A is still found by /aes/ms.zip.
    const std::vector<Case> cases{
        {"same path, new title",
         {{"A", "Old Name", "/r/a.md"}},
         {{"s", "New Name", "/r/a.md"}},
         {{"/r/a.md", "A"}}},
        {"path wins over another game's key",
         {{"A", "New Name", "/r/elsewhere.md"}, {"B", "Old Name", "/r/a.md"}},
         {{"s", "New Name", "/r/a.md"}},
         {{"/r/a.md", "B"}, {"/r/elsewhere.md", "A"}}},
        {"moved file found by key",
         {{"A", "Sonic", "/old/sonic.md"}},
         {{"s", "Sonic", "/new/sonic.md"}},
         {{"/new/sonic.md", "A"}}},
        {"two library games share the key of one file",
         {{"A", "Sonic", "/old/1.md"}, {"B", "Sonic", "/old/2.md"}},
         {{"s", "Sonic", "/new/sonic.md"}},
         {{"/new/sonic.md", "A"}, {"/old/2.md", "B"}}},
        {"key pairs in library order",
         {{"A", "Sonic", "/old/1.md"}, {"B", "Sonic", "/old/2.md"}},
         {{"s1", "Sonic", "/new/1.md"}, {"s2", "Sonic", "/new/2.md"}, {"s3", "Sonic", "/new/3.md"}},
         {{"/new/1.md", "A"}, {"/new/2.md", "B"}, {"/new/3.md", "s3"}}},
        {"path matches are taken before keys",
         {{"A", "Sonic", "/r/usa.md"}, {"B", "Sonic", "/r/eur.md"}},
         {{"s1", "Sonic", "/r/jpn.md"}, {"s2", "Sonic", "/r/eur.md"}},
         {{"/r/jpn.md", "A"}, {"/r/eur.md", "B"}}},
        {"repeated library path: first game, the other kept",
         {{"A", "Sonic", "/r/a.md"}, {"B", "Sonic 2", "/r/a.md"}},
         {{"s", "Something", "/r/a.md"}},
         {{"/r/a.md", "A"}, {"/r/a.md", "B"}}},
        {"found through a variant's path",
         {{"A", "Metal Slug", "/aes/ms.zip", {"/aes/ms.zip", "/cd/ms.chd"}}},
         {{"s", "Metal Slug CD", "/cd/ms.chd"}},
         {{"/cd/ms.chd", "A"}}},
        {"own path before another game's variant",
         {{"A", "Metal Slug", "/aes/ms.zip", {"/cd/ms.chd"}}, {"B", "Metal Slug", "/cd/ms.chd"}},
         {{"s1", "Metal Slug", "/cd/ms.chd"}, {"s2", "Metal Slug", "/aes/ms.zip"}},
         {{"/cd/ms.chd", "B"}, {"/aes/ms.zip", "A"}}},
        {"new file, untouched library game",
         {{"A", "Sonic", "/r/a.md"}},
         {{"s", "Streets of Rage", "/r/sor.md"}},
         {{"/r/sor.md", "s"}, {"/r/a.md", "A"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Maps the row's short names to the ids created while building its games. Names must be
        // unique across both lists of a row, or a later insert would replace an earlier id.
        QHash<QString, QUuid> ids;
        QList<Game> library;
        QList<Game> scanned;
        for (const Spec& s : c.library) {
            library.append(fromSpec(s));
            ids.insert(QString::fromUtf8(s.name), library.last().id);
        }
        for (const Spec& s : c.scanned) {
            scanned.append(fromSpec(s));
            ids.insert(QString::fromUtf8(s.name), scanned.last().id);
        }
        const QList<Game> result = mergeWithExisting(scanned, library, everyFileExists);
        // Asserted first because the loop reads expected at the same index as the result. The cast
        // brings the unsigned vector size to the signed type that QList uses.
        ASSERT_EQ(result.size(), qsizetype(c.expected.size()));
        for (qsizetype i = 0; i < result.size(); ++i) {
            EXPECT_EQ(result[i].rom, QString::fromUtf8(c.expected[i].first)) << i;
            // A name missing from the map would give a null id here, so a typing error in the
            // table shows up as a mismatch.
            EXPECT_EQ(result[i].id, ids.value(QString::fromUtf8(c.expected[i].second))) << i;
        }
    }
}

TEST(RescanMergeMatching, UnmatchedRecordsAreKeptWhole)
{
    Game kept = testGame(QStringLiteral("Sonic"), QStringLiteral("/r/sonic.md"));
    kept.note = QStringLiteral("mine");
    // This path does not exist for the predicate used below, and yet it must survive: the check
    // for vanished media belongs to merging a pair, and a record without a partner is passed
    // through unchanged.
    kept.immagine = QStringLiteral("/gone.png");
    Game fresh = testGame(QStringLiteral("Zelda"), QStringLiteral("/r/zelda.sfc"));
    fresh.descrizione = QStringLiteral("Catalogue");

    const QList<Game> result = mergeWithExisting({fresh}, {kept}, onlyExisting({}));
    ASSERT_EQ(result.size(), 2);
    EXPECT_TRUE(sameFields(result[0], fresh));
    EXPECT_TRUE(sameFields(result[1], kept));
}

// An empty scan leaves the library as it is, in the same order. The three games overlap on
// purpose: a and b share a title, a and c share a path, and none may be folded into another.
TEST(RescanMergeMatching, EmptyScanReturnsTheLibrary)
{
    Game a = testGame(QStringLiteral("Sonic"), QStringLiteral("/r/a.md"));
    a.favorite = true;
    Game b = testGame(QStringLiteral("Sonic"), QStringLiteral("/r/b.md"));
    Game c = testGame(QStringLiteral("Zelda"), QStringLiteral("/r/a.md"));
    const QList<Game> library{a, b, c};

    const QList<Game> result = mergeWithExisting({}, library, everyFileExists);
    ASSERT_EQ(result.size(), library.size());
    for (qsizetype i = 0; i < library.size(); ++i)
        EXPECT_TRUE(sameFields(result[i], library[i])) << i;
}

TEST(RescanMergeMatching, RegionalVersionsKeepTheirOwnRecords)
{
    const auto sonic = [](const QString& rom, const QString& region) {
        Game g = testGame(QStringLiteral("Sonic (") + region + QLatin1Char(')'), rom,
                          QStringLiteral("Mega Drive"));
        // Gives both regions the same key, "megadrive|sonic", so that only the path can tell them
        // apart.
        g.canonicalTitle = QStringLiteral("Sonic");
        return g;
    };
    Game usa = sonic(QStringLiteral("/r/Sonic (USA).md"), QStringLiteral("USA"));
    usa.favorite = true;
    usa.note = QStringLiteral("first console");
    usa.openCount = 3;
    usa.totalPlayTimeSeconds = 600;
    Game europe = sonic(QStringLiteral("/r/Sonic (Europe).md"), QStringLiteral("Europe"));
    europe.note = QStringLiteral("50 Hz");
    europe.openCount = 7;
    europe.totalPlayTimeSeconds = 100;
    europe.lastOpened = testDate(5000);

    // The scan lists them in another order than the library.
    const QList<Game> scanned{sonic(europe.rom, QStringLiteral("Europe")),
                              sonic(usa.rom, QStringLiteral("USA"))};
    // The scan lists Europe first and the library lists USA first. Pairing by key in library order
    // would hand the USA record's play time and note to the Europe file, so this passes only if
    // paths decide.
    const QList<Game> result = mergeWithExisting(scanned, {usa, europe}, everyFileExists);

    ASSERT_EQ(result.size(), 2);
    const Game& e = result[0];
    const Game& u = result[1];
    EXPECT_EQ(e.id, europe.id);
    EXPECT_EQ(e.rom, europe.rom);
    // The USA record is a favorite and the Europe record is not, so a value here would have leaked
    // across. The absent lastOpened of the USA record below checks the other direction.
    EXPECT_EQ(e.favorite, std::nullopt);
    EXPECT_EQ(e.note, europe.note);
    EXPECT_EQ(e.openCount, 7);
    EXPECT_EQ(e.totalPlayTimeSeconds, 100);
    EXPECT_EQ(e.lastOpened, testDate(5000));
    EXPECT_EQ(u.id, usa.id);
    EXPECT_EQ(u.rom, usa.rom);
    EXPECT_EQ(u.favorite, true);
    EXPECT_EQ(u.note, usa.note);
    EXPECT_EQ(u.openCount, 3);
    EXPECT_EQ(u.totalPlayTimeSeconds, 600);
    EXPECT_EQ(u.lastOpened, std::nullopt);
}

// Two files of one disc share a key, and only the cue has been played. However often the scan
// repeats, and whichever file comes first, the play data must stay with the cue and not appear on
// both.
TEST(RescanMergeMatching, CueAndBinNeverDoubleThePlayTime)
{
    const QString cue = QStringLiteral("/r/PSX/Game.cue");
    const QString bin = QStringLiteral("/r/PSX/Game.bin");
    for (const bool cueFirst : {true, false}) {
        SCOPED_TRACE(cueFirst ? "cue scanned first" : "bin scanned first");
        Game played = testGame(QStringLiteral("Game"), cue, QStringLiteral("PlayStation"));
        played.totalPlayTimeSeconds = 3600;
        played.openCount = 5;
        QList<Game> library{played};
        for (int run = 0; run < 3; ++run) {
            // A real scan makes fresh records every time.
            QList<Game> scanned{testGame(QStringLiteral("Game"), cue, QStringLiteral("PlayStation")),
                                testGame(QStringLiteral("Game"), bin, QStringLiteral("PlayStation"))};
            // Bin first is the harder order. On the first run the bin has no path match but shares
            // the played game's key, so taking files one by one would give it the history. The cue
            // must claim its record by path before any key is tried.
            if (!cueFirst)
                std::swap(scanned[0], scanned[1]);
            // Confirms the premise: with different keys the two files could never compete for one
            // record, and the test would pass without proving anything.
            ASSERT_EQ(canonicalKey(scanned[0]), canonicalKey(scanned[1]));

            library = mergeWithExisting(scanned, library, everyFileExists);
            ASSERT_EQ(library.size(), 2) << "run " << run;
            qsizetype withPlayTime = 0;
            for (const Game& g : library) {
                // Either value marks a record as carrying the history, so play time and open count
                // landing on different records would also be noticed: two records would be
                // counted.
                if (g.totalPlayTimeSeconds == 3600 || g.openCount == 5) {
                    ++withPlayTime;
                    EXPECT_EQ(g.rom, cue) << "run " << run;
                    EXPECT_EQ(g.id, played.id) << "run " << run;
                }
            }
            EXPECT_EQ(withPlayTime, 1) << "run " << run;
            // The file without history must be a record of its own. From the second run on, both
            // records are already in the library and each is found by its path.
            EXPECT_NE(library[0].id, library[1].id) << "run " << run;
        }
    }
}

TEST(RescanMergeMatching, LargeLibrarySharingOneKey)
{
    // One key for all and half the paths unchanged: the matching must stay near-linear.
    constexpr qsizetype count = 50000;
    // Comparing every scanned game with every library game would take 50000 × 50000 = 2.5 billion
    // steps, and looking up by key alone would not help because all of them share one.
    QList<Game> library;
    QList<Game> scanned;
    library.reserve(count);
    scanned.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        library.append(testGame(QStringLiteral("Same"), QStringLiteral("/lib/%1").arg(i)));
        // Half found at the library path, half moved elsewhere.
        const QString rom = i % 2 ? QStringLiteral("/lib/%1").arg(i) : QStringLiteral("/moved/%1").arg(i);
        // Odd positions keep their library path and even ones move, so 25000 games pair by path
        // and the other 25000 by the shared key. No library game is left over, which is why the
        // result has exactly count records.
        scanned.append(testGame(QStringLiteral("Same"), rom));
    }

    const QList<Game> result = mergeWithExisting(scanned, library, everyFileExists);
    ASSERT_EQ(result.size(), count);
    // A set drops repeats, so a size equal to count means no id was given out twice. The loop
    // after it shows that every library id was used, so no scanned game kept its own.
    QSet<QUuid> ids;
    for (const Game& g : result)
        ids.insert(g.id);
    EXPECT_EQ(ids.size(), count);
    for (const Game& g : library)
        EXPECT_TRUE(ids.contains(g.id));
    // One sample of each way of pairing: position 1 is found by its path, and position 0 by key as
    // the first library game still free.
    EXPECT_EQ(result[1].id, library[1].id);
    EXPECT_EQ(result[0].id, library[0].id);
}
