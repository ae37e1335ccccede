/*
 * Checks how statistics and favorites of several devices are combined with the games of the local
 * library. Counters are kept per game key and, inside that, per device id; the merged view adds
 * them up, takes claims and clears into account, and is then applied to the games. A claim is
 * built from seeded counters, settled against the other devices and recorded by applying the
 * resulting operation, in that order. The favorites tests cover which side decides a flag and how
 * toggles get increasing time stamps. Stores are built in memory, with fixed ids and times.
 */
#include "SyncTestSupport.h"
#include "support/GameBuilder.h"
#include "sync/FavoriteStamps.h"
#include "sync/FavoritesSyncLogic.h"
#include "sync/StatsMerge.h"
#include "sync/StatsSyncLogic.h"

#include <gtest/gtest.h>

namespace {

const QString me = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
const QString other = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");

// Counters left out stay absent, which some tests tell apart from 0. The system is the same for
// every game, so within these tests the title alone decides the key.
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

// Gets the key from a game built by the same helper, so the entries placed in a store match the
// games in the lists even if the folding rules change.
QString key(const QString& title)
{
    return game(title).statsSyncKey();
}

} // namespace

TEST(StatsSyncLogic, ViewTotalsWinForGamesItHas)
{
    StatsStore view;
    GameCounters& zelda = view.games[key("Zelda")];
    // Totals are sums over the devices, 3 + 2 = 5 launches and 100 + 50 = 150 seconds, while the
    // time is the latest of the two.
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
    // Both games fold to one key, so both show the full totals, including the one that had no
    // counters. The library's own time of 1 April is later than the view's and is still replaced.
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
    StatsStore theirs;
    theirs.games[key("Zelda")].openCounts = {{other, 3}};
    theirs.games[key("Zelda")].playSeconds = {{other, 60}};
    theirs.games[key("Metroid")].openCounts = {{other, 9}};
    // "Never" has no launches and no seconds, so it must leave no seed at all, whereas 30 seconds
    // without a launch do leave one. "Twin" and "twin" share a key and are not added up: the seed
    // holds 4 launches, not 5.
    const QList<Game> games{
        game("Zelda", 10, 100, utc("2025-03-01T10:00:00Z")),
        game("Metroid", 5, 0),
        game("Never", std::nullopt, 0),
        game("Seconds only", std::nullopt, 30),
        game("Twin", 1, 1),
        game("twin", 4, 8, utc("2025-03-03T00:00:00Z")),
    };
    struct Case {
        const char* name;
        bool lost;                   // the seed is made claims and settled against the other device
        QMap<QString, qint64> opens; // per key, under this device
        QMap<QString, qint64> seconds;
    };
    // In the second case the other device's counters are taken off: Zelda keeps 10 - 3 = 7
    // launches and 100 - 60 = 40 seconds. Metroid has 5 launches against the other's 9, so nothing
    // is left and its key is missing from the result.
    const std::vector<Case> cases{
        {"first reconcile: the library's own counters",
         false,
         {{key("Zelda"), 10}, {key("Metroid"), 5}, {key("Seconds only"), 0}, {key("Twin"), 4}},
         {{key("Zelda"), 100}, {key("Metroid"), 0}, {key("Seconds only"), 30}, {key("Twin"), 8}}},
        {"own data lost: what the library shows beyond the other devices",
         true,
         {{key("Zelda"), 7}, {key("Seconds only"), 0}, {key("Twin"), 4}},
         {{key("Zelda"), 40}, {key("Seconds only"), 30}, {key("Twin"), 8}}},
    };
    for (const Case& c : cases) {
        QMap<QString, GameCounters> seed = StatsSyncLogic::seed(games, me);
        if (c.lost) {
            // A claim states the library's totals without saying which device they belong to, so
            // it has to be settled against the other device's store before its counters can be
            // read as this device's share.
            StatsStore mine;
            mine.claims = StatsSyncLogic::claimsOf(seed, me, utc("2025-03-05T00:00:00Z"), {},
                                                   StatsSeen{{me, {}}, {other, {}}});
            seed = StatsSyncLogic::settle(mine, me, {{me, mine}, {other, theirs}}, {}).counters;
        }
        // QMap returns its keys sorted, so the order in which the table lists them does not
        // matter.
        EXPECT_EQ(seed.keys(), c.opens.keys()) << c.name;
        for (auto it = seed.constBegin(); it != seed.constEnd(); ++it) {
            // The whole map is compared, not just one value, so a count under another device's id
            // would fail. A count of 0 has to be present as an entry.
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
    EXPECT_TRUE(StatsSyncLogic::seed({}, me).isEmpty());
}

// A claim is a total over every device made by a device that lost its own statistics; it counts
// once in the view however many devices claim the same launches, and is settled once.
TEST(StatsSyncLogic, ClaimsCountOnceAndSettleOnce)
{
    // Keeping the two numbers apart is what allows launches made after the claim to be added on
    // top of it instead of being absorbed by it.
    struct Claim {
        qint64 claimed; // the library's count when the claim was made
        qint64 since;   // launches of the claiming device since
    };
    struct Case {
        const char* name;
        std::optional<Claim> mine;
        qint64 myCount; // in my file: launches since the claim, and an older file of mine put back
        std::optional<Claim> theirs;
        qint64 theirCount;
        qint64 shown;   // the total the view shows
        bool settled;   // I settle my claim now
        qint64 myFinal; // my count once my settlement is recorded
    };
    // The rows follow one sum. Take each claiming device's since off its count, add up the counts,
    // use the larger of that and the biggest claim, then add the since values back. For an older
    // file with later launches that is 7 - 2 + 5 = 10 against a claim of 10, plus 2, so 12. My
    // final count is the claim less what the other holds, but not below 0, plus my since: 10 - 5 +
    // 2 = 7. With equal claims the other's counts and mine stays open.
    const std::vector<Case> cases{
        {"all of it the other's", Claim{10, 0}, 0, std::nullopt, 10, 10, true, 0},
        {"part of it the other's", Claim{10, 0}, 0, std::nullopt, 4, 10, true, 6},
        {"launches since the claim count on", Claim{10, 2}, 2, std::nullopt, 4, 12, true, 8},
        {"the other holds more than claimed", Claim{10, 1}, 1, std::nullopt, 12, 13, true, 1},
        {"an older file of mine put back", Claim{10, 0}, 5, std::nullopt, 5, 10, true, 5},
        {"an older file of mine and launches since", Claim{10, 2}, 7, std::nullopt, 5, 12, true, 7},
        {"two claims of the same launches, the other's counts", Claim{10, 1}, 1, Claim{10, 1}, 1, 12, false,
         1},
        {"two claims, mine the larger", Claim{12, 1}, 1, Claim{10, 1}, 1, 14, true, 13},
        {"the other's claim settled before mine", Claim{10, 1}, 1, std::nullopt, 11, 12, true, 1},
        {"the other's claim alone", std::nullopt, 3, Claim{10, 1}, 1, 11, false, 3},
    };
    const QDateTime made = utc("2025-03-01T10:00:00Z");
    // Both claims get the same time, so where two of them meet it is their size that differs, not
    // their age. The claim's lastOpened is the only opening time in these stores, so the view can
    // show it only by reading the claim.
    const auto claimOf = [&](const Claim& c) {
        StatsClaim claim;
        claim.at = made;
        claim.openCount = c.claimed;
        claim.playSeconds = 10 * c.claimed;
        claim.lastOpened = utc("2025-02-01T10:00:00Z");
        claim.sinceOpens = c.since;
        return claim;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatsStore mine;
        // A count of 0 leaves the game without an entry in my store, as after a real loss, rather
        // than with an entry holding 0.
        if (c.myCount > 0)
            mine.games[key("Zelda")].openCounts = {{me, c.myCount}};
        if (c.mine)
            mine.claims[key("Zelda")] = claimOf(*c.mine);
        StatsStore theirs;
        theirs.games[key("Zelda")].openCounts = {{other, c.theirCount}};
        if (c.theirs)
            theirs.claims[key("Zelda")] = claimOf(*c.theirs);
        const QList<std::pair<QString, StatsStore>> devices{{me, mine}, {other, theirs}};
        const GameCounters shown = StatsMerge::view(devices, {}).games.value(key("Zelda"));
        EXPECT_EQ(shown.totalOpenCount(), c.shown);
        EXPECT_EQ(shown.latestOpened(), utc("2025-02-01T10:00:00Z"));
        // The lookup of a single key has to agree with the full view in every field, not just in
        // the total.
        EXPECT_EQ(StatsMerge::entry(key("Zelda"), devices, {}), shown);

        const StatsOperation::Seed seed = StatsSyncLogic::settle(mine, me, devices, {});
        EXPECT_EQ(seed.settled.contains(key("Zelda")), c.settled);
        // The settlement is applied to a copy, so the device list it was computed from keeps the
        // state before it.
        StatsStore after = mine;
        StatsOperation{seed}.apply(after);
        EXPECT_EQ(after.games.value(key("Zelda")).openCounts.value(me, 0), c.myFinal);
        // The claim has to go in the same operation that writes my final count. If it stayed, the
        // same launches would be stated twice; if it went without the count, they would be lost.
        EXPECT_EQ(after.claims.contains(key("Zelda")), c.mine && !c.settled);
        // Once recorded, what the view shows stays as it was.
        EXPECT_EQ(
            StatsMerge::view({{me, after}, {other, theirs}}, {}).games.value(key("Zelda")).totalOpenCount(),
            c.shown);
    }
}

// While no other device is seen, the claim is counted on top of this device's own counters. A
// clear hides of it what it saw: all of it when it read the claim, only the other device's
// launches when it did not, and never what was recorded after it.
TEST(StatsSyncLogic, AClaimAloneCountsOnTopAndAClearHidesWhatItSaw)
{
    StatsStore mine;
    // These counters have to be in place before the claim is made, since claimsOf is handed this
    // store and takes the 2 launches from it as the claim's since.
    mine.games[key("Zelda")].openCounts = {{me, 2}};
    mine.games[key("Zelda")].lastOpened = {{me, utc("2025-03-02T10:00:00Z")}};
    mine.claims = StatsSyncLogic::claimsOf({{key("Zelda"), GameCounters{{{me, 10}}, {{me, 100}}, {}}}}, me,
                                           utc("2025-03-01T10:00:00Z"), mine, StatsSeen{{other, {}}});
    ASSERT_EQ(mine.claims.value(key("Zelda")).sinceOpens, 2);
    // With no other device in the list the total is 10 claimed plus 2 since, so 12. The time comes
    // from the device's own counters, because the claim was made without one.
    const GameCounters alone = StatsMerge::view({{me, mine}}, {}).games.value(key("Zelda"));
    EXPECT_EQ(alone.totalOpenCount(), 12);
    EXPECT_EQ(alone.totalPlaySeconds(), 100);
    EXPECT_EQ(alone.latestOpened(), utc("2025-03-02T10:00:00Z"));

    struct Case {
        const char* name;
        QMap<QString, qint64> seen; // by the other device's clear
        qint64 launchesAfter;       // mine, after the clear
        qint64 shown;
        qint64 settled; // my count once settled, as the documents hold counts
    };
    // Settled, my count is 10 - 3 + 2 = 9, and with the other's 3 the total before clearing is 12.
    // A clear that saw only the other's 3 leaves 9. One that also saw my 9 leaves 0, which is why
    // a claim is seen as its settled count and not as 10. One launch later my count is 10 and
    // exactly that launch shows.
    const std::vector<Case> cases{
        {"the clear read only the other's file", {{other, 3}}, 0, 9, 9},
        {"the clear read my claim too", {{me, 9}, {other, 3}}, 0, 0, 9},
        {"and I launched after it", {{me, 9}, {other, 3}}, 1, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatsStore after = mine;
        // Each launch gets an id of its own and a time after the clear. It must raise the count
        // beyond what the clear saw even though the claim is still open.
        for (qint64 i = 0; i < c.launchesAfter; ++i)
            StatsOperation{StatsOperation::Launch{QStringLiteral("after-%1").arg(i), key("Zelda"), me,
                                                  utc("2025-03-04T10:00:00Z")}}
                .apply(after);
        StatsStore theirs;
        theirs.games[key("Zelda")].openCounts = {{other, 3}};
        theirs.clears[key("Zelda")] = StatsClear{utc("2025-03-03T10:00:00Z"), c.seen, {}};
        const QList<std::pair<QString, StatsStore>> devices{{me, after}, {other, theirs}};
        EXPECT_EQ(StatsMerge::view(devices, {}).games.value(key("Zelda")).totalOpenCount(), c.shown);
        const StatsOperation::Seed seed = StatsSyncLogic::settle(after, me, devices, {});
        EXPECT_EQ(seed.settled, QStringList{key("Zelda")});
        EXPECT_EQ(seed.counters.value(key("Zelda")).openCounts.value(me), c.settled);
        // Recording the settlement replaces the claim by a plain count of the same worth, so the
        // clear must hide as much as it did before.
        StatsOperation{seed}.apply(after);
        EXPECT_EQ(
            StatsMerge::view({{me, after}, {other, theirs}}, {}).games.value(key("Zelda")).totalOpenCount(),
            c.shown);
    }
}

// A clear keeps only the keys it saw counters of, this device's own counts stated even at 0 so
// that what it records later counts after the clear; a claim counts as what it comes to.
TEST(StatsSyncLogic, AClearSeesOnlyWhatIsThere)
{
    StatsStore mine;
    mine.games[key("Mine")].openCounts = {{me, 2}};
    StatsStore theirs;
    theirs.games[key("Theirs")].openCounts = {{other, 4}};
    // The other device has a claim for this game but no counters, so whatever the clear sees of it
    // can come only from the claim.
    theirs.claims[key("Claimed")] =
        StatsSyncLogic::claimsOf({{key("Claimed"), GameCounters{{{other, 6}}, {}, {}}}}, other,
                                 utc("2025-03-01T10:00:00Z"), {})
            .value(key("Claimed"));
    const QStringList keys{key("Claimed"), key("Mine"), key("Never"), key("Theirs")};
    const QDateTime at = utc("2025-03-05T10:00:00Z");

    // "Never" has no counters anywhere and is left out of the clear. Where only the other device
    // has something, my own count is written down as 0, so a later first launch of mine stands
    // above what was seen.
    const StatsOperation::Clear clear = StatsSyncLogic::clearOf(keys, at, mine, me, {{other, theirs}}, {});
    EXPECT_EQ(clear.keys, (QStringList{key("Claimed"), key("Mine"), key("Theirs")}));
    EXPECT_EQ(clear.seen.value(key("Claimed")).openCounts, (QMap<QString, qint64>{{me, 0}, {other, 6}}));
    EXPECT_EQ(clear.seen.value(key("Mine")).openCounts, (QMap<QString, qint64>{{me, 2}}));
    EXPECT_EQ(clear.seen.value(key("Theirs")).openCounts, (QMap<QString, qint64>{{me, 0}, {other, 4}}));

    // This device's store unreadable: every key, its own counts taken when the clear is applied.
    const StatsOperation::Clear blind =
        StatsSyncLogic::clearOf(keys, at, std::nullopt, me, {{other, theirs}}, {});
    // Without my store nobody can tell which games have counters of mine, so no key may be left
    // out, not even "Never". My count has to be missing rather than 0, since 0 would claim that
    // nothing of mine was seen.
    EXPECT_EQ(blind.keys, keys);
    EXPECT_FALSE(blind.seen.value(key("Mine")).openCounts.contains(me));

    // Applied: an entry only where something was seen; a launch recorded before it counts after.
    StatsStore store = mine;
    // The launch is recorded after the clear was prepared but before it is applied. Its game is
    // not among the clear's keys, so it still counts 1 at the end.
    StatsOperation{StatsOperation::Launch{QStringLiteral("id-1"), key("Never"), me, at}}.apply(store);
    StatsOperation{clear}.apply(store);
    EXPECT_EQ(store.clears.keys(), (QStringList{key("Claimed"), key("Mine"), key("Theirs")}));
    const StatsStore shown = StatsMerge::view({{me, store}, {other, theirs}}, {});
    EXPECT_EQ(shown.games.value(key("Never")).totalOpenCount(), 1);
    EXPECT_EQ(shown.games.value(key("Mine")).totalOpenCount(), 0);
    EXPECT_EQ(shown.games.value(key("Claimed")).totalOpenCount(), 0);
}

TEST(StatsSyncLogic, OwnCountersOfOlderBuildsFilesAreThisDevicesOnly)
{
    StatsStore root;
    // The same device appears in both files with 4 and 7 launches. These are two states of one
    // counter, so the result is 7 and not the sum 11. Each field is combined separately: the
    // seconds exist only in the second file and the time only in the first, and both survive.
    root.games[key("Zelda")].openCounts = {{me, 4}, {other, 6}};
    root.games[key("Zelda")].lastOpened = {{me, utc("2025-03-01T10:00:00Z")}};
    root.games[key("Metroid")].openCounts = {{other, 2}};
    StatsStore conflictCopy;
    conflictCopy.games[key("Zelda")].openCounts = {{me, 7}};
    conflictCopy.games[key("Zelda")].playSeconds = {{me, 90}};

    const auto own = StatsSyncLogic::ownCounters({root, conflictCopy}, me);
    // Metroid holds counters of the other device alone and therefore gets no entry.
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
    // "LOCAL-ONLY" has no flag but shares its key with "Local only", so it shows whether a
    // favorite spreads to every game with that key.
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
    // Once bootstrapped with a valid file, a local favorite that the store lacks loses its flag
    // and is not contributed. In the other three cases the result is the union of both sides, and
    // only keys the store lacks are contributed, so "Both" is not among them. With a missing or
    // corrupted file this holds even though bootstrapping is already done.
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
            // Each game must come back with a flag, also the one that had none. The assertion has
            // to precede the dereference, which is undefined for an empty optional.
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
    // A stamp is the clock cut to whole seconds, or one second after the latest mark known for
    // that game if that is later. So .700 is dropped rather than rounded up, and a mark 300
    // seconds ahead of 12:00:00 gives 12:05:01 although an older one is seen after it. Stamps
    // handed out count as known too, which spreads three toggles within one second over 0, 1 and
    // 2.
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
        // A new object for each case, because it remembers the marks it has seen and the stamps it
        // gave out.
        FavoriteStamps stamps;
        // The marks are passed one at a time, since a QMap holds a single value per key and one
        // case needs two marks for the same game.
        for (const auto& [k, at] : c.seen)
            stamps.see(QMap<QString, FavoriteMark>{{k, FavoriteMark{at, true}}});
        // The format that accepts milliseconds is needed because some of the clock values carry a
        // fraction.
        const QDateTime now = QDateTime::fromString(QLatin1String(c.now), Qt::ISODateWithMs);
        for (const char* expected : c.stamps)
            EXPECT_EQ(stamps.next(key("Zelda"), now), utc(expected));
    }
}
