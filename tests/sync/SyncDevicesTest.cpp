/*
 * Runs the statistics and favorites sync managers as several machines sharing one folder and
 * checks that every machine ends up with the same counts and marks. Both managers are used through
 * static calls, so `use()` swaps the settings file and environment beneath them, and whatever runs
 * next belongs to that machine. A typical test launches or toggles on one machine, flushes to the
 * shared folder, switches, and compares what `reconcile()` returns. The fixture's `now` is the
 * true time, and a machine's skew is added to it. Between the steps the tests damage, hide or put
 * back files, as a sync tool or a lost disk would.
 */
#include "FrontEndFixture.h"
#include "LastWriterWinsCopier.h"
#include "core/JsonReader.h"
#include "platform/LocalFileSystem.h"
#include "sync/FavoritesOperation.h"
#include "sync/FavoritesStore.h"
#include "sync/GameFavoritesSyncManager.h"
#include "sync/GameStatsSyncManager.h"
#include "sync/StatsOperation.h"
#include "sync/StatsStore.h"
#include "sync/SyncJson.h"
#include "sync/SyncStoreIO.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <random>

using namespace std::chrono_literals;

namespace {

// Several machines in one test: each has its own preferences (so its own device id), journal
// folder and local copies, and all share one folder. Switching machine is like starting the
// program there.
class SyncDevicesTest : public FrontEndFixture {
  protected:
    // One simulated machine. `use()` turns these paths and the skew into the environment of both
    // managers, so a change to a field takes effect at the next `use()`.
    struct Device {
        QString name;
        QString settings;
        QString data;
        qint64 skew = 0; // seconds its clock is ahead of the true time
    };

    // `addDevice()` leaves the machine it added current, so after both are made the first is
    // selected again: each test starts on machine a, index 0.
    void SetUp() override
    {
        FrontEndFixture::SetUp();
        for (const char* name : {"a", "b"})
            addDevice(name);
        use(0);
    }
    // Another machine sharing the folder; it becomes the current one.
    // A fresh shared folder and fresh machines, for the next case of a table.
    void startOver()
    {
        // The folders go before `SetUp()` runs again, so the new machines find no preferences,
        // journals or copies and get fresh ids. `devices` and `ids` are emptied together because
        // they are read with the same index.
        QDir(shared).removeRecursively();
        QDir(dir.filePath(QStringLiteral("machines"))).removeRecursively();
        devices.clear();
        ids.clear();
        SetUp();
    }
    // The order matters: the machine must be current before its preference is written and its id
    // read, since both go through the settings file that `use()` selects. Otherwise they would
    // belong to the machine used before.
    void addDevice(const char* name)
    {
        // Settings and data share one home: "a" gets machines/a/Zorvane.conf, with its journals
        // and copies in folders beside it. Copying that one folder therefore copies the whole
        // machine.
        const QString home = dir.filePath(QStringLiteral("machines/") + QLatin1String(name));
        devices.append(Device{QLatin1String(name), home + QStringLiteral("/Zorvane.conf"), home});
        use(devices.size() - 1);
        AppPrefs::setValue(SharedSavesFolder::preferenceKey, shared);
        ids.append(AppPrefs::deviceID());
    }
    // The environments hold a clock lambda that captures this fixture, so both managers are given
    // an empty environment before the fixture is torn down.
    void TearDown() override
    {
        GameStatsSyncManager::useEnvironment(std::nullopt);
        GameFavoritesSyncManager::useEnvironment(std::nullopt);
        FrontEndFixture::TearDown();
    }

    // Makes a machine current, and doubles as a restart when it already is. Each call builds a new
    // environment and hands it to both managers, so they work with the same clock and folders.
    void use(qsizetype index)
    {
        const Device& device = devices[index];
        AppPrefs::useSettingsFile(device.settings);
        SyncEnvironment env = environment();
        // The lambdas copy the path and the skew instead of referring to `device`: adding a
        // machine can move the list's elements, and `startOver()` clears them.
        env.journalPath = [data = device.data](const QString& name) -> QString {
            return data + QStringLiteral("/PendingSync/") + name;
        };
        env.copiesFolder = [data = device.data]() -> QString { return data + QStringLiteral("/SyncCopies"); };
        // `now` is read at the time of the call, the skew was fixed by `use()`. With a skew of
        // 300, a true time of 12:00:00 reads as 12:05:00 on that machine.
        env.now = [this, skew = device.skew] { return now.addSecs(skew); };
        GameStatsSyncManager::useEnvironment(env);
        GameFavoritesSyncManager::useEnvironment(env);
    }

    // Works only for machines that have an entry in `ids`. Tests that append to `devices`
    // themselves add none, so they must not ask for that machine's file here.
    QString ownStats(qsizetype index) const
    {
        return shared + QStringLiteral("/devices/") + ids[index] + QStringLiteral("/stats.json");
    }

    // `count` launches of the game on the current machine, pushed out.
    Game launch(Game game, int count)
    {
        // The true time moves a minute before each launch, so launches have distinct, rising
        // dates. The returned game carries the new count into the next round; with a count of 0
        // just the flush is left.
        for (int i = 0; i < count; ++i) {
            now = now.addSecs(60);
            game = GameStatsSyncManager::recordLaunch(game);
        }
        GameStatsSyncManager::flush();
        return game;
    }

    // `devices[i]` and `ids[i]` describe the same machine. `addDevice()` extends both lists.
    QList<Device> devices;
    QStringList ids;
};

} // namespace

