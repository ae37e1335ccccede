/*
 * Checks how play-statistics operations change a store of per-device counters, and how stores and
 * operations are written to and read from JSON. The apply tests feed launches, playtime, clears
 * and seeds into a StatsStore and compare its two parts: the counters held by game key, and the
 * optional list of applied ids that keeps a replayed launch or playtime from counting twice. The
 * codec tests pin exact bytes for the written form, then go through documents that have to be
 * refused. They all work on values in memory, so each test builds its own store and their order
 * does not matter.
 */
#include "SyncTestSupport.h"
#include "sync/StatsOperation.h"
#include "sync/SyncJson.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

const QString A = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
const QString B = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");
const QString key = QStringLiteral("snes|zelda");

// The id decides whether an operation counts: a test passes a fresh one for a new event and
// repeats one to stand for a replay.
StatsOperation launch(const QString& id, const QString& device, const char* at, const QString& k = key)
{
    return {StatsOperation::Launch{id, k, device, utc(at)}};
}
StatsOperation playtime(const QString& id, const QString& device, qint64 seconds, const QString& k = key)
{
    return {StatsOperation::Playtime{id, k, device, seconds}};
}

// Text that is not valid JSON comes back as an empty object, with no error here. A typo in a row
// that is expected to fail would therefore still pass, but for the wrong reason.
QJsonObject parse(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

TEST(StatsOperationApply, LaunchesCountPerDeviceAndOnlyOnce)
{
    StatsStore store;
    const QList<StatsOperation> journal{launch("1", A, "2025-03-01T10:00:00Z"),
                                        launch("2", B, "2025-03-02T10:00:00Z"),
                                        launch("3", A, "2025-02-01T10:00:00Z")};
    for (int pass = 0; pass < 2; ++pass) { // replaying the same journal counts nothing twice
        for (const auto& op : journal)
            op.apply(store);
    }
    // value() returns a copy that the const reference keeps alive, so c is a snapshot taken after
    // both passes. Ids 1 and 3 belong to A and id 2 to B, giving 2 + 1 = 3 launches however often
    // the journal is replayed.
    const GameCounters& c = store.games.value(key);
    EXPECT_EQ(c.openCounts, (QMap<QString, qint64>{{A, 2}, {B, 1}}));
    EXPECT_EQ(c.totalOpenCount(), 3);
    // The latest launch recorded replaces the time even when it is earlier.
    EXPECT_EQ(c.lastOpened.value(A), utc("2025-02-01T10:00:00Z"));
    EXPECT_TRUE(c.playSeconds.isEmpty());
    EXPECT_EQ(store.applied, (QStringList{"1", "2", "3"}));

    // A known id leaves the whole store as it was.
    const StatsStore before = store;
    // Only the id repeats; device, key and time are all new. The id alone must be enough to skip
    // the operation, so no entry for the other key may appear.
    launch("2", A, "2030-01-01T00:00:00Z", QStringLiteral("other|key")).apply(store);
    EXPECT_EQ(store, before);
}

TEST(StatsOperationApply, PlaytimeTouchesOnlySeconds)
{
    StatsStore store;
    playtime("p1", A, 30).apply(store);
    playtime("p2", A, 15).apply(store);
    playtime("p2", A, 15).apply(store);
    playtime("p3", B, 100).apply(store);
    const GameCounters& c = store.games.value(key);
    // A gets 30 + 15 = 45, as the second p2 is skipped. The launch maps must stay empty, without
    // even a zero entry for the device.
    EXPECT_EQ(c.playSeconds, (QMap<QString, qint64>{{A, 45}, {B, 100}}));
    EXPECT_EQ(c.totalPlaySeconds(), 145);
    EXPECT_TRUE(c.openCounts.isEmpty());
    EXPECT_TRUE(c.lastOpened.isEmpty());
}

TEST(StatsOperationApply, CountersSaturateInsteadOfWrapping)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    StatsStore store;
    // A has room for one more second, so adding 5 would overflow a signed integer, which is
    // undefined behaviour. B starts at the maximum so that the total, summed over devices, has to
    // be clamped as well.
    store.games[key].playSeconds[A] = max - 1;
    store.games[key].playSeconds[B] = max;
    playtime("p", A, 5).apply(store);
    EXPECT_EQ(store.games[key].playSeconds[A], max);
    EXPECT_EQ(store.games[key].totalPlaySeconds(), max);
}

TEST(StatsOperationApply, AppliedIdsKeepTheLast512)
{
    StatsStore store;
    // The list is optional and has to exist before ids can be appended through it.
    store.applied = QStringList();
    for (int i = 0; i < 600; ++i)
        store.applied->append(QString::number(i));
    launch("new", A, "2025-03-01T10:00:00Z").apply(store);
    ASSERT_EQ(store.applied->size(), 512);
    // Ids 0 to 599 plus the new one make 601. Keeping 512 drops the oldest 89, which are 0 to 88,
    // so a single apply must trim a list that is far too long and not just remove one id.
    EXPECT_EQ(store.applied->first(), QStringLiteral("89"));
    EXPECT_EQ(store.applied->last(), QStringLiteral("new"));

    // The same limit reached one operation at a time, from a store without a list: the 513th id
    // pushes out only id 0.
    StatsStore fresh;
    for (int i = 0; i < 513; ++i)
        playtime(QString::number(i), A, 1).apply(fresh);
    EXPECT_EQ(fresh.applied->size(), 512);
    EXPECT_EQ(fresh.applied->first(), QStringLiteral("1"));
}

