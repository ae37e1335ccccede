#include "scanning/ScannedGames.h"
#include "support/GameBuilder.h"

#include <gtest/gtest.h>

namespace {

Game named(const QString& title)
{
    return GameBuilder().titolo(title).rom(QStringLiteral("/roms/SNES/") + title + QStringLiteral(".sfc"));
}

QStringList titles(const ScannedGames& games)
{
    QStringList out;
    for (const Game& game : games)
        out.append(game.titolo);
    return out;
}

} // namespace

// Known games are the library's own records; made ones are held by the result and its copies.
// Taking a game must never empty it for another holder.
TEST(ScannedGames, TakingLeavesOtherHoldersTheirGames)
{
    const QList<Game> library{named("Known")};
    ScannedGames games;
    games.appendMade(named("Made"));
    games.appendKnown(library[0]);
    games.appendMade(named("Other"));
    games.reorder({2, 0, 1});
    EXPECT_EQ(titles(games), (QStringList{"Other", "Made", "Known"}));
    EXPECT_EQ(&games[2], &library[0]);

    const ScannedGames copy = games;
    EXPECT_EQ(games.take(0).titolo, QStringLiteral("Other"));
    EXPECT_EQ(games.take(2).titolo, QStringLiteral("Known"));
    EXPECT_EQ(titles(copy), (QStringList{"Other", "Made", "Known"}));
    EXPECT_EQ(library[0].titolo, QStringLiteral("Known"));

    ScannedGames alone(QList<Game>{named("Solo")});
    EXPECT_EQ(alone.take(0).titolo, QStringLiteral("Solo"));
    EXPECT_EQ(alone.toList().size(), 1);
}