// Each case damages machine a's own file in the shared folder after b launched twice and a three
// times. All five launches must survive, on a at once and on b after a has written its file again.
TEST_F(SyncDevicesTest, DamagedOrMissingStoresLoseNothing)
{
    struct Case {
        const char* name;
        std::function<void(const QString& ownFile, const QString& sharedFolder)> damage;
        // Whether a damaged file is expected to be kept under a "corrupt-" name. Of these cases
        // that is the truncated one: an empty, missing or outdated file holds nothing unreadable
        // worth keeping.
        bool ownFileSetAside;
    };
    // The last case is valid JSON without games, so nothing about the file looks damaged. What
    // gives it away is that it holds less than machine a had already written.
    const std::vector<Case> cases{
        {"own file deleted", [](const QString& own, const QString&) { QFile::remove(own); }, false},
        {"own file truncated",
         [](const QString& own, const QString&) { writeFile(own, readFile(own).left(20)); }, true},
        {"own file emptied", [](const QString& own, const QString&) { writeFile(own, ""); }, false},
        {"folder emptied by the sync tool",
         [](const QString&, const QString& folder) {
             QDir(folder).removeRecursively();
             QDir().mkpath(folder);
         },
         false},
        {"own file older than the last write",
         [](const QString& own, const QString&) { writeFile(own, R"({"games":{}})"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        const Game zelda = game("Zelda");
        use(1);
        launch(zelda, 2);
        use(0);
        launch(zelda, 3);

        c.damage(ownStats(0), shared);
        use(0); // a restart
        const QList<Game> shown = GameStatsSyncManager::reconcile({zelda});
        EXPECT_EQ(shown[0].openCount, 5);
        // No flush here: the own file has to come back through the work the managers scheduled
        // themselves, which gets its turn now.
        clock.runAll();
        // The own file is written again from the copy; a damaged one is kept aside.
        const auto own = SyncStoreIO::read<StatsStore>(ownStats(0), fs);
        ASSERT_TRUE(own.value);
        // 3, not 5: a machine's file holds its own launches, and the total is summed from all
        // files when shown. Writing the total here would count b's two launches twice.
        EXPECT_EQ(own.value->games.value(zelda.statsSyncKey()).openCounts.value(ids[0]), 3);
        const QStringList aside =
            QDir(shared + QStringLiteral("/devices/") + ids[0]).entryList({QStringLiteral("*corrupt-*")});
        // The folder is listed in the damaged and undamaged cases alike, so a needless copy of a
        // file fails the test as much as a lost one.
        EXPECT_EQ(aside.size(), c.ownFileSetAside ? 1 : 0);
        // The other machine still sees all five.
        use(1);
        EXPECT_EQ(GameStatsSyncManager::reconcile({zelda})[0].openCount, 5);
    }
}

// A clear covers the launches and play time known when it was made, whichever machine they came
// from. Later launches count from zero on both machines.
TEST_F(SyncDevicesTest, AClearHidesOnlyWhatItSaw)
{
    const Game zelda = game("Zelda", 0, 0);
    use(1);
    Game onB = launch(zelda, 4);
    GameStatsSyncManager::recordPlaytime(100, onB);
    GameStatsSyncManager::flush();
    use(0);
    Game onA = launch(zelda, 1);
    // 4 launches from b and 1 from a. The clear below thus has to cover counts of two machines,
    // not just those of the one it is made on.
    EXPECT_EQ(onA.openCount, 5);
    now = now.addSecs(60);
    GameStatsSyncManager::clearStats({onA});
    const QDateTime clearedAt = now;
    Game shown = GameStatsSyncManager::reconcile({onA})[0];
    EXPECT_EQ(shown.openCount, 0);
    EXPECT_EQ(shown.totalPlayTimeSeconds, 0);
    EXPECT_FALSE(shown.lastOpened);

    // B had not seen the clear yet and launched twice more: those launches count everywhere.
    use(1);
    // The 4 launches and 100 seconds from before stay hidden, though b's counters include them: 2
    // is what came on top.
    onB = launch(GameStatsSyncManager::reconcile({onB})[0], 2);
    EXPECT_EQ(onB.openCount, 2);
    use(0);
    shown = GameStatsSyncManager::reconcile({shown})[0];
    EXPECT_EQ(shown.openCount, 2);
    EXPECT_EQ(shown.totalPlayTimeSeconds, 0);
    ASSERT_TRUE(shown.lastOpened);
    // The date must come from one of b's two new launches. A date from before the clear would mean
    // that a hidden launch still shows through.
    EXPECT_GT(*shown.lastOpened, clearedAt);
    // A launch here after the clear counts too.
    EXPECT_EQ(launch(shown, 1).openCount, 3);
}

// Marks are ordered by their stamps, not by the order in which the files were written.
TEST_F(SyncDevicesTest, TheLatestMarkWinsWhicheverIsWrittenLast)
{
    const Game zelda = game("Zelda");
    // A: mark at 12:10. B: unmark at 12:05, but its folder was away and it writes only later.
    use(0);
    now = utc("2025-03-10T12:10:00Z");
    GameFavoritesSyncManager::setFavorite(true, zelda);
    GameFavoritesSyncManager::flush();
    use(1);
    // The true time goes back five minutes, so the file written second carries the older stamp. If
    // the last write won, Zelda would end up unmarked.
    now = utc("2025-03-10T12:05:00Z");
    GameFavoritesSyncManager::setFavorite(false, zelda);
    GameFavoritesSyncManager::flush();
    for (const qsizetype machine : {0, 1}) {
        use(machine);
        // With this preference set the machine passes for one that has reconciled before, so what
        // follows tests the merging of marks and not a first run.
        AppPrefs::setValue(GameFavoritesSyncManager::bootstrappedKey, true);
        EXPECT_EQ(GameFavoritesSyncManager::reconcile({zelda})[0].favorite, true) << machine;
    }
    // An undated favorite of older builds' shared file loses to a dated unmark.
    writeFile(shared + QStringLiteral("/favorites.json"),
              QJsonDocument(FavoritesStore{{game("Metroid").statsSyncKey()}}.toJson()).toJson());
    use(1);
    // An entry without a date still counts as a favorite as long as nothing dated speaks against
    // it. The unmark below then supplies such a date.
    EXPECT_EQ(GameFavoritesSyncManager::reconcile({game("Metroid")})[0].favorite, true);
    GameFavoritesSyncManager::setFavorite(false, game("Metroid"));
    GameFavoritesSyncManager::flush();
    use(0);
    EXPECT_EQ(GameFavoritesSyncManager::reconcile({game("Metroid")})[0].favorite, false);
}

// A toggle made after seeing another one must beat it, even from a slower clock. Where the earlier
// toggle had not been seen, the stamps are all there is to decide by.
TEST_F(SyncDevicesTest, TheLastToggleWinsWhateverTheClocksSay)
{
    struct Toggle {
        qsizetype machine;
        int clockOffset; // seconds from the true time
        // Stands for the machine having seen the others' marks. Its own earlier toggles count as
        // seen without it, as the case of a restart without a look shows.
        bool looks;      // the library was shown (reconciled) on that machine before the toggle
        bool mark;
    };
    struct Case {
        const char* name;
        std::vector<Toggle> toggles;
        bool favorite;
    };
    // In the first case a marks at clock +300 and b, two true seconds later, unmarks at clock +4.
    // By clock alone the mark would win, but b had seen it, so the unmark must. The case where b
    // did not look has the same two times and expects the opposite.
    const std::vector<Case> cases{
        {"an unmark after seeing a mark from a clock ahead",
         {{0, 300, true, true}, {1, 2, true, false}},
         false},
        {"a clock set back keeps its own unmark", {{0, 300, true, true}, {0, 0, true, false}}, false},
        {"the same after a restart without a look", {{0, 300, true, true}, {0, 0, false, false}}, false},
        {"three machines, each seeing the one before",
         {{0, 300, true, true}, {1, 2, true, false}, {2, -100, true, true}},
         true},
        {"a mark after seeing an unmark from a clock ahead",
         {{1, 600, true, false}, {0, 0, true, true}},
         true},
        // Not seen yet: the stamps decide, and the clock ahead wins.
        {"an unmark made before the mark arrived", {{0, 300, true, true}, {1, 2, false, false}}, true},
        {"toggles within one second",
         {{0, 0, true, true}, {0, -2, false, false}, {0, -4, false, true}},
         true},
    };
    const Game zelda = game("Zelda");
    // The toggles move `now`, so each case counts its true time from this saved start and does not
    // inherit the clock of the case before.
    const QDateTime start = now;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        addDevice("c");
        QDateTime truth = start;
        for (const Toggle& toggle : c.toggles) {
            use(toggle.machine); // each switch is a restart
            AppPrefs::setValue(GameFavoritesSyncManager::bootstrappedKey, true);
            // Toggles lie two true seconds apart. Offsets of 0, -2 and -4 therefore cancel that
            // out and give three toggles the same clock reading; the last of them must still win.
            now = truth.addSecs(toggle.clockOffset);
            if (toggle.looks)
                GameFavoritesSyncManager::reconcile({zelda});
            GameFavoritesSyncManager::setFavorite(toggle.mark, zelda);
            GameFavoritesSyncManager::flush();
            truth = truth.addSecs(2);
        }
        // Machine c is asked as well where it toggled nothing: a mere reader has to reach the same
        // answer from the files alone.
        for (qsizetype machine = 0; machine < devices.size(); ++machine) {
            use(machine);
            AppPrefs::setValue(GameFavoritesSyncManager::bootstrappedKey, true);
            EXPECT_EQ(GameFavoritesSyncManager::reconcile({zelda})[0].favorite, c.favorite) << machine;
        }
    }
}

// Random toggles on three machines whose clocks differ by up to 20 minutes. Each machine looks
// before it toggles, so the expected mark of a title is simply the last one made in the loop.
TEST_F(SyncDevicesTest, ToggleAfterToggleWithSkewedClocksEveryMachineAgrees)
{
    // A new seed each run covers new orders; the trace prints it on failure, and putting that
    // number here repeats the run.
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    addDevice("c");
    const QList<Game> titles{game("Zelda"), game("Metroid")};
    int offsets[3];
    for (int& offset : offsets)
        offset = std::uniform_int_distribution<int>(-600, 600)(random);
    // Stays empty for a title that was never toggled, which the comparison at the end treats as
    // not a favorite.
    std::optional<bool> truth[2];
    QDateTime trueTime = now;
    for (int i = 0; i < 40; ++i) {
        const qsizetype machine = std::uniform_int_distribution<qsizetype>(0, 2)(random);
        const qsizetype title = std::uniform_int_distribution<qsizetype>(0, 1)(random);
        const bool mark = std::bernoulli_distribution(0.5)(random);
        // A step may be 0 seconds, so two toggles can fall on the same true second and must still
        // be put in order.
        trueTime = trueTime.addSecs(std::uniform_int_distribution<int>(0, 3)(random));
        now = trueTime.addSecs(offsets[machine]);
        use(machine); // a restart, which then shows the library
        AppPrefs::setValue(GameFavoritesSyncManager::bootstrappedKey, true);
        // Without this look the machine might not have seen the previous toggle, its stamp alone
        // would decide, and `truth` would no longer be the right expectation.
        GameFavoritesSyncManager::reconcile(titles);
        GameFavoritesSyncManager::setFavorite(mark, titles[title]);
        // Written out before the next round, since the next machine can only see what is in the
        // shared folder.
        GameFavoritesSyncManager::flush();
        truth[title] = mark;
    }
    // Joins after the last toggle, with no copies, journal or toggles of its own, so its answer
    // rests on what the others left in the shared folder.
    addDevice("new");
    for (qsizetype machine = 0; machine < devices.size(); ++machine) {
        SCOPED_TRACE(devices[machine].name.toStdString());
        use(machine);
        AppPrefs::setValue(GameFavoritesSyncManager::bootstrappedKey, true);
        const QList<Game> shown = GameFavoritesSyncManager::reconcile(titles);
        for (qsizetype title = 0; title < 2; ++title)
            EXPECT_EQ(shown[title].favorite.value_or(false), truth[title].value_or(false)) << title;
    }
}

// A library count can include launches that other machines already hold in their files. When it is
// used as a seed, only the part nobody else accounts for may be added.
TEST_F(SyncDevicesTest, SeedsNeverCountTwice)
{
    const Game zelda = game("Zelda");
    use(1);
    launch(zelda, 3);
    // A first reconcile of a machine with 10 launches of its own: 3 + 10.
    use(0);
    // A first run: the library's 10 launches were never in any sync file, so they are added in
    // full to b's 3.
    Game shown = GameStatsSyncManager::reconcile({game("Zelda", 10, 600)})[0];
    EXPECT_EQ(shown.openCount, 13);
    EXPECT_EQ(shown.totalPlayTimeSeconds, 600);

    // Its own data lost later (shared file, copy and journal gone): the library's 13 stay 13.
    QFile::remove(ownStats(0));
    QDir(devices[0].data + QStringLiteral("/SyncCopies/") + ids[0]).removeRecursively();
    use(0);
    // The library now shows 13, of which b's file holds 3, so a takes back 10. Seeding all 13
    // again would show 16.
    shown = GameStatsSyncManager::reconcile({shown})[0];
    EXPECT_EQ(shown.openCount, 13);
    use(1);
    // b works the total out from the files, its own 3 and a's 10, which proves that a wrote the
    // reduced seed and did not merely display the right number.
    EXPECT_EQ(GameStatsSyncManager::reconcile({zelda})[0].openCount, 13);
}

// Counters of another machine only grow, so a version of its file with smaller ones must be an old
// one. Machine a goes on using the newest state it has seen, kept in its own copies.
TEST_F(SyncDevicesTest, AnOlderCopyOfAnotherMachinesFilePutBackLowersNothing)
{
    enum class Then { nothing, folderDeleted, clearedAndRestarted };
    struct Case {
        const char* name;
        Then then;
        // Without a clear it is b's 10 launches, whatever happens to b's files. After a's clear it
        // is 0, and must stay 0 when b's full file returns.
        qint64 opens; // what machine a shows in the end
    };
    const std::vector<Case> cases{
        {"older copy put back", Then::nothing, 10},
        {"older copy put back, then the folder deleted", Then::folderDeleted, 10},
        {"a clear while the older copy is back", Then::clearedAndRestarted, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        const Game zelda = game("Zelda");
        const QString folderB = shared + QStringLiteral("/devices/") + ids[1];
        const QString favoritesB = folderB + QStringLiteral("/favorites.json");
        use(0);
        launch(game("Metroid"), 1); // a has a file of its own: nothing to seed

        // B launches 5 times and marks; the sync tool keeps that version of its files.
        use(1);
        launch(zelda, 5);
        GameFavoritesSyncManager::setFavorite(true, zelda);
        GameFavoritesSyncManager::flush();
        // The older version holds 5 launches and the mark; the state that follows holds 10 and the
        // unmark. Either kind of data falling back is then visible.
        const QByteArray olderStats = readFile(ownStats(1));
        const QByteArray olderFavorites = readFile(favoritesB);
        now = now.addSecs(60);
        launch(zelda, 5);
        GameFavoritesSyncManager::setFavorite(false, zelda);
        GameFavoritesSyncManager::flush();

        use(0);
        // Machine a has to see the newer state once before the old files return. Had it not,
        // nothing could tell it that they are old.
        Game shown = GameFavoritesSyncManager::reconcile(GameStatsSyncManager::reconcile({zelda}))[0];
        EXPECT_EQ(shown.openCount, 10);
        EXPECT_EQ(shown.favorite.value_or(false), false);
        writeFile(ownStats(1), olderStats);
        writeFile(favoritesB, olderFavorites);
        shown = GameFavoritesSyncManager::reconcile(GameStatsSyncManager::reconcile({shown}))[0];
        EXPECT_EQ(shown.openCount, 10);

        // With b's folder gone, the numbers can come only from a's copy of it. If the old file had
        // replaced that copy in the step before, 5 would show here.
        if (c.then == Then::folderDeleted) {
            ASSERT_TRUE(QDir(folderB).removeRecursively());
        } else if (c.then == Then::clearedAndRestarted) {
            now = now.addSecs(60);
            // The clear has to cover the 10 launches a has seen, not the 5 in the file at this
            // moment. Otherwise the other 5 would reappear once b writes its full file again.
            GameStatsSyncManager::clearStats({shown});
            GameStatsSyncManager::flush();
            // B starts again and writes its own file back from its copy.
            use(1);
            GameStatsSyncManager::reconcile({zelda});
            clock.runAll();
            GameStatsSyncManager::flush();
            // Makes sure b really replaced the old file; if it had not, the checks below would
            // pass without testing its return.
            EXPECT_NE(readFile(ownStats(1)), olderStats);
            use(0);
        }
        shown = GameFavoritesSyncManager::reconcile(GameStatsSyncManager::reconcile({shown}))[0];
        EXPECT_EQ(shown.openCount.value_or(0), c.opens);
        EXPECT_EQ(shown.favorite.value_or(false), false);
        // The rounds before could still be answered from memory. After a restart the clear and the
        // newest counts must come from what was stored.
        use(0); // a restart reads the copies again
        shown = GameFavoritesSyncManager::reconcile(GameStatsSyncManager::reconcile({shown}))[0];
        EXPECT_EQ(shown.openCount.value_or(0), c.opens);
        EXPECT_EQ(shown.favorite.value_or(false), false);
    }
}

// Machine a re-seeds (its own file, copies and journal gone) while b's file is away for a while:
// the library's count waits until b is seen, then counts what b does not hold.
TEST_F(SyncDevicesTest, AReSeedWaitsUntilAnotherMachineIsSeen)
{
    // `onB` and `onA` add up to the library's count at the time of the loss. `whileAway` comes on
    // top and must be kept apart from it, since it was recorded properly.
    struct Case {
        const char* name;
        int onB;       // launches of b, in a's library already
        int onA;       // a's own launches, lost with its file
        int whileAway; // a's launches while b's file is away
        bool lateOnB;  // b has no file at all before a's re-seed
    };
    // The third case in numbers: the library has 10, and 2 more launches make 12 while b is away.
    // When b's file returns with 5, a's share of the 10 becomes 5, and 5 + 5 + 2 is again 12.
    const std::vector<Case> cases{
        {"a home new to the folder, all launches b's", 10, 0, 0, false},
        {"own data lost, half of it b's", 5, 5, 0, false},
        {"own data lost, launches while b is away", 5, 5, 2, false},
        {"nothing of b's, b's file comes later", 0, 10, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        const Game zelda = game("Zelda");
        const qint64 library = c.onB + c.onA;
        const QString bFile = ownStats(1);
        const QString away = bFile + QStringLiteral(".away");
        if (!c.lateOnB) {
            use(1);
            launch(game("Metroid"), 1);
            launch(zelda, c.onB);
            // Under the other name the file is no longer found as b's statistics, so for machine a
            // there is nothing to subtract from its library yet.
            ASSERT_TRUE(QFile::rename(bFile, away));
        }
        use(0);
        if (c.onA > 0)
            launch(zelda, c.onA);
        QFile::remove(ownStats(0));
        for (const char* folder : {"/PendingSync", "/SyncCopies"})
            QDir(devices[0].data + QLatin1String(folder)).removeRecursively();
        // The preferences survive the loss and say that this machine reconciled before. Its
        // library may thus contain launches of others, which is why the seed cannot be taken at
        // face value.
        AppPrefs::setValue(GameStatsSyncManager::bootstrappedKey, true);

        use(0);
        // Ten seconds of play per launch lets the test follow the play time separately from the
        // launches.
        Game shown = GameStatsSyncManager::reconcile({game("Zelda", library, 10 * library)})[0];
        EXPECT_EQ(shown.openCount, library);
        EXPECT_EQ(shown.totalPlayTimeSeconds, 10 * library);
        shown = launch(shown, c.whileAway);
        EXPECT_EQ(shown.openCount, library + c.whileAway);
        // The count still waiting to be settled must survive a restart, without being taken from
        // the library a second time.
        use(0);
        shown = GameStatsSyncManager::reconcile({shown})[0];
        EXPECT_EQ(shown.openCount, library + c.whileAway);

        if (c.lateOnB) {
            use(1);
            // In the last case b turns up with a file that knows nothing of Zelda. Nothing is
            // subtracted then: all 10 are a's, and with the one launch since it makes 11.
            launch(game("Metroid"), 1);
        } else {
            ASSERT_TRUE(QFile::rename(away, bFile));
        }
        const qint64 truth = library + c.whileAway;
        use(0);
        shown = GameStatsSyncManager::reconcile({shown})[0];
        EXPECT_EQ(shown.openCount, truth);
        EXPECT_EQ(shown.totalPlayTimeSeconds, 10 * library);
        // The key marks a claim that still waits for another machine. Once b has been seen it has
        // to go, or a later run would work on the same claim again.
        EXPECT_FALSE(AppPrefs::contains(GameStatsSyncManager::claimKey));
        use(0);
        EXPECT_EQ(GameStatsSyncManager::reconcile({shown})[0].openCount, truth);
        use(1);
        EXPECT_EQ(GameStatsSyncManager::reconcile({zelda})[0].openCount, truth);
        const QString home = dir.filePath(QStringLiteral("machines/new"));
        // Appended by hand, with the folder preference written in between two `use()` calls, so
        // the reconcile that follows is a start with the shared folder already set.
        devices.append(Device{QStringLiteral("new"), home + QStringLiteral("/Zorvane.conf"), home});
        use(2);
        AppPrefs::setValue(SharedSavesFolder::preferenceKey, shared);
        use(2);
        const Game onNew = GameStatsSyncManager::reconcile({zelda})[0];
        EXPECT_EQ(onNew.openCount, truth);
        EXPECT_EQ(onNew.totalPlayTimeSeconds, 10 * library);
    }
}

// An id stored in the preferences must not travel with a copied home: two machines writing to one
// device folder would overwrite each other's counters.
TEST_F(SyncDevicesTest, AHomeCopiedToAnotherMachineGetsItsOwnIdAndCountsNothingTwice)
{
    const QString machineA = dir.filePath(QStringLiteral("machine-id-a"));
    const QString machineC = dir.filePath(QStringLiteral("machine-id-c"));
    writeFile(machineA, "0123456789abcdef0123456789abcdef\n");
    writeFile(machineC, "fedcba9876543210fedcba9876543210\n");
    AppPrefs::useMachineIdFiles({machineA});
    use(0);
    // Asked for again instead of taken from `ids[0]`, because the machine-id files were replaced
    // after that one was read.
    const QString idOnA = AppPrefs::deviceID();
    Game onA = GameStatsSyncManager::reconcile({game("Zelda", 4, 40)})[0];
    onA = launch(onA, 1);
    EXPECT_EQ(onA.openCount, 5);

    // The whole home, preferences and app-data folder included, copied to machine C.
    const QString copiedHome = dir.filePath(QStringLiteral("machines/c"));
    // Machine a's settings file lies inside its data folder, so this one copy brings the stored
    // id, the journals and the local copies along.
    ASSERT_TRUE(LocalFileSystem::shared().copyItem(devices[0].data, copiedHome).ok());
    devices.append(Device{QStringLiteral("c"), copiedHome + QStringLiteral("/Zorvane.conf"), copiedHome});
    AppPrefs::useMachineIdFiles({machineC});
    use(2);
    const QString idOnC = AppPrefs::deviceID();
    EXPECT_NE(idOnC, idOnA);
    // A second call must give the same id. A new one each time would leave a new device folder
    // behind and split the counts.
    EXPECT_EQ(AppPrefs::deviceID(), idOnC);
    const Game onC = GameStatsSyncManager::reconcile({onA})[0];
    // The copied library shows the 5 launches a's file already holds. Seeding them under c's new
    // id would give 10.
    EXPECT_EQ(onC.openCount, 5);

    AppPrefs::useMachineIdFiles({machineA});
    use(0);
    // The original keeps its id, so it goes on with its own file and its 5 launches are not seeded
    // anew.
    EXPECT_EQ(AppPrefs::deviceID(), idOnA);
    EXPECT_EQ(GameStatsSyncManager::reconcile({onA})[0].openCount, 5);
    // The list is set through a static call and would outlast this test, so the system's usual
    // paths are put back for the next ones.
    AppPrefs::useMachineIdFiles(
        {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")});
}

// Statistics in the shared root are read along with the device folders, and a machine moves just
// its own entry into its own file. The root file stays as it was, for machines that still use it.
TEST_F(SyncDevicesTest, OlderBuildsFilesAreReadAndMigratedButNeverWritten)
{
    // What the shared root held before: every machine's counters in one "stats.json", plus a
    // sync tool's conflict copy of it and a damaged copy set aside.
    const Game zelda = game("Zelda");
    StatsStore root;
    root.games[zelda.statsSyncKey()].openCounts = {{ids[0], 4}, {ids[1], 6}};
    root.games[zelda.statsSyncKey()].playSeconds = {{ids[0], 40}};
    StatsStore conflict;
    // The conflict copy has 7 launches for b where the main file has 6. They are two versions of
    // one counter, so the larger counts and they are not added up.
    conflict.games[zelda.statsSyncKey()].openCounts = {{ids[1], 7}};
    StatsStore aside;
    // A set-aside file must not be read at all. The 99 is far above the other numbers, so it would
    // stand out in any total.
    aside.games[zelda.statsSyncKey()].openCounts = {{ids[1], 99}};
    writeFile(shared + QStringLiteral("/stats.json"), QJsonDocument(root.toJson()).toJson());
    writeFile(shared + QStringLiteral("/stats.sync-conflict-20250301-101010-ABCDEFG.json"),
              QJsonDocument(conflict.toJson()).toJson());
    writeFile(shared + QStringLiteral("/stats.corrupt-2025-03-01T10-10-10Z.json"),
              QJsonDocument(aside.toJson()).toJson());
    const QByteArray rootBytes = readFile(shared + QStringLiteral("/stats.json"));

    use(0);
    // 4 from a and the larger of 6 and 7 from b make 11. The 4 in the library are the same
    // launches as a's entry and add nothing.
    EXPECT_EQ(GameStatsSyncManager::reconcile({game("Zelda", 4, 40)})[0].openCount, 11);
    // Machine A's entry became its own data.
    const auto own = SyncStoreIO::read<StatsStore>(ownStats(0), fs);
    ASSERT_TRUE(own.value);
    // Compares the whole map, not just a's value: b's entry must not be taken along, as it is for
    // b to move.
    EXPECT_EQ(own.value->games.value(zelda.statsSyncKey()).openCounts, (QMap<QString, qint64>{{ids[0], 4}}));
    launch(zelda, 1);
    EXPECT_EQ(readFile(shared + QStringLiteral("/stats.json")), rootBytes);
    use(1);
    // a's 4 and its new launch, plus b's 7. The migrated entry and the one still in the root count
    // once.
    EXPECT_EQ(GameStatsSyncManager::reconcile({zelda})[0].openCount, 12);
}

// Whatever lies in the devices folder may be wrong or hostile in size and content; none of it may
// lower a count, overflow it or stop the reconcile.
TEST_F(SyncDevicesTest, OtherDevicesFilesAreOutsideInput)
{
    const Game zelda = game("Zelda");
    const QString stranger = QStringLiteral("CCCCCCCC-0000-0000-0000-000000000003");
    StatsStore negative;
    // A negative count would take launches away from other machines, so it has to add nothing. The
    // play time is the largest value the type can hold, ready to overflow at the next addition.
    negative.games[zelda.statsSyncKey()].openCounts = {{stranger, -50}};
    negative.games[zelda.statsSyncKey()].playSeconds = {{stranger, std::numeric_limits<qint64>::max()}};
    writeFile(shared + QStringLiteral("/devices/") + stranger + QStringLiteral("/stats.json"),
              QJsonDocument(negative.toJson()).toJson());
    StatsStore ignored;
    ignored.games[zelda.statsSyncKey()].openCounts = {{stranger, 1000}};
    // The folder name is not a device id, so the file must be left out. If it were read, its 1000
    // launches would show in the count below.
    writeFile(shared + QStringLiteral("/devices/not-a-device/stats.json"),
              QJsonDocument(ignored.toJson()).toJson());
    QFile huge(shared + QStringLiteral("/devices/DDDDDDDD-0000-0000-0000-000000000004/stats.json"));
    // Opening a file for writing does not create its folder, so that is made first. `resize` then
    // grows the file without the test having to write 33 MiB.
    QDir().mkpath(QFileInfo(huge).path());
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(33 * 1024 * 1024));
    huge.close();

    use(0);
    // These 10 seconds on top of the stranger's maximum would wrap round to a negative number; the
    // sum has to stop at the maximum instead.
    GameStatsSyncManager::recordPlaytime(10, zelda);
    GameStatsSyncManager::flush();
    const Game shown = GameStatsSyncManager::reconcile({zelda})[0];
    EXPECT_EQ(shown.openCount, 0);
    EXPECT_EQ(shown.totalPlayTimeSeconds, std::numeric_limits<qint64>::max()); // saturated
}

// Each machine has a folder of its own here, and a copier that lets the later write win carries
// files between them at random moments. Once all changes have been copied, both must show what the
// test kept count of.
TEST_F(SyncDevicesTest, TwoFoldersKeptInStepByALastWriterWinsToolAgreeInTheEnd)
{
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const QString folders[] = {dir.filePath(QStringLiteral("machine a/Nextcloud")),
                               dir.filePath(QStringLiteral("machine b/Nextcloud"))};
    const QString away = folders[1] + QStringLiteral(" (unplugged)");
    LastWriterWinsCopier copier(folders[0], folders[1], random);
    const QList<Game> titles{game("Zelda"), game("Metroid")};
    QList<Game> libraries[2] = {titles, titles};
    for (const qsizetype machine : {0, 1}) {
        QDir().mkpath(folders[machine]);
        use(machine);
        // Replaces the common folder from `SetUp()`, so the two machines meet only through the
        // copier.
        AppPrefs::setValue(SharedSavesFolder::preferenceKey, folders[machine]);
        libraries[machine] = GameStatsSyncManager::reconcile(libraries[machine]);
    }

    int launchesSinceClear[2] = {0, 0}; // per title; Metroid is never cleared
    std::optional<bool> latestMark;
    // One random action on one machine: a launch of either title or a toggle of Zelda, with equal
    // chances. The minute added to the time makes the last toggle made also the one with the
    // latest stamp, as neither clock is skewed.
    const auto step = [&](qsizetype machine) {
        use(machine);
        now = now.addSecs(60);
        const qsizetype title = std::uniform_int_distribution<qsizetype>(0, 1)(random);
        switch (std::uniform_int_distribution<int>(0, 3)(random)) {
        case 0:
        case 1:
            libraries[machine][title] = GameStatsSyncManager::recordLaunch(libraries[machine][title]);
            ++launchesSinceClear[title];
            break;
        case 2:
        case 3: {
            const bool mark = std::bernoulli_distribution(0.5)(random);
            GameFavoritesSyncManager::setFavorite(mark, libraries[machine][0]);
            latestMark = mark;
            break;
        }
        }
        // Written out before the copier may run. With the folder away the changes stay in the
        // journals until a later flush.
        GameStatsSyncManager::flush();
        GameFavoritesSyncManager::flush();
        if (std::bernoulli_distribution(0.5)(random))
            copier.sync();
    };
    // One round carries a's changes to b and b's to a. The second carries whatever the machines
    // write after seeing each other's files.
    const auto quiesce = [&] {
        for (int round = 0; round < 2; ++round) {
            for (const qsizetype machine : {0, 1}) {
                use(machine);
                GameStatsSyncManager::flush();
                GameFavoritesSyncManager::flush();
                copier.sync();
            }
        }
    };

    for (int i = 0; i < 12; ++i)
        step(std::uniform_int_distribution<qsizetype>(0, 1)(random));
    // Machine b's folder is away for a while; its changes wait in its journals.
    ASSERT_TRUE(QDir().rename(folders[1], away));
    for (int i = 0; i < 8; ++i)
        step(std::uniform_int_distribution<qsizetype>(0, 1)(random));
    ASSERT_TRUE(QDir().rename(away, folders[1]));
    // Needed before the clear: a launch of b that a had not seen would outlive the clear and make
    // the expected count of 0 wrong.
    quiesce();

    // Machine a clears Zelda once it has seen everything; launches after that are what counts.
    use(0);
    now = now.addSecs(60);
    GameStatsSyncManager::clearStats({libraries[0][0]});
    // Only Zelda starts again. Metroid's count keeps running, so it also shows whether clearing
    // one title touched another.
    launchesSinceClear[0] = 0;
    for (int i = 0; i < 12; ++i)
        step(std::uniform_int_distribution<qsizetype>(0, 1)(random));
    quiesce();

    for (const qsizetype machine : {0, 1}) {
        use(machine);
        libraries[machine] = GameStatsSyncManager::reconcile(libraries[machine]);
        libraries[machine] = GameFavoritesSyncManager::reconcile(libraries[machine]);
    }
    // The reconciles just above can write files themselves, so these are copied too before the
    // final comparison.
    quiesce();
    for (const qsizetype machine : {0, 1}) {
        SCOPED_TRACE(machine == 0 ? "machine a" : "machine b");
        use(machine);
        const QList<Game> shown =
            GameFavoritesSyncManager::reconcile(GameStatsSyncManager::reconcile(libraries[machine]));
        EXPECT_EQ(shown[0].openCount.value_or(0), launchesSinceClear[0]);
        EXPECT_EQ(shown[1].openCount.value_or(0), launchesSinceClear[1]);
        EXPECT_EQ(shown[0].favorite.value_or(false), latestMark.value_or(false));
    }
}

namespace {

// The object without the members that only newer builds write: what an older reader relies on.
QJsonObject withoutNewerMembers(QJsonObject object)
{
    // The list has to grow with each member that newer builds add, or the checks that use it would
    // no longer read as an older build does.
    for (const char* name : {"clears", "marks", "at", "seen", "claims", "settled"})
        object.remove(QLatin1String(name));
    // Goes down only into the bodies of these operations. An object under another key, such as the
    // games of a store, is left untouched, even if one of its keys has a name from the list.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it->isObject() && (it.key() == QLatin1String("clear") || it.key() == QLatin1String("set") ||
                               it.key() == QLatin1String("seed")))
            *it = withoutNewerMembers(it->toObject());
    }
    return object;
}

// Text that is not a JSON object gives an empty one, so a missing journal shows up as a wrong size
// or an absent member in the caller.
QJsonObject jsonIn(const QString& path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

} // namespace

// Newer members must be additions: an older reader that skips them still has to get valid
// operations and stores. The test strips them from the journals first, then from the files written
// from those journals.
TEST_F(SyncDevicesTest, WhatNewerBuildsWriteReadsWithTheFormsOlderOnesKnow)
{
    const Game zelda = game("Zelda");
    use(0);
    // While the own files cannot be written, the operations stay in the journals, where they can
    // be examined.
    fs.unwritable.insert(ownStats(0));
    const QString favorites =
        shared + QStringLiteral("/devices/") + ids[0] + QStringLiteral("/favorites.json");
    fs.unwritable.insert(favorites);
    // A re-seed while no other machine is seen: a claim, with the game's last launch.
    AppPrefs::setValue(GameStatsSyncManager::bootstrappedKey, true);
    Game metroid = game("Metroid", 4, 40);
    metroid.lastOpened = utc("2025-03-09T20:30:00Z");
    EXPECT_EQ(GameStatsSyncManager::reconcile({metroid})[0].openCount, 4);
    GameStatsSyncManager::recordLaunch(zelda);
    GameStatsSyncManager::clearStats({zelda});
    GameFavoritesSyncManager::setFavorite(true, zelda);

    // Journals: every operation still reads with only the members older builds know.
    const QString journals = devices[0].data + QStringLiteral("/PendingSync/");
    const QJsonArray statsOps =
        jsonIn(journals + QStringLiteral("stats.pending.json")).value("operations").toArray();
    // The seed from the reconcile, the launch and the clear, one operation each. A failed
    // assertion here also keeps the loop from passing over an empty list.
    ASSERT_EQ(statsOps.size(), 3);
    for (const QJsonValue& op : statsOps)
        EXPECT_TRUE(StatsOperation::fromJson(withoutNewerMembers(op.toObject()), nullptr));
    const QJsonArray favoriteOps =
        jsonIn(journals + QStringLiteral("favorites.pending.json")).value("operations").toArray();
    ASSERT_EQ(favoriteOps.size(), 1);
    EXPECT_EQ(FavoritesOperation::fromJson(withoutNewerMembers(favoriteOps[0].toObject()), nullptr),
              (FavoritesOperation{FavoritesOperation::Set{zelda.statsSyncKey(), true}}));

    // Store files: the same documents as far as older builds can tell.
    fs.unwritable.clear();
    // The files can be written again, so the flush applies the waiting operations to the stores.
    GameStatsSyncManager::flush();
    GameFavoritesSyncManager::flush();
    ASSERT_TRUE(jsonIn(ownStats(0)).contains(QLatin1String("claims")));
    const auto stats = StatsStore::fromJson(withoutNewerMembers(jsonIn(ownStats(0))), nullptr);
    ASSERT_TRUE(stats);
    // Without the clears an older build still sees the launch. A clear is thus stored next to the
    // counters and does not reduce them.
    EXPECT_EQ(stats->games.value(zelda.statsSyncKey()).openCounts.value(ids[0]), 1);
    EXPECT_EQ(stats->applied->size(), 1);
    // Read as it is, the claim and the clear are there too.
    const auto whole = StatsStore::fromJson(jsonIn(ownStats(0)), nullptr);
    ASSERT_TRUE(whole);
    // Metroid's 4 launches are held as a claim and not as a's own count, since no other machine
    // has been seen that might already hold some of them.
    EXPECT_EQ(whole->claims.keys(), QStringList{metroid.statsSyncKey()});
    EXPECT_EQ(whole->claims.first().lastOpened, metroid.lastOpened);
    EXPECT_EQ(whole->clears.keys(), QStringList{zelda.statsSyncKey()});
    // Nothing is lost on the way: written again, the document is the same to the byte.
    EXPECT_EQ(SyncJson::compact(whole->toJson()).toStdString(), readFile(ownStats(0)).toStdString());
    const auto marked = FavoritesStore::fromJson(withoutNewerMembers(jsonIn(favorites)), nullptr);
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->favorites, QSet<QString>{zelda.statsSyncKey()});
}

namespace {

// One more launch of `game` by machine `index`, dated `at`, in its file in the shared folder, as
// the sync tool delivers it.
void deliverLaunch(const QString& file, const QString& device, const Game& game, const QDateTime& at)
{
    // Goes past the managers and changes b's file directly, so machine a stays current and learns
    // of the launch only by reading. A file that cannot be read starts as an empty store.
    StatsStore store =
        SyncStoreIO::read<StatsStore>(file, LocalFileSystem::shared()).value.value_or(StatsStore());
    // The new id on every call makes each delivery a launch of its own, not a repeat of one
    // already applied.
    StatsOperation{StatsOperation::Launch{uuidText(QUuid::createUuid()), game.statsSyncKey(), device, at}}
        .apply(store);
    writeFile(file, QJsonDocument(store.toJson()).toJson(QJsonDocument::Compact));
}

} // namespace

// A reset worked out in steps (its files read, worked out and written on a worker) while this
// machine and another go on: what is recorded after the reset counts after it, and a last-played
// date shows only with launches to show.
TEST_F(SyncDevicesTest, WhatIsRecordedWhileAResetIsWorkedOutCountsAfterIt)
{
    const Game zelda = game("Zelda");
    // The flush writes the launch at once, while the two lambdas below leave it to the debounce by
    // moving the test clock 500 ms.
    const auto launchAtOnce = [](const Game& g) {
        GameStatsSyncManager::recordLaunch(g);
        GameStatsSyncManager::flush();
    };
    const auto launchDebounced = [this](const Game& g) {
        GameStatsSyncManager::recordLaunch(g);
        clock.advance(500ms);
    };
    const auto aMinuteOfPlay = [this](const Game& g) {
        GameStatsSyncManager::recordPlaytime(60, g);
        clock.advance(500ms);
    };
    // The date lies between the preparing of the reset and the present, half a minute from each.
    // By date alone the launch would always count after the reset; the cases show that it depends
    // on whether the reset read it.
    const auto launchOnB = [this](const Game& g) { deliverLaunch(ownStats(1), ids[1], g, now.addSecs(-30)); };
    // `justStarted`: the reset comes first in a run, before the journal is taken over, so it is
    // worked out when it is taken in.
    enum class When { beforeTheRead, whileTheResetWaitsForThePool, afterTheRead, justStarted };
    struct Case {
        const char* name;
        std::function<void(const Game&)> meanwhile;
        When when;
        qint64 opens;
        qint64 seconds;
        bool lastPlayed;
    };
    const std::vector<Case> cases{
        {"nothing", [](const Game&) {}, When::beforeTheRead, 0, 0, false},
        {"a launch written at once", launchAtOnce, When::beforeTheRead, 1, 0, true},
        {"a launch written after its debounce", launchDebounced, When::beforeTheRead, 1, 0, true},
        {"a minute of play", aMinuteOfPlay, When::beforeTheRead, 0, 60, false},
        {"a launch while the reset waits for a busy pool", launchDebounced,
         When::whileTheResetWaitsForThePool, 1, 0, true},
        {"another machine's launch read by the reset", launchOnB, When::beforeTheRead, 0, 0, false},
        {"another machine's launch after the reset's read", launchOnB, When::afterTheRead, 1, 0, true},
        {"a launch written after its debounce, the reset first in a run", launchDebounced, When::justStarted,
         1, 0, true},
    };
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        use(1);
        launch(zelda, 2);
        use(0);
        const Game shown = launch(GameStatsSyncManager::reconcile({zelda})[0], 3);
        ASSERT_EQ(shown.openCount, 5);

        now = now.addSecs(60);
        // Starts a new run and does nothing else in it, so the reset is the first thing the
        // manager is asked for.
        if (c.when == When::justStarted)
            use(0);
        // Returns the reset in two halves: `run` for a worker, `finish` for this thread
        // afterwards. What is recorded from here on belongs after the reset, even if `run` has yet
        // to start.
        const GameStatsSyncManager::Clearing clearing = GameStatsSyncManager::prepareClear({shown});
        now = now.addSecs(60);
        switch (c.when) {
        case When::beforeTheRead:
        case When::justStarted:
            c.meanwhile(shown);
            clearing.run();
            break;
        case When::whileTheResetWaitsForThePool: {
            // Tasks waiting on this semaphore take up both threads of the pool, so the reset stays
            // queued while the launch is recorded and its debounce passes.
            QSemaphore busy;
            for (int i = 0; i < pool.maxThreadCount(); ++i)
                pool.start([&busy] { busy.acquire(); });
            QFuture<void> running = QtConcurrent::run(&pool, clearing.run);
            c.meanwhile(shown);
            // Proves that the launch really came before the reset had run. Without this the case
            // could pass without testing the overlap.
            EXPECT_FALSE(running.isFinished());
            busy.release(pool.maxThreadCount());
            running.waitForFinished();
            break;
        }
        case When::afterTheRead:
            clearing.run();
            c.meanwhile(shown);
            break;
        }
        clearing.finish();
        clock.runAll();
        GameStatsSyncManager::flush();
        // Both machines are asked, because the result has to come from the shared files as well as
        // from what a kept in memory.
        for (const qsizetype machine : {0, 1}) {
            SCOPED_TRACE(devices[machine].name.toStdString());
            use(machine);
            const Game after = GameStatsSyncManager::reconcile({zelda})[0];
            EXPECT_EQ(after.openCount.value_or(0), c.opens);
            EXPECT_EQ(after.totalPlayTimeSeconds.value_or(0), c.seconds);
            // A date must not show without launches: after a minute of play with no launch there
            // is play time but no last-played date.
            EXPECT_EQ(after.lastOpened.has_value(), c.lastPlayed);
        }
    }
}

// Machines whose own statistics were lost re-seed from their libraries; whatever the sync tool
// delivers afterwards, and in whichever order, every launch counts once.
TEST_F(SyncDevicesTest, ReSeedsOfLostStatisticsCountEveryLaunchOnce)
{
    const Game zelda = game("Zelda");
    const QString old = shared + QStringLiteral(" (old)");
    // Its app-data folder gone, preferences kept (so it knows it had reconciled before).
    const auto loseData = [this](qsizetype machine) {
        for (const char* folder : {"/PendingSync", "/SyncCopies"})
            QDir(devices[machine].data + QLatin1String(folder)).removeRecursively();
    };
    const auto folderAway = [&] {
        // The folder may be left from an earlier case, and renaming onto an existing folder fails.
        QDir(old).removeRecursively();
        ASSERT_TRUE(QDir().rename(shared, old));
        QDir().mkpath(shared);
    };
    // The library as it was before: 10 launches, 5 on each machine.
    const Game library = game("Zelda", 10, 100);
    struct Case {
        const char* name;
        std::function<void()> afterTheLoss;
        qint64 truth;
    };
    const std::vector<Case> cases{
        {"the old folder delivered after one machine re-seeded",
         [&] {
             // Machine a claims its library's 10 on the empty folder, then the old files return
             // with 5 launches each. They are the same 10, so adding claim and files would show up
             // to 20.
             loseData(0);
             folderAway();
             use(0);
             EXPECT_EQ(GameStatsSyncManager::reconcile({library})[0].openCount, 10);
             // The old files come back over the new ones.
             for (const qsizetype machine : {0, 1})
                 writeFile(ownStats(machine), readFile(old + ownStats(machine).mid(shared.size())));
         },
         10},
        {"two machines re-seed on an empty folder, each settling before the other's settled file arrives",
         [&] {
             loseData(0);
             loseData(1);
             folderAway();
             const QString aside = ownStats(0) + QStringLiteral(".late");
             use(0);
             // Both machines claim the same 10 launches without seeing each other, and each adds
             // one of its own. The truth is 10 + 1 + 1 = 12; counting both claims would give 22.
             launch(GameStatsSyncManager::reconcile({library})[0], 1);
             ASSERT_TRUE(QFile::rename(ownStats(0), aside)); // not delivered yet
             use(1);
             EXPECT_EQ(launch(GameStatsSyncManager::reconcile({library})[0], 1).openCount, 11);
             ASSERT_TRUE(QFile::rename(aside, ownStats(0)));
             // Taken before a sees b, so it is a's file with the claim still open. b is shown this
             // version later, although a has settled by then.
             const QByteArray unsettled = readFile(ownStats(0));
             use(0);
             EXPECT_EQ(GameStatsSyncManager::reconcile({library})[0].openCount, 12);
             GameStatsSyncManager::flush();
             const QByteArray latest = readFile(ownStats(0));
             writeFile(ownStats(0), unsettled); // b is still shown a's earlier file
             use(1);
             EXPECT_EQ(GameStatsSyncManager::reconcile({library})[0].openCount, 12);
             GameStatsSyncManager::flush();
             // Now a's settled file arrives. Both machines settled against an unsettled one, and
             // the 10 may neither be dropped by both nor kept by both.
             writeFile(ownStats(0), latest);
         },
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        for (const qsizetype machine : {0, 1}) {
            use(machine);
            AppPrefs::setValue(GameStatsSyncManager::bootstrappedKey, true);
            launch(zelda, 5);
        }
        c.afterTheLoss();
        // Settling on one machine can change what the other reads next, so the second round checks
        // that the total has come to rest and does not swing.
        for (int round = 0; round < 2; ++round) {
            for (const qsizetype machine : {0, 1}) {
                SCOPED_TRACE(devices[machine].name.toStdString());
                use(machine);
                EXPECT_EQ(GameStatsSyncManager::reconcile({library})[0].openCount, c.truth);
                GameStatsSyncManager::flush();
            }
        }
        // A machine without any history sums up just what the files say, which shows that the
        // others' totals do not depend on their own copies.
        addDevice("new");
        EXPECT_EQ(GameStatsSyncManager::reconcile({zelda})[0].openCount, c.truth);
    }
}

// A favorite toggled while the shared folder is away comes after every mark this machine has
// seen, in this run or an earlier one, whatever the clocks say; it is applied once the folder is
// back.
TEST_F(SyncDevicesTest, AToggleWhileTheShareIsAwayComesAfterEveryMarkSeen)
{
    constexpr qint64 day = 24 * 3600;
    constexpr qint64 year = 365 * day;
    struct Case {
        const char* name;
        qint64 markClock;   // seconds ahead of the true time, of the machine that marks
        qint64 unmarkClock; // of the machine that unmarks
        bool sameMachine;
    };
    // For "a slower clock saw the mark: 300 s", the mark is stamped at +0. The unmark follows 4
    // true seconds later on a clock 300 behind, so it reads -296 and yet has to win.
    const std::vector<Case> cases{
        {"a clock set back 300 s", 300, 0, true},
        {"a clock set back a year", year, 0, true},
        {"a clock a year ahead, then a day behind", year, -day, true},
        {"a slower clock saw the mark: 300 s", 0, -300, false},
        {"a slower clock saw the mark: a year", year, 0, false},
        {"a slower clock saw the mark: a day behind a year ahead", year, -day, false},
        {"both behind", -100, -400, false},
    };
    const Game zelda = game("Zelda");
    const QString away = shared + QStringLiteral(" (away)");
    const QDateTime start = now;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        now = start;
        const qsizetype unmarking = c.sameMachine ? 0 : 1;
        // Set before `use()`, which copies the skew into the environment.
        devices[0].skew = c.markClock;
        use(0);
        AppPrefs::setValue(GameFavoritesSyncManager::bootstrappedKey, true);
        GameFavoritesSyncManager::reconcile({zelda});
        GameFavoritesSyncManager::setFavorite(true, zelda);
        GameFavoritesSyncManager::flush();
        now = now.addSecs(2);
        if (!c.sameMachine) {
            // Gives b the chance to remember the mark. The `use()` after the folder has gone
            // starts a new run, so that memory has to come from b's own stored data.
            use(1); // sees the mark in an earlier run
            AppPrefs::setValue(GameFavoritesSyncManager::bootstrappedKey, true);
            EXPECT_EQ(GameFavoritesSyncManager::reconcile({zelda})[0].favorite, true);
            now = now.addSecs(2);
        }
        ASSERT_TRUE(QDir().rename(shared, away));
        devices[unmarking].skew = c.unmarkClock;
        use(unmarking); // a restart with the folder away
        GameFavoritesSyncManager::setFavorite(false, zelda);
        // There is no folder to write to, so the unmark must wait in the journal with the stamp it
        // got now.
        GameFavoritesSyncManager::flush();
        ASSERT_TRUE(QDir().rename(away, shared));
        // Another restart: the waiting unmark is read back from the journal and applied to the
        // folder that has returned.
        use(unmarking);
        GameFavoritesSyncManager::flush();
        now = now.addSecs(2);
        for (qsizetype machine = 0; machine < devices.size(); ++machine) {
            use(machine);
            AppPrefs::setValue(GameFavoritesSyncManager::bootstrappedKey, true);
            // The machine that made the mark must give way too, though its own clock may be a year
            // ahead of the one that unmarked.
            EXPECT_EQ(GameFavoritesSyncManager::reconcile({zelda})[0].favorite, false) << machine;
        }
        devices[0].skew = devices[1].skew = 0;
    }
}
