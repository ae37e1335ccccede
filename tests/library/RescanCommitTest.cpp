/*
 * Pins down how a finished rescan is combined with what the user did while it ran.
 * LibraryRescanCommit::reconcile takes three lists: the baseline the scan started from, the scan's
 * result, and the current library. A field where current differs from the baseline counts as the
 * user's edit and is expected to win, while the other fields keep the scanned value.
 * LibraryRescanCommit::committer binds the baseline and the result first and is called later with
 * the current list, so it can tell an untouched library from an edited one. Scene supplies the
 * shared starting lists, and the tests compare records through helpers such as sameFields and
 * titles.
 */
#include "library/LibraryRescanCommit.h"

#include "RuleTestGames.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The library when the scan started, and what the scan made of it: the catalogue
// renamed Zelda and filled a description; Mario was pruned; Metal Slug gained a CD variant.
struct Scene {
    Game zelda = testGame(QStringLiteral("zelda"), QStringLiteral("/roms/SNES/zelda.sfc"));
    Game mario = testGame(QStringLiteral("mario"), QStringLiteral("/roms/SNES/mario.sfc"));
    Game slug = testGame(QStringLiteral("mslug"), QStringLiteral("/roms/NeoGeoAES/mslug.zip"),
                         QStringLiteral("Neo Geo"), QStringLiteral("fbneo"));
    QList<Game> baseline;
    QList<Game> result;

    // The three games are already built by their member initialisers when this body runs.
    // Positions differ between the lists: the baseline holds zelda, mario, mslug at 0, 1, 2, while
    // the result holds zelda and mslug at 0 and 1. Tests index both lists by these positions, so
    // reordering either one breaks them.
    Scene()
    {
        // Must be set before zelda is copied into the baseline and into scannedZelda. Both copies
        // then hold "start", so a different note in a test's current list is a change made during
        // the scan.
        zelda.note = QStringLiteral("start");
        baseline = {zelda, mario, slug};
        Game scannedZelda = zelda;
        scannedZelda.titolo = QStringLiteral("The Legend of Zelda");
        scannedZelda.descrizione = QStringLiteral("From the catalogue");
        Game scannedSlug = slug;
        // The first variant repeats mslug's own ROM and the second adds the CD image. The CD path
        // appears in the result only inside this variant, which a case below uses to match an
        // added game against it.
        scannedSlug.variants = QList<GameVariant>{
            testVariant(QStringLiteral("AES"), slug.rom, slug.system),
            testVariant(QStringLiteral("CD"), QStringLiteral("/roms/NeoGeoCD/mslug.chd"),
                        QStringLiteral("Neo Geo CD"), QStringLiteral("neocd")),
        };
        result = {scannedZelda, scannedSlug};
    }
};

} // namespace

