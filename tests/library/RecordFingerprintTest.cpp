/*
 * Checks that the fingerprint of a game record changes with each change listed here and stays
 * equal for equal records. A game with its optional fields filled is the base; each case alters
 * one copy of it and compares the prints through printOf. A second test takes a long list and
 * checks that the prints come back in the order of the games, each the same as when its game is
 * printed alone.
 */
#include "library/RecordFingerprint.h"
#include "RuleTestGames.h"
#include "support/GameBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A game with every field set, so that each can change or go.
Game fullGame()
{
    return GameBuilder(testGame(QStringLiteral("Metal Slug"), QStringLiteral("/r/Neo Geo/mslug.zip"),
                                QStringLiteral("Neo Geo"), QStringLiteral("fbneo")))
        .votoStelle(4.5)
        .famitsuScore(31)
        .votoFamitsu(8)
        .descrizione(QStringLiteral("Run and gun"))
        .immagine(QStringLiteral("/r/covers/mslug.png"))
        .video(QStringLiteral("/r/videos/mslug.mp4"))
        .romSHA1(QStringLiteral("aa"))
        .romSHA1s(QStringList{QStringLiteral("ab"), QStringLiteral("c")})
        .canonicalTitle(QStringLiteral("metal slug"))
        .variants(QList<GameVariant>{testVariant(QStringLiteral("CD"), QStringLiteral("/r/cd/mslug.chd"),
                                                 QStringLiteral("Neo Geo CD"))})
        .titoloOriginale(QStringLiteral("メタルスラッグ"))
        .dataPubblicazione(QStringLiteral("1996-04-19"))
        .genere(QStringLiteral("Action"))
        .tema(QStringLiteral("War"))
        .origine(QStringLiteral("Japan"))
        .sviluppo(QStringLiteral("Nazca"))
        .pubblicazione(QStringLiteral("SNK"))
        .modalita(QStringLiteral("2 players"))
        .completato(false)
        .lastOpened(testDate(1700000000))
        .openCount(3)
        .totalPlayTimeSeconds(600)
        .favorite(true)
        .userEdited(false)
        .source(QStringLiteral("catalogue"))
        .note(QStringLiteral("hard"));
}

// Prints one game through the list function, which is the only entry point used here. value()
// throws if no prints come back, so a failure ends the test and cannot pass as a print.
RecordFingerprint printOf(const Game& game)
{
    return fingerprints({game}).value().front();
}

} // namespace

