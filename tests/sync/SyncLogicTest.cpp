#include "SyncTestSupport.h"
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
    Game g;
    g.id = QUuid::createUuid();
    g.system = QStringLiteral("SNES");
    g.titolo = title;
    g.openCount = opens;
    g.totalPlayTimeSeconds = seconds;
    g.lastOpened = last;
    g.favorite = favorite;
    return g;
}

QString key(const QString& title)
{
    return game(title).statsSyncKey();
}

} // namespace

TEST(StatsSyncLogic, ValidStoreWinsForGamesItHas)
{
    StatsStore store;
    GameCounters& zelda = store.games[key("Zelda")];
    zelda.openCounts = {{me, 3}, {other, 2}};
    zelda.playSeconds = {{me, 100}, {other, 50}};
    zelda.lastOpened = {{me, utc("2025-03-01T10:00:00Z")}, {other, utc("2025-03-02T10:00:00Z")}};
    store.games[key("Metroid")]; // an entry with empty maps

    const QList<Game> games{
        game("Zelda", 9, 999, utc("2025-04-01T00:00:00Z")),
        game("ZELDA!"),
        game("Metroid", 4, 40, utc("2025-01-01T00:00:00Z")),
        game("Contra", 7, 70),
    };
    for (const bool bootstrapped : {true, false}) {
        const auto result =
            StatsSyncLogic::reconcile(games, store, SyncFileStateKind::valid, me, bootstrapped);
        ASSERT_EQ(result.games.size(), 4);
        for (int i : {0, 1}) {
            EXPECT_EQ(result.games[i].id, games[i].id);
            EXPECT_EQ(result.games[i].openCount, 5);
            EXPECT_EQ(result.games[i].totalPlayTimeSeconds, 150);
            EXPECT_EQ(result.games[i].lastOpened, utc("2025-03-02T10:00:00Z"));
        }
        EXPECT_EQ(result.games[2].openCount, 0);
        EXPECT_EQ(result.games[2].totalPlayTimeSeconds, 0);
        EXPECT_EQ(result.games[2].lastOpened, utc("2025-01-01T00:00:00Z"));
        EXPECT_EQ(result.games[3].openCount, 7); // no entry: unchanged
        EXPECT_EQ(result.games[3].totalPlayTimeSeconds, 70);
        // The first reconcile of this machine offers what the store lacks; later ones offer nothing.
        EXPECT_EQ(result.seed.keys(), bootstrapped ? QStringList() : QStringList{key("Contra")})
            << bootstrapped;
    }
}

TEST(StatsSyncLogic, OtherStatesKeepGamesAndSeedPlayedOnes)
{
    StatsStore store;
    store.games[key("Zelda")].openCounts = {{other, 50}};
    const QList<Game> games{
        game("Zelda", 2, 10, utc("2025-03-01T10:00:00Z")),
        game("Never", std::nullopt, 0),
        game("Seconds only", std::nullopt, 30),
        game("Twin", 1, 1),
        game("twin", 4, 8, utc("2025-03-03T00:00:00Z")),
    };
    for (const auto state :
         {SyncFileStateKind::missing, SyncFileStateKind::empty, SyncFileStateKind::corrupted}) {
        for (const bool bootstrapped : {true, false}) {
            const auto result = StatsSyncLogic::reconcile(games, store, state, me, bootstrapped);
            for (qsizetype i = 0; i < games.size(); ++i)
                EXPECT_EQ(result.games[i].openCount, games[i].openCount);
            EXPECT_EQ(result.seed.keys(), (QStringList{key("Seconds only"), key("Twin"), key("Zelda")}));
            const GameCounters& seconds = result.seed.value(key("Seconds only"));
            EXPECT_EQ(seconds.openCounts, (QMap<QString, qint64>{{me, 0}}));
            EXPECT_EQ(seconds.playSeconds, (QMap<QString, qint64>{{me, 30}}));
            EXPECT_TRUE(seconds.lastOpened.isEmpty());
            const GameCounters& twin = result.seed.value(key("Twin")); // the later game wins
            EXPECT_EQ(twin.openCounts.value(me), 4);
            EXPECT_EQ(twin.lastOpened.value(me), utc("2025-03-03T00:00:00Z"));
        }
    }
    const auto none = StatsSyncLogic::reconcile({}, store, SyncFileStateKind::missing, me, false);
    EXPECT_TRUE(none.games.isEmpty());
    EXPECT_TRUE(none.seed.isEmpty());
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