TEST(StatsOperationApply, ClearForgetsGamesOnEveryDeviceAndIsNeverRecorded)
{
    StatsStore store;
    launch("1", A, "2025-03-01T10:00:00Z").apply(store);
    launch("2", B, "2025-03-01T10:00:00Z", QStringLiteral("nes|metroid")).apply(store);
    const StatsOperation clear{StatsOperation::Clear{{key, QStringLiteral("absent|key")}}};
    clear.apply(store);
    clear.apply(store);
    EXPECT_EQ(store.games.keys(), QStringList{"nes|metroid"});
    // A clear carries no id, so the list is unchanged. The id of the cleared launch stays in it,
    // which keeps a replay of that launch from bringing the game back.
    EXPECT_EQ(store.applied, (QStringList{"1", "2"}));
}

TEST(StatsOperationApply, SeedNeverLowersAValue)
{
    StatsStore store;
    GameCounters& stored = store.games[key];
    stored.openCounts = {{A, 5}, {B, 2}};
    stored.playSeconds = {{A, 100}};
    stored.lastOpened = {{A, utc("2025-03-05T00:00:00Z")}, {B, utc("2025-03-01T00:00:00Z")}};

    const QString C = QStringLiteral("CCCCCCCC-0000-0000-0000-000000000003");
    GameCounters offered;
    // Counts merge per device by taking the larger: A keeps 5 over 3, B rises from 2 to 7, and C,
    // unknown to the store, ends at 0 because -4 is below the starting zero.
    offered.openCounts = {{A, 3}, {B, 7}, {C, -4}};
    offered.playSeconds = {{A, 90}, {C, 20}};
    offered.lastOpened = {{A, utc("2025-03-04T00:00:00Z")}, {B, utc("2025-03-02T00:00:00Z")}};
    const StatsOperation seed{StatsOperation::Seed{{{key, offered}, {QStringLiteral("nes|new"), offered}}}};
    seed.apply(store);
    const StatsStore once = store;
    seed.apply(store);
    // A seed adds no id to the list, so a repeat is not skipped but merged again. It is harmless
    // because taking the larger value twice gives the same result.
    EXPECT_EQ(store, once);

    const GameCounters& c = store.games.value(key);
    EXPECT_EQ(c.openCounts, (QMap<QString, qint64>{{A, 5}, {B, 7}, {C, 0}}));
    EXPECT_EQ(c.playSeconds, (QMap<QString, qint64>{{A, 100}, {C, 20}}));
    EXPECT_EQ(c.lastOpened.value(A), utc("2025-03-05T00:00:00Z"));
    // Here the later date wins for each device, unlike a launch, which replaces the date even with
    // an earlier one.
    EXPECT_EQ(c.lastOpened.value(B), utc("2025-03-02T00:00:00Z"));
    // A game the store did not have goes through the same merge instead of being copied as
    // offered, or -4 would show up here.
    EXPECT_EQ(store.games.value("nes|new").openCounts.value(C), 0);
    EXPECT_FALSE(store.applied);
}

TEST(StatsCodec, StoreWritesCompactSortedAndReadsBack)
{
    StatsStore store;
    launch("id-1", A, "2025-03-01T09:15:42.750Z").apply(store);
    playtime("id-2", A, 60).apply(store);
    const QByteArray text = SyncJson::compact(store.toJson());
    // The exact bytes matter: members come in alphabetical order without spaces, so equal stores
    // give equal text. The .750 of the launch is already gone here.
    EXPECT_EQ(text,
              QByteArray("{\"applied\":[\"id-1\",\"id-2\"],\"games\":{\"snes|zelda\":{\"lastOpened\":{\"") +
                  A.toLatin1() + "\":\"2025-03-01T09:15:42Z\"},\"openCounts\":{\"" + A.toLatin1() +
                  "\":1},\"playSeconds\":{\"" + A.toLatin1() + "\":60}}}}");
    QString error;
    const auto back = StatsStore::fromJson(QJsonDocument::fromJson(text).object(), &error);
    ASSERT_TRUE(back) << error.toStdString();
    // Fractions of a second do not survive the round trip.
    EXPECT_EQ(back->games.value(key).lastOpened.value(A), utc("2025-03-01T09:15:42Z"));

    // Without a list, none is written and none is read back; a launch then starts one.
    StatsStore empty;
    EXPECT_EQ(SyncJson::compact(empty.toJson()), QByteArray(R"({"games":{}})"));
    // A null list reads the same as a missing one, and both differ from an empty list: the store
    // has no list until an operation with an id creates it.
    auto read = StatsStore::fromJson(parse(R"({"games":{},"applied":null})"), &error);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->applied);
    launch("x", A, "2025-03-01T00:00:00Z").apply(*read);
    EXPECT_EQ(read->applied, QStringList{"x"});
}