TEST(RecordFingerprintTest, EveryStoredChangeChangesThePrint)
{
    const Game base = fullGame();
    // Each change must give a value that differs from the one in fullGame, or the case would fail
    // for no reason. Resetting "userEdited", which is false in the base, checks that "false" and
    // "not set" give different prints; the two label cases take the variant's label away and make
    // it empty.
    const struct {
        const char* name;
        std::function<void(Game&)> change;
    } cases[] = {
        {"id", [](Game& g) { g.id = QUuid::createUuid(); }},
        {"titolo", [](Game& g) { g.titolo += u'!'; }},
        {"anno", [](Game& g) { g.anno = 1997; }},
        {"sviluppatore", [](Game& g) { g.sviluppatore = QStringLiteral("SNK"); }},
        {"voto", [](Game& g) { g.voto = 8; }},
        {"votoStelle", [](Game& g) { g.votoStelle = 4.0; }},
        {"votoStelle gone", [](Game& g) { g.votoStelle.reset(); }},
        {"famitsuScore", [](Game& g) { g.famitsuScore = 32; }},
        {"votoFamitsu", [](Game& g) { g.votoFamitsu.reset(); }},
        {"descrizione", [](Game& g) { g.descrizione = QString(); }},
        {"immagine", [](Game& g) { g.immagine.reset(); }},
        {"video", [](Game& g) { g.video = QStringLiteral("/r/videos/other.mp4"); }},
        {"rom", [](Game& g) { g.rom = QStringLiteral("/r/Neo Geo/mslug2.zip"); }},
        {"core", [](Game& g) { g.core = QStringLiteral("mame"); }},
        {"system", [](Game& g) { g.system = QStringLiteral("Arcade"); }},
        {"romSHA1", [](Game& g) { g.romSHA1 = QStringLiteral("ab"); }},
        {"romSHA1s split elsewhere",
         [](Game& g) {
             // Both lists join to "abc": "ab" + "c" before, "a" + "bc" now. The prints differ only
             // if the borders between the items count too.
             g.romSHA1s = QStringList{QStringLiteral("a"), QStringLiteral("bc")};
         }},
        {"romSHA1s gone", [](Game& g) { g.romSHA1s.reset(); }},
        {"canonicalTitle", [](Game& g) { g.canonicalTitle = QStringLiteral("metal slug 1"); }},
        {"variant id", [](Game& g) { (*g.variants)[0].id = QUuid::createUuid(); }},
        {"variant label gone", [](Game& g) { (*g.variants)[0].label.reset(); }},
        {"variant label empty", [](Game& g) { (*g.variants)[0].label = QString(); }},
        {"variant rom", [](Game& g) { (*g.variants)[0].rom += u'x'; }},
        {"variant core", [](Game& g) { (*g.variants)[0].core = QStringLiteral("neocd"); }},
        {"variant system", [](Game& g) { (*g.variants)[0].system = QStringLiteral("Neo Geo"); }},
        {"variants empty", [](Game& g) { g.variants->clear(); }},
        {"variants gone", [](Game& g) { g.variants.reset(); }},
        {"titoloOriginale", [](Game& g) { g.titoloOriginale.reset(); }},
        {"dataPubblicazione", [](Game& g) { g.dataPubblicazione = QStringLiteral("1996-04-20"); }},
        {"genere", [](Game& g) { g.genere = QStringLiteral("Shooter"); }},
        {"tema", [](Game& g) { g.tema.reset(); }},
        {"origine", [](Game& g) { g.origine = QStringLiteral("USA"); }},
        {"sviluppo", [](Game& g) { g.sviluppo.reset(); }},
        {"pubblicazione", [](Game& g) { g.pubblicazione = QStringLiteral("Nazca"); }},
        {"modalita", [](Game& g) { g.modalita.reset(); }},
        {"completato", [](Game& g) { g.completato = true; }},
        {"lastOpened", [](Game& g) { g.lastOpened = testDate(1700000001); }},
        {"lastOpened gone", [](Game& g) { g.lastOpened.reset(); }},
        {"openCount", [](Game& g) { g.openCount = 4; }},
        {"totalPlayTimeSeconds", [](Game& g) { g.totalPlayTimeSeconds = 601; }},
        {"favorite", [](Game& g) { g.favorite = false; }},
        {"userEdited", [](Game& g) { g.userEdited.reset(); }},
        {"source", [](Game& g) { g.source = QStringLiteral("user"); }},
        {"note", [](Game& g) { g.note.reset(); }},
        {"text moved to the next field",
         [](Game& g) {
             // The "n" moves from the end of the description to the start of the cover path. Run
             // together, the two fields read "Run and gun/r/covers/mslug.png" before and after, so
             // the print must also mark where a field ends.
             g.descrizione = QStringLiteral("Run and gu");
             g.immagine = QStringLiteral("n/r/covers/mslug.png");
         }},
    };
    const RecordFingerprint original = printOf(base);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy each time, so changes do not add up and a failure points to a single field.
        Game changed = base;
        c.change(changed);
        EXPECT_FALSE(printOf(changed) == original);
    }

    // The same record, and the same instant told in another zone, give the same print.
    Game same = base;
    // The clock reading moves to an offset of one hour from UTC, but the moment is the same; a
    // print made from the date's local text would differ.
    same.lastOpened = base.lastOpened->toOffsetFromUtc(3600);
    EXPECT_EQ(printOf(same), original);
}

TEST(RecordFingerprintTest, PrintsOfALargeListFollowItsOrder)
{
    QList<Game> games;
    for (int n = 0; n < 5000; ++n)
        games.append(testGame(QStringLiteral("Game %1").arg(n), QStringLiteral("/r/%1.zip").arg(n)));
    const auto prints = fingerprints(games);
    // Stops here if there are no prints, as the lines below dereference the result.
    ASSERT_TRUE(prints);
    ASSERT_EQ(prints->size(), std::size_t(games.size()));
    // Samples both ends of the list and the two neighbours at 2047 and 2048, where a shift by one
    // place would show.
    for (const qsizetype at : {qsizetype(0), qsizetype(2047), qsizetype(2048), qsizetype(4999)}) {
        SCOPED_TRACE(at);
        // Compared with the print of the game on its own, so neither its position nor its
        // neighbours may influence it.
        EXPECT_EQ((*prints)[std::size_t(at)], printOf(games[at]));
    }
    // An empty list is a success with no prints, not a missing result.
    EXPECT_TRUE(fingerprints({})->empty());
}
