/*
 * Checks the calculations behind the statistics and badges: duration texts, session averages,
 * calendar day counts, play modes, score badges and the ranking of games. Most tests run a table
 * of inputs and expected results through one function, and the ranking is also compared with a
 * plain stable sort. The inputs are literal values and games from GameBuilder, so no window or
 * library is needed. The one piece of process-wide state is the time zone, which the day count
 * test sets before it builds its dates.
 */
#include "ui/stats/PlayStats.h"
#include "ui/detail/GameBadges.h"
#include "ui/stats/GameStatsRanking.h"

#include "support/GameBuilder.h"
#include "support/QStringPrinter.h"
#include "support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTimeZone>

#include <algorithm>

#include <time.h>

namespace {

using GameBadges::Kind;
using GameBadges::PlayMode;
using SortMode = GameStatsRanking::SortMode;

// No zone is given, so the date is read in the zone in force for the process; call it after
// LocalZone has been set up.
QDateTime local(int year, int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// The local time zone of the test, put back afterwards.
class LocalZone {
  public:
    // The member is initialised before the body runs, so tzset() reads the new value of TZ.
    explicit LocalZone(const QByteArray& zone) : m_variable("TZ", zone) { ::tzset(); }
    ~LocalZone() { ::tzset(); }

  private:
    ScopedVariable m_variable;
};

} // namespace

TEST(PlayStats, DurationsAndAveragesReadAsClockTimes)
{
    // Both numbers are whole: a count of launches and a total in seconds. 3725 s is 1 h, 2 min and
    // 5 s; 360000 s is 100 h, as hours run on past two digits instead of turning into days.
    const struct {
        qint64 count;
        qint64 total;
        QString total_text;
        QString average_text; // empty: no average
    } cases[] = {
        {3, 3725, QStringLiteral("01:02:05"), QStringLiteral("00:20:41")},
        {1, 360000, QStringLiteral("100:00:00"), QStringLiteral("100:00:00")},
        {0, 50, QStringLiteral("00:00:50"), {}}, // no launches: nothing to divide by
        {3, 2, QStringLiteral("00:00:02"), {}},  // under a second a session
        {0, 0, QStringLiteral("00:00:00"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(PlayStats::formatDuration(c.total), c.total_text);
        // The division drops the remainder: 3725 / 3 gives 1241 s, or 20 min 41 s. With 2 s over 3
        // launches it gives 0, and the caller has to treat anything below 1 as no average, as the
        // next line does.
        const qint64 average = PlayStats::averageSession(c.count, c.total);
        EXPECT_EQ(average >= 1 ? PlayStats::formatDuration(average) : QString(), c.average_text);
    }
}

TEST(PlayStats, DaysAreWholeCalendarDaysInLocalTime)
{
    // Must come before the table, whose dates take their meaning from the zone.
    const LocalZone rome("Europe/Rome");
    const struct {
        const char* name;
        QDateTime last;
        QDateTime now;
        // Neither midnights passed nor blocks of 86400 s: 23:00 to 01:00 gives 0, noon to noon
        // over the spring change gives 1 after only 23 hours, and 24.5 hours in autumn still give
        // 0. Dates ahead count negative, with part days dropped towards zero, so 22 hours ahead is
        // 0 and not -1.
        qint64 days;
    } cases[] = {
        {"earlier today", local(2025, 5, 1, 9), local(2025, 5, 1, 23, 59), 0},
        {"late yesterday, not a day ago", local(2025, 5, 1, 23), local(2025, 5, 2, 1), 0},
        {"a day and an hour", local(2025, 5, 1, 9), local(2025, 5, 2, 10), 1},
        {"a week", local(2025, 5, 1, 9), local(2025, 5, 8, 9), 7},
        // Spring forward: a day of 23 hours counts as a whole day once its time is reached.
        {"23 hours over the spring change", local(2025, 3, 29, 12), local(2025, 3, 30, 12), 1},
        {"22 hours over the spring change", local(2025, 3, 29, 12), local(2025, 3, 30, 11), 0},
        // Fall back: 24 hours and a half are not yet a calendar day.
        {"24.5 hours over the autumn change", local(2025, 10, 25, 12), local(2025, 10, 26, 11, 30), 0},
        {"25 hours over the autumn change", local(2025, 10, 25, 12), local(2025, 10, 26, 12), 1},
        {"two days ahead", local(2025, 5, 3, 12), local(2025, 5, 1, 12), -2},
        {"22 hours ahead", local(2025, 5, 2, 10), local(2025, 5, 1, 12), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlayStats::daysSince(c.last, c.now), c.days);
        // A date stored in UTC counts in the user's local days all the same.
        EXPECT_EQ(PlayStats::daysSince(c.last.toUTC(), c.now), c.days);
    }
    // Which zone counts is the user's: 01:00 Rome on the 2nd is still the 1st in UTC.
    EXPECT_EQ(local(2025, 5, 2, 1).toUTC().date(), QDate(2025, 5, 1));
}

TEST(PlayStats, PlayTimeShowsHoursAndMinutesWithoutLeadingZeroUnits)
{
    // The caller supplies the unit texts, with %d where the number goes, so wording can vary by
    // language.
    const QString hours = QStringLiteral("%d h");
    const QString minutes = QStringLiteral("%d min");
    // Hours are left out when zero, but minutes are kept after hours: 3600 s reads "1 h 0 min".
    // Leftover seconds are dropped, so 59 s reads "0 min", and 25 hours are not carried into days.
    const struct {
        qint64 seconds;
        QString text;
    } cases[] = {
        {3900, QStringLiteral("1 h 5 min")}, {300, QStringLiteral("5 min")},
        {3600, QStringLiteral("1 h 0 min")}, {90000, QStringLiteral("25 h 0 min")},
        {59, QStringLiteral("0 min")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayStats::playTime(c.seconds, hours, minutes), c.text) << c.seconds;
    EXPECT_EQ(PlayStats::playTime(3900, QStringLiteral("%d Std."), QStringLiteral("%d Min.")),
              QStringLiteral("1 Std. 5 Min."));
}

TEST(GameBadges, PlayModesReadWholeNumbersAndWords)
{
    // Any sign of several players outweighs a sign of one, as in "Single-player, 2 players
    // versus". Numbers are judged by value, so "01" is one player and 0 is none. The twenty-digit
    // number exceeds a 64-bit integer and must still count as several.
    const struct {
        std::optional<QString> modes;
        PlayMode mode;
    } cases[] = {
        {QStringLiteral("1-2 Players"), PlayMode::severalPlayers},
        {QStringLiteral("Single player"), PlayMode::onePlayer},
        {QStringLiteral("1 to 4 players"), PlayMode::severalPlayers},
        {QStringLiteral("1 \u2013 4"), PlayMode::severalPlayers},
        {QStringLiteral("Co-op"), PlayMode::severalPlayers},
        {QStringLiteral("COOP"), PlayMode::severalPlayers},
        {QStringLiteral("co op campaign"), PlayMode::severalPlayers},
        {QStringLiteral("Multi-player"), PlayMode::severalPlayers},
        // Whole numbers: 4 and 10 players are several, not one and not none.
        {QStringLiteral("4 players"), PlayMode::severalPlayers},
        {QStringLiteral("10 players"), PlayMode::severalPlayers},
        {QStringLiteral("99999999999999999999 players"), PlayMode::severalPlayers},
        {QStringLiteral("1 player"), PlayMode::onePlayer},
        {QStringLiteral("01 player"), PlayMode::onePlayer},
        {QStringLiteral("Single-player, 2 players versus"), PlayMode::severalPlayers},
        {QStringLiteral("0 players"), PlayMode::none},
        {QStringLiteral("Versus"), PlayMode::none},
        {QString(), PlayMode::none},
        {std::nullopt, PlayMode::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GameBadges::playMode(c.modes), c.mode)
            << c.modes.value_or(QStringLiteral("(absent)")).toStdString();
}

TEST(GameBadges, BadgesComeInOrderWithTheirPictureNames)
{
    // The score is halved and the remainder dropped: 31 gives 15 and 39 gives 19. 27 and 40, just
    // outside the range that has a badge, give nothing.
    const struct {
        std::optional<qint64> score;
        std::optional<qint64> shown;
    } scores[] = {{27, std::nullopt},          {28, 14}, {30, 15}, {31, 15}, {39, 19}, {40, std::nullopt},
                  {std::nullopt, std::nullopt}};
    for (const auto& c : scores)
        EXPECT_EQ(GameBadges::pressBadgeScore(c.score), c.shown) << c.score.value_or(-1);

    // The order is completion, score, play mode. The score's picture name runs both numbers
    // together, so 28 gives "1420" beside the text "14/20".
    const Game all = GameBuilder().completato(true).famitsuScore(28).modalita(QStringLiteral("1-2 Players"));
    EXPECT_EQ(GameBadges::badgesOf(all),
              (QList<GameBadges::Badge>{{Kind::completed, QStringLiteral("Completed"), {}},
                                        {Kind::pressScore, QStringLiteral("1420"), QStringLiteral("14/20")},
                                        {Kind::severalPlayers, QStringLiteral("12players"), {}}}));
    // A game marked as not completed gets no completion badge, so the score comes first.
    const Game single =
        GameBuilder().completato(false).famitsuScore(39).modalita(QStringLiteral("Single player"));
    EXPECT_EQ(GameBadges::badgesOf(single),
              (QList<GameBadges::Badge>{{Kind::pressScore, QStringLiteral("1920"), QStringLiteral("19/20")},
                                        {Kind::onePlayer, QStringLiteral("1player"), {}}}));
    EXPECT_TRUE(GameBadges::badgesOf(GameBuilder().famitsuScore(40)).isEmpty());
}

TEST(GameStatsRanking, TheTopTenKeepLibraryOrderForTiesAndLeaveOutUnplayedGames)
{
    // Launches of 14 games: two never counted, one counted 0 times.
    const std::optional<qint64> launches[] = {5, 0, 3, 7, std::nullopt, 3, 9, 1, 3, 2, 5, 4, 1, 6};
    QList<Game> games;
    // Each title is the game's index in the list, G0 to G13, taken before the game is appended.
    // Play time is 60 s per launch and absent where the count is, so both modes have to give the
    // same order.
    for (const std::optional<qint64>& count : launches)
        games.append(GameBuilder()
                         .titolo(QStringLiteral("G%1").arg(games.size()))
                         .openCount(count)
                         .totalPlayTimeSeconds(count ? std::optional<qint64>(*count * 60) : std::nullopt));
    // Joins the titles into one string, so a failure prints both orders in full.
    const auto titles = [](const QList<Game>& ranked) {
        QStringList names;
        for (const Game& game : ranked)
            names.append(game.titolo);
        return names.join(QLatin1Char(' '));
    };
    // 12 played: 9, 7, 6, 5, 5, 4, 3, 3, 3, 2 — the two games played once are left out.
    EXPECT_EQ(titles(GameStatsRanking::rank(games, SortMode::mostPlayed)),
              QStringLiteral("G6 G3 G13 G0 G10 G11 G2 G5 G8 G9"));
    // The same order by time: G6 leads with 540 s, and G0 comes before G10 at 300 s each.
    EXPECT_EQ(titles(GameStatsRanking::rank(games, SortMode::mostTime)),
              QStringLiteral("G6 G3 G13 G0 G10 G11 G2 G5 G8 G9"));
    // The third argument lowers the limit; without it the list stops at ten.
    EXPECT_EQ(titles(GameStatsRanking::rank(games, SortMode::mostPlayed, 3)), QStringLiteral("G6 G3 G13"));
    EXPECT_TRUE(GameStatsRanking::rank({}, SortMode::mostPlayed).isEmpty());

    // Against a stable sort of the whole list, on many ties.
    QRandomGenerator random(7);
    QList<Game> many;
    // Launches run from 0 to 29 and seconds from 0 to 3, so among 2000 games many share the top
    // value and library order decides the places.
    for (int i = 0; i < 2000; ++i)
        many.append(
            GameBuilder().openCount(random.bounded(0, 30)).totalPlayTimeSeconds(random.bounded(0, 4)));
    for (const SortMode mode : {SortMode::mostPlayed, SortMode::mostTime}) {
        // The reference result: keep the games with a value above zero, then sort downwards with a
        // stable sort, which leaves equal games in library order.
        QList<Game> sorted;
        std::copy_if(many.begin(), many.end(), std::back_inserter(sorted),
                     [mode](const Game& game) { return GameStatsRanking::valueOf(game, mode) > 0; });
        std::stable_sort(sorted.begin(), sorted.end(), [mode](const Game& a, const Game& b) {
            return GameStatsRanking::valueOf(a, mode) > GameStatsRanking::valueOf(b, mode);
        });
        const QList<Game> ranked = GameStatsRanking::rank(many, mode);
        // Stops the test if the size is wrong, since the loop below indexes ten entries.
        ASSERT_EQ(ranked.size(), 10);
        // Ids are compared and not values, because a wrong order among ties would have the same
        // values.
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(ranked[i].id, sorted[i].id) << i;
    }
}
