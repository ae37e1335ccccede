#include "SyncTestSupport.h"
#include "support/GameBuilder.h"
#include "sync/FavoriteStamps.h"
#include "sync/FavoritesSyncLogic.h"
#include "sync/StatsSyncLogic.h"

#include <gtest/gtest.h>

namespace {

const QString me = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
const QString other = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");

Game game(const QString& title, std::optional<qint64> opens = std::nullopt,
          std::optional<qint64> seconds = std::nullopt, std::optional<QDateTime> last = std::nullopt,
          std::optional<bool> favorite = std::nullopt)
{
    return GameBuilder()
        .system(QStringLiteral("SNES"))
        .titolo(title)
        .openCount(opens)
        .totalPlayTimeSeconds(seconds)
        .lastOpened(last)
        .favorite(favorite);
}

QString key(const QString& title)
{
    return game(title).statsSyncKey();
}

} // namespace

TEST(StatsSyncLogic, ViewTotalsWinForGamesItHas)
{
    StatsStore view;
    GameCounters& zelda = view.games[key("Zelda")];
    zelda.openCounts = {{me, 3}, {other, 2}};
    zelda.playSeconds = {{me, 100}, {other, 50}};
    zelda.lastOpened = {{me, utc("2025-03-01T10:00:00Z")}, {other, utc("2025-03-02T10:00:00Z")}};
    view.games[key("Metroid")]; // an entry with empty maps
    view.games[key("Cleared")];
    view.clears[key("Cleared")].at = utc("2025-03-05T00:00:00Z");

    const QList<Game> games{
        game("Zelda", 9, 999, utc("2025-04-01T00:00:00Z")),  game("ZELDA!"),
        game("Metroid", 4, 40, utc("2025-01-01T00:00:00Z")), game("Contra", 7, 70),
        game("Cleared", 3, 30, utc("2025-03-04T00:00:00Z")),
    };
    const QList<Game> result = StatsSyncLogic::apply(games, view);
    ASSERT_EQ(result.size(), 5);
    for (int i : {0, 1}) {
        EXPECT_EQ(result[i].id, games[i].id);
        EXPECT_EQ(result[i].openCount, 5);
        EXPECT_EQ(result[i].totalPlayTimeSeconds, 150);
        EXPECT_EQ(result[i].lastOpened, utc("2025-03-02T10:00:00Z"));
    }
    EXPECT_EQ(result[2].openCount, 0);
    EXPECT_EQ(result[2].totalPlayTimeSeconds, 0);
    EXPECT_EQ(result[2].lastOpened, utc("2025-01-01T00:00:00Z")); // no time in the view: kept
    EXPECT_EQ(result[3].openCount, 7);                            // no entry: unchanged
    EXPECT_EQ(result[3].totalPlayTimeSeconds, 70);
    EXPECT_EQ(result[4].openCount, 0); // cleared: no counts and no time
    EXPECT_FALSE(result[4].lastOpened);
    EXPECT_TRUE(StatsSyncLogic::apply({}, view).isEmpty());
}

TEST(StatsSyncLogic, SeedsCarryOnlyThisDevicesHistory)
{
    StatsStore view;
    view.games[key("Zelda")].openCounts = {{other, 3}, {me, 100}};
    view.games[key("Zelda")].playSeconds = {{other, 60}};
    view.games[key("Metroid")].openCounts = {{other, 9}};
    const QList<Game> games{
        game("Zelda", 10, 100, utc("2025-03-01T10:00:00Z")),
        game("Metroid", 5, 0),
        game("Never", std::nullopt, 0),
        game("Seconds only", std::nullopt, 30),
        game("Twin", 1, 1),
        game("twin", 4, 8, utc("2025-03-03T00:00:00Z")),
    };
    using S = StatsSyncLogic::Seeding;
    struct Case {
        const char* name;
        S seeding;
        QMap<QString, qint64> opens; // per key, under this device
        QMap<QString, qint64> seconds;
    };
    const std::vector<Case> cases{
        {"own data on disk: nothing", S::none, {}, {}},
        {"first reconcile: the library's own counters",
         S::localHistory,
         {{key("Zelda"), 10}, {key("Metroid"), 5}, {key("Seconds only"), 0}, {key("Twin"), 4}},
         {{key("Zelda"), 100}, {key("Metroid"), 0}, {key("Seconds only"), 30}, {key("Twin"), 8}}},
        {"own data lost: what the library shows beyond the other devices",
         S::lostOwnData,
         {{key("Zelda"), 7}, {key("Seconds only"), 0}, {key("Twin"), 4}},
         {{key("Zelda"), 40}, {key("Seconds only"), 30}, {key("Twin"), 8}}},
    };
    for (const Case& c : cases) {
        const auto seed = StatsSyncLogic::seed(games, view, me, c.seeding);
        EXPECT_EQ(seed.keys(), c.opens.keys()) << c.name;
        for (auto it = seed.constBegin(); it != seed.constEnd(); ++it) {
            EXPECT_EQ(it->openCounts, (QMap<QString, qint64>{{me, c.opens.value(it.key())}})) << c.name;
            EXPECT_EQ(it->playSeconds, (QMap<QString, qint64>{{me, c.seconds.value(it.key())}})) << c.name;
        }
        if (seed.contains(key("Twin"))) { // the later game with the key wins, with its time
            EXPECT_EQ(seed.value(key("Twin")).lastOpened.value(me), utc("2025-03-03T00:00:00Z"));
        }
        if (seed.contains(key("Seconds only"))) {
            EXPECT_TRUE(seed.value(key("Seconds only")).lastOpened.isEmpty());
        }
    }
    EXPECT_TRUE(StatsSyncLogic::seed({}, view, me, S::localHistory).isEmpty());
}