// Each row pairs a way of building the current list with the checks on the reconciled output. One
// Scene instance goes to both callbacks and to reconcile, so ids compared in a check come from the
// same records that were reconciled.
TEST(LibraryRescanCommit, ReconcileTable)
{
    struct Case {
        const char* name;
        // Builds `current` from the scene (the user's work during the scan).
        std::function<QList<Game>(const Scene&)> current;
        std::function<void(const Scene&, const QList<Game>&)> check;
    };
    const std::vector<Case> cases{
        {"empty current commits the result as it is", [](const Scene&) { return QList<Game>{}; },
         [](const Scene& s, const QList<Game>& out) {
             // The size is asserted before the loop because it indexes both lists by the same i. A
             // failed ASSERT returns from this lambda only, and the remaining rows still run.
             ASSERT_EQ(out.size(), s.result.size());
             for (qsizetype i = 0; i < out.size(); ++i)
                 EXPECT_TRUE(sameFields(out[i], s.result[i]));
         }},
        {"identical current commits the result as it is", [](const Scene& s) { return s.baseline; },
         [](const Scene& s, const QList<Game>& out) {
             ASSERT_EQ(out.size(), s.result.size());
             for (qsizetype i = 0; i < out.size(); ++i)
                 EXPECT_TRUE(sameFields(out[i], s.result[i]));
         }},
        {"an edit of only the note keeps the scanned values",
         [](const Scene& s) {
             QList<Game> current = s.baseline;
             // Only the note differs from the baseline, so the expected record is the scanned
             // Zelda with that one field replaced. Mario was not touched and stays pruned, which
             // is why two games are expected and not three.
             current[0].note = QStringLiteral("changed during the scan");
             return current;
         },
         [](const Scene& s, const QList<Game>& out) {
             ASSERT_EQ(out.size(), 2);
             Game expected = s.result[0];
             expected.note = QStringLiteral("changed during the scan");
             EXPECT_TRUE(sameFields(out[0], expected));
             EXPECT_TRUE(sameFields(out[1], s.result[1]));
         }},
        {"an edit reverted to the baseline leaves the scanned value",
         [](const Scene& s) {
             QList<Game> current = s.baseline;
             // This is the title Zelda already has in the baseline, so it is no edit and the
             // scanned title is expected to stay. The favorite flag below is a real difference, so
             // the list as a whole still counts as edited.
             current[0].titolo = QStringLiteral("zelda");
             current[0].favorite = true;
             return current;
         },
         [](const Scene&, const QList<Game>& out) {
             EXPECT_EQ(out[0].titolo, QStringLiteral("The Legend of Zelda"));
             EXPECT_EQ(out[0].favorite, true);
         }},
        {"the user's rename beats the catalogue's",
         [](const Scene& s) {
             QList<Game> current = s.baseline;
             // Both sides changed the title here, and the user's wins. The description was changed
             // by the scan alone, so the check expects it to survive beside the user's title: the
             // decision is made per field, not per record.
             current[0].titolo = QStringLiteral("Zelda III");
             return current;
         },
         [](const Scene&, const QList<Game>& out) {
             EXPECT_EQ(out[0].titolo, QStringLiteral("Zelda III"));
             EXPECT_EQ(out[0].descrizione, QStringLiteral("From the catalogue"));
         }},
        {"an addition on a variant's ROM replaces that game, id included",
         [](const Scene& s) {
             // The added game's ROM is the path of the scanned mslug's CD variant. It is expected
             // to take over position 1 as a whole: the count stays 2, the id is no longer mslug's,
             // and the variants list is gone because the added record has none.
             QList<Game> current = s.baseline;
             Game added =
                 testGame(QStringLiteral("Metal Slug CD"), QStringLiteral("/roms/NeoGeoCD/mslug.chd"),
                          QStringLiteral("Neo Geo CD"), QStringLiteral("neocd"));
             added.favorite = true;
             current.append(added);
             return current;
         },
         [](const Scene& s, const QList<Game>& out) {
             ASSERT_EQ(out.size(), 2);
             EXPECT_EQ(out[1].titolo, QStringLiteral("Metal Slug CD"));
             EXPECT_NE(out[1].id, s.slug.id);
             EXPECT_EQ(out[1].rom, QStringLiteral("/roms/NeoGeoCD/mslug.chd"));
             EXPECT_EQ(out[1].variants, std::nullopt);
             EXPECT_EQ(out[1].favorite, true);
         }},
        {"an addition with no counterpart is appended",
         [](const Scene& s) {
             QList<Game> current = s.baseline;
             // Inserting at the front moves each baseline game up by one, so a comparison by
             // position would see changes everywhere. The additions must land after the scanned
             // games, in the order current lists them: "new b", then "new a".
             current.insert(0, testGame(QStringLiteral("new b"), QStringLiteral("/roms/SNES/b.sfc")));
             current.append(testGame(QStringLiteral("new a"), QStringLiteral("/roms/SNES/a.sfc")));
             return current;
         },
         [](const Scene&, const QList<Game>& out) {
             EXPECT_EQ(titles(out), (QStringList{"The Legend of Zelda", "mslug", "new b", "new a"}));
         }},
        {"a pruned game edited during the scan comes back as the user left it",
         [](const Scene& s) {
             QList<Game> current = s.baseline;
             // Mario is in the baseline but not in the result. The edit alone brings him back,
             // with his old id, at position 2 behind the two scanned games.
             current[1].favorite = true;
             return current;
         },
         [](const Scene& s, const QList<Game>& out) {
             ASSERT_EQ(out.size(), 3);
             EXPECT_EQ(out[2].id, s.mario.id);
             EXPECT_EQ(out[2].favorite, true);
         }},
        {"a game removed during the scan stays in the result",
         [](const Scene& s) {
             // Zelda is missing from current, yet the scanned Zelda is expected unchanged: a
             // removal is not carried over. Mario is still listed but unedited, so he stays out.
             return QList<Game>{s.baseline[1], s.baseline[2]};
         },
         [](const Scene& s, const QList<Game>& out) {
             EXPECT_EQ(titles(out), (QStringList{"The Legend of Zelda", "mslug"}));
             EXPECT_TRUE(sameFields(out[0], s.result[0]));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Scene scene;
        c.check(scene, LibraryRescanCommit::reconcile(scene.baseline, scene.result, c.current(scene)));
    }
}

// With an empty result, a game survives only if it was edited or added during the scan. Zelda and
// mslug differ from the baseline and "added" is new, so current positions 0, 2 and 3 come out in
// that order, and the untouched Mario at 1 is dropped.
TEST(LibraryRescanCommit, EmptyResultKeepsOnlyTouchedGames)
{
    const Scene s;
    QList<Game> current = s.baseline;
    current[2].openCount = 1;
    current[0].note = QStringLiteral("edited");
    const Game added = testGame(QStringLiteral("added"), QStringLiteral("/roms/SNES/added.sfc"));
    current.append(added);

    const QList<Game> out = LibraryRescanCommit::reconcile(s.baseline, {}, current);
    ASSERT_EQ(out.size(), 3);
    EXPECT_TRUE(sameFields(out[0], current[0]));
    EXPECT_TRUE(sameFields(out[1], current[2]));
    EXPECT_TRUE(sameFields(out[2], added));
}

TEST(LibraryRescanCommit, ResultMatchedByRomKeepsItsOwnId)
{
    const Scene s;
    QList<Game> result = s.result;
    // The result's mslug no longer shares an id with the baseline's, so only the ROM path connects
    // them. The edit must still reach it, and the output keeps the result's new id, not the
    // library's.
    result[1].id = QUuid::createUuid();
    QList<Game> current = s.baseline;
    current[2].note = QStringLiteral("found by path");

    const QList<Game> out = LibraryRescanCommit::reconcile(s.baseline, result, current);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[1].id, result[1].id);
    EXPECT_EQ(out[1].note, QStringLiteral("found by path"));
    EXPECT_EQ(out[1].variants, result[1].variants);
}

// Every field but the id takes part: a change of that field alone during the scan
// reaches the committed record, and nothing else does.
TEST(LibraryRescanCommit, EveryFieldIsCarried)
{
    // Each lambda must set a value that differs from the baseline, or the row proves nothing.
    // Absent and empty count as different: favorite goes from unset to false, and variants from
    // unset to an empty list. The rom row changes the path itself, so the game has to be
    // recognised by its id.
    const std::vector<std::pair<const char*, std::function<void(Game&)>>> edits{
        {"titolo", [](Game& g) { g.titolo = QStringLiteral("t"); }},
        {"anno", [](Game& g) { g.anno = 1994; }},
        {"sviluppatore", [](Game& g) { g.sviluppatore = QStringLiteral("d"); }},
        {"voto", [](Game& g) { g.voto = 3; }},
        {"votoStelle", [](Game& g) { g.votoStelle = 2.5; }},
        {"famitsuScore", [](Game& g) { g.famitsuScore = 30; }},
        {"votoFamitsu", [](Game& g) { g.votoFamitsu = 31; }},
        {"descrizione", [](Game& g) { g.descrizione = QStringLiteral("x"); }},
        {"immagine", [](Game& g) { g.immagine = QStringLiteral("/c.png"); }},
        {"video", [](Game& g) { g.video = QStringLiteral("/v.mp4"); }},
        {"core", [](Game& g) { g.core = QStringLiteral("bsnes"); }},
        {"romSHA1", [](Game& g) { g.romSHA1 = QStringLiteral("ab"); }},
        {"romSHA1s", [](Game& g) { g.romSHA1s = QStringList{QStringLiteral("cd")}; }},
        {"canonicalTitle", [](Game& g) { g.canonicalTitle = QStringLiteral("c"); }},
        {"titoloOriginale", [](Game& g) { g.titoloOriginale = QStringLiteral("o"); }},
        {"dataPubblicazione", [](Game& g) { g.dataPubblicazione = QStringLiteral("1991"); }},
        {"genere", [](Game& g) { g.genere = QStringLiteral("g"); }},
        {"tema", [](Game& g) { g.tema = QStringLiteral("t"); }},
        {"origine", [](Game& g) { g.origine = QStringLiteral("o"); }},
        {"sviluppo", [](Game& g) { g.sviluppo = QStringLiteral("s"); }},
        {"pubblicazione", [](Game& g) { g.pubblicazione = QStringLiteral("p"); }},
        {"modalita", [](Game& g) { g.modalita = QStringLiteral("m"); }},
        {"completato", [](Game& g) { g.completato = true; }},
        {"lastOpened", [](Game& g) { g.lastOpened = testDate(5); }},
        {"openCount", [](Game& g) { g.openCount = 2; }},
        {"totalPlayTimeSeconds", [](Game& g) { g.totalPlayTimeSeconds = 90; }},
        {"favorite", [](Game& g) { g.favorite = false; }},
        {"userEdited", [](Game& g) { g.userEdited = true; }},
        {"source", [](Game& g) { g.source = QStringLiteral("s"); }},
        {"note", [](Game& g) { g.note = QStringLiteral("n"); }},
        {"rom", [](Game& g) { g.rom = QStringLiteral("/roms/SNES/zelda2.sfc"); }},
        {"system", [](Game& g) { g.system = QStringLiteral("Super Famicom"); }},
        {"variants", [](Game& g) { g.variants = QList<GameVariant>{}; }},
    };
    const Scene s;
    for (const auto& [name, edit] : edits) {
        QList<Game> current = s.baseline;
        edit(current[0]);
        // The same edit is applied to the baseline copy and to the scanned record. Comparing all
        // fields then catches both an edit that was lost and a neighbouring field that was wrongly
        // taken from current.
        Game expected = s.result[0];
        edit(expected);
        const QList<Game> out = LibraryRescanCommit::reconcile(s.baseline, s.result, current);
        ASSERT_EQ(out.size(), 2) << name;
        EXPECT_TRUE(sameFields(out[0], expected)) << name;
    }
}

// The rebuilt positions go with the processed list only while it is committed as it is: after an
// edit during the scan the list is made anew and all of it is judged.
TEST(LibraryRescanCommit, CommitterNamesTheRebuiltGamesOnlyForTheProcessedListAsItIs)
{
    const Scene s;
    // The last argument holds positions in s.result, here position 0, the scanned Zelda. They have
    // a meaning only for that exact list.
    const auto commit = LibraryRescanCommit::committer(s.baseline, s.result, QList<qsizetype>{0});
    const LibraryRescanCommit::Commit untouched = commit(s.baseline);
    // Equal data pointers show that the result list is handed over still sharing its storage, not
    // rebuilt as an equal copy, so the rebuilt positions still fit it.
    EXPECT_EQ(untouched.games.constData(), s.result.constData());
    EXPECT_EQ(untouched.rebuilt, QList<qsizetype>{0});

    QList<Game> edited = s.baseline;
    // Editing the pruned Mario brings him back, here at the front, where reconcile alone puts him
    // last. Position 0 is then no longer Zelda, so rebuilt must be absent instead of pointing at
    // the wrong game.
    edited[1].note = QStringLiteral("during the scan");
    const LibraryRescanCommit::Commit reconciled = commit(edited);
    EXPECT_EQ(titles(reconciled.games), (QStringList{"mario", "mslug", "The Legend of Zelda"}));
    EXPECT_FALSE(reconciled.rebuilt.has_value());
}

// A result made as an edit of the baseline commits as that edit applied to it: as it is when
// nothing was edited during the scan, else with the edits reconciled in.
TEST(LibraryRescanCommit, AResultMadeAsAnEditOfTheBaselineKeepsTheEditsMadeDuringTheScan)
{
    const Scene s;
    // Mario pruned, Zelda rebuilt after Metal Slug, which stays as it is.
    const auto commit = LibraryRescanCommit::committer(s.baseline, LibrarySplice{{0, 1}, {s.result[0]}, {1}});
    // Taking baseline positions 0 and 1 out leaves mslug, and the scanned Zelda goes in behind it
    // at position 1. That is also the position reported as rebuilt.
    const LibraryRescanCommit::Commit untouched = commit(s.baseline);
    EXPECT_EQ(titles(untouched.games), (QStringList{"mslug", "The Legend of Zelda"}));
    EXPECT_EQ(untouched.rebuilt, QList<qsizetype>{1});

    QList<Game> edited = s.baseline;
    // One edit falls on a game the splice replaces and one on a game it removes. Zelda must come
    // out with the scanned title and the user's favorite, and Mario must return with his note.
    edited[0].favorite = true;
    edited[1].note = QStringLiteral("during the scan");
    const LibraryRescanCommit::Commit reconciled = commit(edited);
    EXPECT_EQ(titles(reconciled.games), (QStringList{"mario", "mslug", "The Legend of Zelda"}));
    EXPECT_TRUE(reconciled.games[2].favorite.value_or(false));
    EXPECT_EQ(reconciled.games[0].note, QStringLiteral("during the scan"));
    EXPECT_FALSE(reconciled.rebuilt.has_value());
}