TEST(StatsCodec, StoreDocumentsThatFailAsAWhole)
{
    // One bad value deep inside refuses the whole document. The three maps of a game are all
    // required, counts must be whole numbers, and dates must exist in the calendar and carry no
    // fraction of a second.
    const std::vector<const char*> bad{
        R"({})",
        R"({"games":[]})",
        R"({"games":{"k":{"openCounts":{},"playSeconds":{}}}})",
        R"({"games":{"k":{"openCounts":{},"lastOpened":{}}}})",
        R"({"games":{"k":{"lastOpened":{},"playSeconds":{}}}})",
        R"({"games":{"k":{"openCounts":{"d":1.5},"playSeconds":{},"lastOpened":{}}}})",
        R"({"games":{"k":{"openCounts":{},"playSeconds":{},"lastOpened":{"d":"yesterday"}}}})",
        R"({"games":{"k":{"openCounts":{},"playSeconds":{},"lastOpened":{"d":"2025-03-01T09:15:42.5Z"}}}})",
        R"({"games":{"k":{"openCounts":{},"playSeconds":{},"lastOpened":{"d":"2025-02-30T09:15:42Z"}}}})",
        R"({"games":{},"applied":"x"})",
    };
    for (const char* text : bad) {
        QString error;
        EXPECT_FALSE(StatsStore::fromJson(parse(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    QString error;
    const auto ok = StatsStore::fromJson(
        parse(
            R"({"games":{"k":{"openCounts":{},"playSeconds":{},"lastOpened":{"d":"2025-03-01T10:15:42+01:00"}}}})"),
        &error);
    ASSERT_TRUE(ok) << error.toStdString();
    // An offset is accepted and converted: 10:15:42 at +01:00 is 09:15:42 UTC.
    EXPECT_EQ(ok->games.value("k").lastOpened.value("d"), utc("2025-03-01T09:15:42Z"));
}

TEST(StatsCodec, OperationsRoundTripAndRejectAmbiguousCases)
{
    GameCounters counters;
    counters.openCounts = {{A, 2}};
    // A claim with what its library had seen: a device with a clear, one without.
    StatsClaim claim{utc("2025-03-02T10:00:00Z"),
                     5,
                     50,
                     std::nullopt,
                     1,
                     10,
                     StatsSeen{{A, utc("2025-03-01T09:00:00Z")}, {B, QDateTime()}}};
    const QList<StatsOperation> ops{launch("1", A, "2025-03-01T10:00:00Z"), playtime("2", B, 42),
                                    StatsOperation{StatsOperation::Clear{{"b", "a"}}},
                                    StatsOperation{StatsOperation::Seed{{{key, counters}}}},
                                    StatsOperation{StatsOperation::Seed{{}, {{key, claim}}, {}}}};
    for (const StatsOperation& op : ops) {
        QString error;
        const auto back = StatsOperation::fromJson(op.toJson(), &error);
        ASSERT_TRUE(back) << error.toStdString();
        // Equality covers every kind of operation, including the claim, where B's invalid date
        // must come back as a device without a clear.
        EXPECT_EQ(*back, op);
    }
    EXPECT_EQ(SyncJson::compact(ops[0].toJson()),
              QByteArray("{\"launch\":{\"at\":\"2025-03-01T10:00:00Z\",\"device\":\"") + A.toLatin1() +
                  "\",\"id\":\"1\",\"key\":\"snes|zelda\"}}");

    struct Case {
        const char* text;
        bool ok;
        const char* error; // expected description, when one is fixed
    };
    // Only known operation names are counted, and exactly one must be present. An extra "note" is
    // therefore ignored, while two operations, or "other" alone, give the same fixed message. Rows
    // with nullptr must fail too, but their wording is left open.
    const std::vector<Case> cases{
        {R"({"launch":{"id":"1","key":"k","device":"d","at":"2025-03-01T10:00:00Z"},"note":1})", true, ""},
        {R"({"launch":{"id":"1","key":"k","device":"d","at":"2025-03-01T10:00:00Z"},"clear":{"keys":[]}})",
         false, "Invalid number of keys found, expected one."},
        {R"({"other":{}})", false, "Invalid number of keys found, expected one."},
        {R"({})", false, "Invalid number of keys found, expected one."},
        {R"({"launch":{"id":"1","key":"k","device":"d"}})", false, nullptr},
        {R"({"playtime":{"id":"1","key":"k","device":"d","seconds":"10"}})", false, nullptr},
        {R"({"clear":{"keys":"k"}})", false, nullptr},
        {R"({"seed":{"counters":{"k":{"openCounts":{}}}}})", false, nullptr},
    };
    for (const Case& c : cases) {
        QString error;
        const auto op = StatsOperation::fromJson(parse(c.text), &error);
        EXPECT_EQ(op.has_value(), c.ok) << c.text;
        if (c.error && !c.ok && *c.error) {
            EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.text;
        }
    }
}