TEST(StatsSyncLogic, AClaimIsSettledAgainstWhatTheOthersHold)
{
    struct Case {
        const char* name;
        qint64 claimed; // the library's count when the claim was made
        qint64 others;  // the other devices' total once seen
        qint64 since;   // this device's launches after the claim
        qint64 onTop;   // shown while no other device is seen
        qint64 settled; // the seed under this device, 0 for none
    };
    const std::vector<Case> cases{
        {"all of it the others'", 10, 10, 0, 10, 0},
        {"part of it the others'", 10, 4, 0, 10, 6},
        {"launches since the claim count on", 10, 4, 2, 12, 8},
        {"the others hold more than claimed", 10, 12, 1, 11, 0},
        {"none of it the others'", 10, 0, 1, 11, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMap<QString, GameCounters> claim;
        claim[key("Zelda")].openCounts = {{me, c.claimed}};
        claim[key("Zelda")].playSeconds = {{me, 10 * c.claimed}};
        claim[key("Zelda")].lastOpened = {{me, utc("2025-03-01T10:00:00Z")}};
        StatsStore own;
        if (c.since > 0) {
            own.games[key("Zelda")].openCounts = {{me, c.since}};
            own.games[key("Zelda")].lastOpened = {{me, utc("2025-03-02T10:00:00Z")}};
        }
        StatsStore view;
        view.games[key("Zelda")].openCounts = {{me, c.since}, {other, c.others}};
        view.games[key("Zelda")].playSeconds = {{other, 10 * c.others}};

        const StatsStore onTop = StatsSyncLogic::ownWithClaim(own, claim, me);
        EXPECT_EQ(onTop.games.value(key("Zelda")).openCounts.value(me), c.onTop);
        EXPECT_EQ(onTop.games.value(key("Zelda")).playSeconds.value(me), 10 * c.claimed);
        EXPECT_EQ(onTop.games.value(key("Zelda")).latestOpened(),
                  c.since > 0 ? utc("2025-03-02T10:00:00Z") : utc("2025-03-01T10:00:00Z"));

        const auto seed = StatsSyncLogic::settleClaim(claim, own, view, me);
        EXPECT_EQ(seed.value(key("Zelda")).openCounts.value(me), c.settled);
        EXPECT_EQ(seed.contains(key("Zelda")), c.settled > 0);
        if (c.settled > 0)
            EXPECT_EQ(seed.value(key("Zelda")).playSeconds.value(me), 10 * (c.claimed - c.others));
    }
}

TEST(StatsSyncLogic, OwnCountersOfOlderBuildsFilesAreThisDevicesOnly)
{
    StatsStore root;
    root.games[key("Zelda")].openCounts = {{me, 4}, {other, 6}};
    root.games[key("Zelda")].lastOpened = {{me, utc("2025-03-01T10:00:00Z")}};
    root.games[key("Metroid")].openCounts = {{other, 2}};
    StatsStore conflictCopy;
    conflictCopy.games[key("Zelda")].openCounts = {{me, 7}};
    conflictCopy.games[key("Zelda")].playSeconds = {{me, 90}};

    const auto own = StatsSyncLogic::ownCounters({root, conflictCopy}, me);
    ASSERT_EQ(own.keys(), QStringList{key("Zelda")});
    EXPECT_EQ(own.value(key("Zelda")).openCounts, (QMap<QString, qint64>{{me, 7}}));
    EXPECT_EQ(own.value(key("Zelda")).playSeconds, (QMap<QString, qint64>{{me, 90}}));
    EXPECT_EQ(own.value(key("Zelda")).lastOpened.value(me), utc("2025-03-01T10:00:00Z"));
    EXPECT_TRUE(StatsSyncLogic::ownCounters({root}, QStringLiteral("CCCCCCCC-0000-0000-0000-000000000003"))
                    .isEmpty());
}

TEST(FavoritesSyncLogic, Situations)
{
    const FavoritesStore store{{key("Store only"), key("Both")}};
    const QList<Game> games{
        game("Local only", {}, {}, {}, true),
        game("Store only", {}, {}, {}, false),
        game("Both", {}, {}, {}, true),
        game("Neither"), // no flag at all
        game("LOCAL-ONLY"),
    };
    struct Case {
        const char* name;
        SyncFileStateKind state;
        bool bootstrapped;
        QList<bool> flags;
        QSet<QString> contribute;
    };
    using K = SyncFileStateKind;
    const std::vector<Case> cases{
        {"valid, bootstrapped: the store decides", K::valid, true, {false, true, true, false, false}, {}},
        {"valid, first time: local favorites join",
         K::valid,
         false,
         {true, true, true, false, true},
         {key("Local only")}},
        {"missing, bootstrapped", K::missing, true, {true, true, true, false, true}, {key("Local only")}},
        {"corrupted, bootstrapped", K::corrupted, true, {true, true, true, false, true}, {key("Local only")}},
    };
    for (const Case& c : cases) {
        const auto result = FavoritesSyncLogic::reconcile(games, store, c.state, c.bootstrapped);
        QList<bool> flags;
        for (const Game& g : result.games) {
            ASSERT_TRUE(g.favorite.has_value()) << c.name;
            flags.append(*g.favorite);
        }
        EXPECT_EQ(flags, c.flags) << c.name;
        EXPECT_EQ(result.contribute, c.contribute) << c.name;
    }
    const auto none = FavoritesSyncLogic::reconcile({}, store, K::valid, false);
    EXPECT_TRUE(none.games.isEmpty());
    EXPECT_TRUE(none.contribute.isEmpty());
}

TEST(FavoriteStamps, AToggleComesAfterEveryMarkSeen)
{
    struct Case {
        const char* name;
        QList<std::pair<QString, QDateTime>> seen;
        const char* now;
        std::vector<const char*> stamps; // toggles of Zelda, one after another at `now`
    };
    const QDateTime base = utc("2025-03-10T12:00:00Z");
    const std::vector<Case> cases{
        {"nothing seen: the clock", {}, "2025-03-10T12:00:00.700Z", {"2025-03-10T12:00:00Z"}},
        {"seen earlier: the clock", {{key("Zelda"), base}}, "2025-03-10T12:01:00Z", {"2025-03-10T12:01:00Z"}},
        {"seen at the same second", {{key("Zelda"), base}}, "2025-03-10T12:00:00Z", {"2025-03-10T12:00:01Z"}},
        {"seen from a clock ahead",
         {{key("Zelda"), base.addSecs(300)}, {key("Zelda"), base.addSecs(100)}},
         "2025-03-10T12:00:02Z",
         {"2025-03-10T12:05:01Z"}},
        {"another game's mark does not count",
         {{key("Metroid"), base.addSecs(300)}},
         "2025-03-10T12:00:02Z",
         {"2025-03-10T12:00:02Z"}},
        {"toggles in one second stay in order",
         {},
         "2025-03-10T12:00:00.300Z",
         {"2025-03-10T12:00:00Z", "2025-03-10T12:00:01Z", "2025-03-10T12:00:02Z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FavoriteStamps stamps;
        for (const auto& [k, at] : c.seen)
            stamps.see(QMap<QString, FavoriteMark>{{k, FavoriteMark{at, true}}});
        const QDateTime now = QDateTime::fromString(QLatin1String(c.now), Qt::ISODateWithMs);
        for (const char* expected : c.stamps)
            EXPECT_EQ(stamps.next(key("Zelda"), now), utc(expected));
    }
}
