#include "library/LibraryStatsReset.h"
#include "RuleTestGames.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Stats {
    std::optional<qint64> opens;
    std::optional<qint64> seconds;
    std::optional<QDateTime> last;
};

Game withStats(const Game& game, const Stats& stats)
{
    Game g = game;
    g.openCount = stats.opens;
    g.totalPlayTimeSeconds = stats.seconds;
    g.lastOpened = stats.last;
    return g;
}

} // namespace

// A chosen game is reset from the list as it is when the reset is installed: what was recorded
// for it since it was chosen stays, other games and other fields stay as they are. The game
// reset alone says whether it changed.
TEST(LibraryStatsResetTest, ChosenGamesKeepOnlyWhatWasRecordedSinceTheyWereChosen)
{
    const Game base = testGame(QStringLiteral("Zelda"), QStringLiteral("/r/SNES/z.sfc"));
    struct Case {
        const char* name;
        Stats chosen;
        Stats current;
        Stats expected;
    };
    const QList<Case> cases{
        {"unchanged", {3, 500, testDate(100)}, {3, 500, testDate(100)}, {0, 0, std::nullopt}},
        {"never counted", {}, {}, {0, 0, std::nullopt}},
        {"launched since", {3, 500, testDate(100)}, {4, 500, testDate(200)}, {1, 0, testDate(200)}},
        // The shared statistics counted the launch after the clear took the chosen ones: its
        // count is taken whole, never to no launches beside a last-played date.
        {"launched since, counted after the clear",
         {3, 500, testDate(100)},
         {1, 500, testDate(200)},
         {1, 0, testDate(200)}},
        {"launched twice since, counted after the clear",
         {3, 500, testDate(100)},
         {2, 500, testDate(200)},
         {2, 0, testDate(200)}},
        {"played since", {3, 500, testDate(100)}, {3, 560, testDate(100)}, {0, 60, std::nullopt}},
        {"lowered since by another device's clear",
         {3, 500, testDate(100)},
         {1, 20, std::nullopt},
         {0, 0, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game current = withStats(base, c.current);
        current.note = QStringLiteral("edited meanwhile");
        const Game other =
            withStats(testGame(QStringLiteral("Mario"), QStringLiteral("/r/SNES/m.sfc")), {2, 30, {}});
        const QList<Game> result = LibraryStatsReset::applied(
            {other, current}, {LibraryStatsReset::Chosen::of(withStats(base, c.chosen))});
        ASSERT_EQ(result.size(), 2);
        EXPECT_TRUE(sameFields(result[0], other));
        EXPECT_EQ(result[1].openCount, c.expected.opens);
        EXPECT_EQ(result[1].totalPlayTimeSeconds, c.expected.seconds);
        EXPECT_EQ(result[1].lastOpened, c.expected.last);
        EXPECT_EQ(result[1].note, QStringLiteral("edited meanwhile"));
        Game alone = withStats(base, c.current);
        const bool changed =
            LibraryStatsReset::reset(alone, LibraryStatsReset::Chosen::of(withStats(base, c.chosen)));
        EXPECT_TRUE(sameFields(alone, withStats(base, c.expected)));
        EXPECT_EQ(changed, !sameFields(alone, withStats(base, c.current)));
    }
}

// The chosen record keeps what the shared key is made of, so the key is the game's own.
TEST(LibraryStatsResetTest, AChosenGameKeepsItsSharedKey)
{
    Game game = testGame(QStringLiteral("Zelda"), QStringLiteral("/r/SNES/z.sfc"));
    game.canonicalTitle = QStringLiteral("The Legend of Zelda");
    const Game untitled = testGame(QString(), QStringLiteral("/r/NES/Métroid.nes"));
    for (const Game& g : {game, untitled}) {
        const LibraryStatsReset::Chosen chosen = LibraryStatsReset::Chosen::of(g);
        EXPECT_EQ(chosen.keyed().statsSyncKey(), g.statsSyncKey());
    }
}
