/*
 * These tests check which fields of a game a metadata update may fill. Each case adjusts a freshly
 * scanned game and a complete set of found values, applies the update, and compares the result
 * with a copy of the game carrying the expected changes. The comparison covers the game's whole
 * JSON form, so a field changed by mistake fails as surely as one left unfilled.
 */
#include "scraper/ApplyInfoUpdate.h"
#include "support/GameBuilder.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <climits>
#include <functional>
#include <vector>

namespace {

// A game as the scanner makes it: no metadata, the system's maker as developer, the year 1990.
Game scanned()
{
    // Two of these values look real but count as unset: "Sega" is the placeholder developer for
    // Megadrive, and the year 1990 gives way to a found year. A year such as 1987 is kept.
    return GameBuilder()
        .titolo(QStringLiteral("Sonic"))
        .rom(QStringLiteral("/roms/Megadrive/Sonic.md"))
        .system(QStringLiteral("Megadrive"))
        .sviluppatore(QStringLiteral("Sega"))
        .anno(1990);
}

GameInfoUpdate found()
{
    // Every value differs from what the scanned game holds, so a field that was wrongly skipped
    // shows up.
    GameInfoUpdate info;
    info.title = QStringLiteral("Sonic the Hedgehog");
    info.description = QStringLiteral("A blue hedgehog.");
    info.developer = QStringLiteral("Sonic Team");
    info.publisher = QStringLiteral("Sega Enterprises");
    info.genre = QStringLiteral("Platform");
    info.releaseDate = QStringLiteral("1991-06-23");
    info.players = QStringLiteral("1");
    info.year = 1991;
    info.origin = QStringLiteral("Japan");
    info.pressScore = 17;
    info.pressScoreSource = QStringLiteral("Famitsu");
    return info;
}

// Comparing text lets a failure print both games in full. A field that toJson leaves out would not
// be compared.
std::string text(const Game& game)
{
    return QJsonDocument(game.toJson()).toJson().toStdString();
}

} // namespace

TEST(ApplyInfoUpdate, FillsOnlyEmptyFields)
{
    struct Case {
        const char* name;
        std::function<void(Game&)> before;
        std::function<void(GameInfoUpdate&)> info;
        std::function<void(Game&)> expectedChange; // applied to the game as it was before
    };
    const auto fillAll = [](Game& g) {
        // The found title goes to the original title, and titolo keeps the scanned name.
        g.titoloOriginale = QStringLiteral("Sonic the Hedgehog");
        g.descrizione = QStringLiteral("A blue hedgehog.");
        g.sviluppatore = QStringLiteral("Sonic Team");
        g.pubblicazione = QStringLiteral("Sega Enterprises");
        g.genere = QStringLiteral("Platform");
        g.dataPubblicazione = QStringLiteral("1991-06-23");
        g.modalita = QStringLiteral("1");
        g.anno = 1991;
        g.origine = QStringLiteral("Japan");
        // The press score is doubled: 17 becomes 34.
        g.famitsuScore = 34;
    };
    // Generic, because the same lambda has to serve as a change to a Game and as a change to a
    // GameInfoUpdate.
    const auto nothing = [](auto&) {};
    const std::vector<Case> cases{
        {"a scanned game takes everything", nothing, nothing, fillAll},
        {"nothing found changes nothing", nothing, [](GameInfoUpdate& i) { i = GameInfoUpdate{}; }, nothing},
        {"held values stay",
         [](Game& g) {
             g.titoloOriginale = QStringLiteral("Mine");
             g.descrizione = QStringLiteral("Mine");
             g.sviluppatore = QStringLiteral("Mine");
             g.pubblicazione = QStringLiteral("Mine");
             g.genere = QStringLiteral("Mine");
             g.dataPubblicazione = QStringLiteral("Mine");
             g.modalita = QStringLiteral("Mine");
             g.anno = 1987;
             g.origine = QStringLiteral("Mine");
             g.famitsuScore = 12;
         },
         nothing, nothing},
        {"year 0 is no year", [](Game& g) { g.anno = 0; }, nothing, fillAll},
        {"an empty description is filled, other empty strings are values",
         [](Game& g) {
             g.descrizione = QString();
             g.genere = QString();
             g.titoloOriginale = QString();
             g.pubblicazione = QString();
             g.origine = QString();
         },
         nothing,
         [&](Game& g) {
             // Fill first, then put back what must survive. In the opposite order fillAll would
             // overwrite the kept values.
             fillAll(g);
             g.genere = QString();
             g.titoloOriginale = QString();
             g.pubblicazione = QString();
             g.origine = QString();
         }},
        {"an empty developer is a placeholder", [](Game& g) { g.sviluppatore = QString(); }, nothing,
         fillAll},
        {"unknown in any case, trimmed, is a placeholder",
         [](Game& g) { g.sviluppatore = QStringLiteral(" uNKNOWN "); }, nothing, fillAll},
        {"so is various", [](Game& g) { g.sviluppatore = QStringLiteral("VARIOUS"); }, nothing, fillAll},
        {"another system's maker is a real developer",
         [](Game& g) { g.sviluppatore = QStringLiteral("Nintendo"); }, nothing,
         [&](Game& g) {
             fillAll(g);
             g.sviluppatore = QStringLiteral("Nintendo");
         }},
        {"score 25 is capped", nothing, [](GameInfoUpdate& i) { i.pressScore = 25; },
         [&](Game& g) {
             fillAll(g);
             // 25 doubled would be 50, and the result stops at 40.
             g.famitsuScore = 40;
         }},
        {"a negative score gives 0", nothing, [](GameInfoUpdate& i) { i.pressScore = -3; },
         [&](Game& g) {
             fillAll(g);
             g.famitsuScore = 0;
         }},
        {"a score too large to double gives 40", nothing, [](GameInfoUpdate& i) { i.pressScore = INT_MAX; },
         [&](Game& g) {
             fillAll(g);
             // INT_MAX can't be doubled in an int without overflow, so the limit has to be applied
             // before the doubling.
             g.famitsuScore = 40;
         }},
        {"a held score stays", [](Game& g) { g.famitsuScore = 0; }, nothing,
         [&](Game& g) {
             fillAll(g);
             // A held score of 0 is a real score and stays, unlike a year of 0, which gets filled.
             g.famitsuScore = 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game game = scanned();
        c.before(game);
        // Copied after the case's own setup and before the update, so the expectation starts from
        // exactly the state that applyInfoUpdate receives.
        Game expected = game;
        c.expectedChange(expected);
        GameInfoUpdate info = found();
        c.info(info);
        applyInfoUpdate(game, info);
        EXPECT_EQ(text(game), text(expected));
    }
}
