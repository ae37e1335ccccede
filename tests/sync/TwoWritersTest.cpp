/*
 * Checks that launches and play times survive when two real processes write to one shared folder.
 * The test program starts itself again with an environment variable that names a child role; the
 * child takes its data and config folders from two more variables, records through
 * GameStatsSyncManager, flushes and exits. The parent must write each child's preferences before
 * starting it, because that is how the child learns the shared folder. It then acts as a machine
 * of its own, with its own journal and copies folder, and reconciles to see the totals. Settings
 * file and environment are process-wide, so each case puts them back at its end.
 */
#include "SyncTestSupport.h"
#include "core/AppPrefs.h"
#include "core/Game.h"
#include "platform/SharedSavesFolder.h"
#include "support/ChildRole.h"
#include "support/GameBuilder.h"
#include "support/HangBound.h"
#include "sync/GameStatsSyncManager.h"
#include "sync/StatsStore.h"
#include "sync/SyncStoreIO.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

// The child's folders, handed over by the parent (the test main gives every process private
// XDG folders of its own).
constexpr char dataVariable[] = "ZORVANE_SYNC_TEST_DATA";
constexpr char configVariable[] = "ZORVANE_SYNC_TEST_CONFIG";

// 300 launches with a play time after every sixth (300 / 50) give 50 play times of 7 seconds, or
// 350 seconds for each child. launchesEach must stay a multiple of playtimesEach for these sums to
// hold.
constexpr int launchesEach = 300;
constexpr int playtimesEach = 50;
constexpr qint64 secondsEach = 7;

// Parent and children build the game from the same system and title, so that their records meet
// under one sync key.
Game contra()
{
    return GameBuilder().system(QStringLiteral("NES")).titolo(QStringLiteral("Contra"));
}

// Where a process finds its settings when XDG_CONFIG_HOME is `config`. The parent writes here what
// the child reads later, so both must agree on this path.
QString settingsIn(const QString& config)
{
    return config + QStringLiteral("/Zorvane/Zorvane.conf");
}

} // namespace

// One running copy of the program recording launches and play times of one game, each pushed
// out at once, as a launch and the end of its session are.
ZORVANE_CHILD_ROLE(recordsLaunchesAndPlaytimes)
{
    // The folders must be in place before the first use of the preferences and the sync manager,
    // which would otherwise work in the private folders of the test main.
    qputenv("XDG_DATA_HOME", qgetenv(dataVariable));
    qputenv("XDG_CONFIG_HOME", qgetenv(configVariable));
    AppPrefs::useSettingsFile({});
    GameStatsSyncManager::useEnvironment(std::nullopt);
    Game game = contra();
    for (int i = 0; i < launchesEach; ++i) {
        // The returned game carries the new count and is passed to the next call, as in a running
        // program.
        game = GameStatsSyncManager::recordLaunch(game);
        GameStatsSyncManager::flush();
        if (i % (launchesEach / playtimesEach) == 0) {
            game = GameStatsSyncManager::recordPlaytime(secondsEach, game);
            GameStatsSyncManager::flush();
        }
    }
    return 0;
}

TEST(TwoWriters, EveryLaunchOfTwoProcessesOnOneSharedFolderCounts)
{
    struct Case {
        const char* name;
        bool oneAppDataFolder; // two instances on one machine rather than two machines
    };
    for (const Case& c : {Case{"two machines", false}, Case{"two instances of one machine", true}}) {
        SCOPED_TRACE(c.name);
        // In memory where there is such a folder: the children flush to disk hundreds of times.
        const QString memory = QStringLiteral("/dev/shm");
        QTemporaryDir root(QFileInfo(memory).isWritable()
                               ? memory + QStringLiteral("/zorvane-sync-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/zorvane-sync-XXXXXX"));
        const QString shared = root.filePath(QStringLiteral("Syncthing/Zorvane Saves"));
        QDir().mkpath(shared);
        // For two instances on one machine both homes are "a", so the children share settings,
        // journal and device ID; otherwise each has its own.
        const QStringList homes =
            c.oneAppDataFolder
                ? QStringList{root.filePath(QStringLiteral("a")), root.filePath(QStringLiteral("a"))}
                : QStringList{root.filePath(QStringLiteral("a")), root.filePath(QStringLiteral("b"))};
        QStringList devices;
        // Runs before any child starts. Asking for the device ID under each home's settings also
        // tells the parent which folder below "devices" that child will write to; with one home
        // the list holds the same ID twice.
        for (const QString& home : homes) {
            AppPrefs::useSettingsFile(settingsIn(home + QStringLiteral("/config")));
            AppPrefs::setValue(SharedSavesFolder::preferenceKey, shared);
            AppPrefs::setValue(GameStatsSyncManager::bootstrappedKey, true);
            devices.append(AppPrefs::deviceID());
        }
        AppPrefs::useSettingsFile({});

        // QProcess can be neither copied nor moved, hence the pointers.
        std::vector<std::unique_ptr<QProcess>> children;
        for (const QString& home : homes) {
            auto child = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // The child runs this same test program; the variable makes it play the role instead
            // of running the tests.
            environment.insert(QLatin1String(ChildRole::variable),
                               QStringLiteral("recordsLaunchesAndPlaytimes"));
            environment.insert(QLatin1String(dataVariable), home + QStringLiteral("/data"));
            environment.insert(QLatin1String(configVariable), home + QStringLiteral("/config"));
            child->setProcessEnvironment(environment);
            child->setProcessChannelMode(QProcess::MergedChannels);
            child->start(QCoreApplication::applicationFilePath(), {});
            ASSERT_TRUE(child->waitForStarted());
            children.push_back(std::move(child));
        }
        // One deadline for both children together, so a hanging first child does not double the
        // wait.
        const QDeadlineTimer deadline(hangBound(std::chrono::seconds(55)));
        for (auto& child : children) {
            while (child->state() != QProcess::NotRunning && !deadline.hasExpired())
                child->waitForFinished(100);
            if (child->state() != QProcess::NotRunning) {
                // A child still running at the deadline is killed, which then fails the exit check
                // below and prints its output.
                child->kill();
                child->waitForFinished();
            }
            EXPECT_TRUE(child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0)
                << child->readAll().toStdString();
        }

        // A third machine that has never played the game sees every launch of both.
        QTemporaryDir third;
        AppPrefs::useSettingsFile(third.filePath(QStringLiteral("Zorvane.conf")));
        AppPrefs::setValue(SharedSavesFolder::preferenceKey, shared);
        SyncEnvironment environment = SyncEnvironment::standard();
        // Keeps the reader's journal and copies in its own folder, away from those of the writers.
        // The lambdas hold `third` by reference, so the environment has to be reset before that
        // folder goes out of scope.
        environment.journalPath = [&](const QString& name) -> QString { return third.filePath(name); };
        environment.copiesFolder = [&] { return third.filePath(QStringLiteral("copies")); };
        GameStatsSyncManager::useEnvironment(environment);
        // The game goes in without counts of its own, so what comes out was read from the shared
        // folder.
        const QList<Game> shown = GameStatsSyncManager::reconcile({contra()});
        GameStatsSyncManager::useEnvironment(std::nullopt);
        AppPrefs::useSettingsFile({});
        ASSERT_EQ(shown.size(), 1);
        // 2 * 300 = 600 launches and 2 * 50 * 7 = 700 seconds, whichever way the homes are laid
        // out.
        EXPECT_EQ(shown[0].openCount, 2 * launchesEach);
        EXPECT_EQ(shown[0].totalPlayTimeSeconds, 2 * playtimesEach * secondsEach);
        for (const QString& device : devices) {
            const auto own = SyncStoreIO::read<StatsStore>(shared + QStringLiteral("/devices/") + device +
                                                               QStringLiteral("/stats.json"),
                                                           LocalFileSystem::shared());
            ASSERT_TRUE(own.value);
            // Two instances with one device ID add to the same entry, which must reach 700
            // seconds; two machines have 350 each in their own files. An update lost between the
            // instances would show as a smaller sum here.
            const qint64 factor = c.oneAppDataFolder ? 2 : 1;
            EXPECT_EQ(own.value->games.value(contra().statsSyncKey()).playSeconds.value(device),
                      factor * playtimesEach * secondsEach);
        }
    }
}

// Another copy of the program, on another machine, launching the game once.
ZORVANE_CHILD_ROLE(launchesOnce)
{
    qputenv("XDG_DATA_HOME", qgetenv(dataVariable));
    qputenv("XDG_CONFIG_HOME", qgetenv(configVariable));
    AppPrefs::useSettingsFile({});
    GameStatsSyncManager::useEnvironment(std::nullopt);
    GameStatsSyncManager::reconcile({contra()});
    GameStatsSyncManager::recordLaunch(contra());
    // Pushes the launch to the shared folder before the process ends, so it is there once the
    // parent has seen the child exit.
    GameStatsSyncManager::flush();
    return 0;
}

// This machine resets the game in steps while another machine's program launches it: a launch
// the reset read is cleared with its date, one after the read counts with it.
TEST(TwoWriters, AnotherMachinesLaunchDuringAResetIsClearedOrCountedWhole)
{
    struct Case {
        const char* name;
        bool launchBeforeTheRead;
        qint64 opens;
    };
    for (const Case& c : {Case{"launched before the reset reads the files", true, 0},
                          Case{"launched after the reset read them", false, 1}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString shared = root.filePath(QStringLiteral("Syncthing/Zorvane Saves"));
        QDir().mkpath(shared);
        const QString other = root.filePath(QStringLiteral("b"));
        AppPrefs::useSettingsFile(settingsIn(other + QStringLiteral("/config")));
        AppPrefs::setValue(SharedSavesFolder::preferenceKey, shared);
        // Returns only after the other machine's process has finished, so its launch falls exactly
        // between two steps of the reset.
        const auto launchElsewhere = [&] {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QLatin1String(ChildRole::variable), QStringLiteral("launchesOnce"));
            environment.insert(QLatin1String(dataVariable), other + QStringLiteral("/data"));
            environment.insert(QLatin1String(configVariable), other + QStringLiteral("/config"));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(), {});
            ASSERT_TRUE(child.waitForFinished(55000));
            EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
        };
        // The first launch elsewhere, made before this machine looks. With the one recorded here
        // below, the count is 2 when the reset begins.
        launchElsewhere();

        // This machine: its clock a while behind, so the other's launches are after the reset.
        AppPrefs::useSettingsFile(root.filePath(QStringLiteral("a/Zorvane.conf")));
        AppPrefs::setValue(SharedSavesFolder::preferenceKey, shared);
        SyncEnvironment environment = SyncEnvironment::standard();
        environment.journalPath = [&](const QString& name) -> QString {
            return root.filePath(QStringLiteral("a/") + name);
        };
        environment.copiesFolder = [&] { return root.filePath(QStringLiteral("a/copies")); };
        environment.now = [] { return QDateTime::currentDateTimeUtc().addSecs(-60); };
        GameStatsSyncManager::useEnvironment(environment);
        Game shown = GameStatsSyncManager::reconcile({contra()})[0];
        shown = GameStatsSyncManager::recordLaunch(shown);
        EXPECT_EQ(shown.openCount, 2);

        // The reset has three steps: prepareClear takes the game as shown, run reads the files,
        // and finish completes it. The other machine's second launch goes either before run or
        // between run and finish.
        const GameStatsSyncManager::Clearing clearing = GameStatsSyncManager::prepareClear({shown});
        if (c.launchBeforeTheRead)
            launchElsewhere();
        clearing.run();
        if (!c.launchBeforeTheRead)
            launchElsewhere();
        clearing.finish();
        // Starts again from a game without counts, so the result comes from the stored records.
        // With the launch before run all three are cleared and 0 remain; with the launch after it
        // the two old ones go and 1 stays.
        const Game after = GameStatsSyncManager::reconcile({contra()})[0];
        GameStatsSyncManager::useEnvironment(std::nullopt);
        AppPrefs::useSettingsFile({});
        EXPECT_EQ(after.openCount.value_or(0), c.opens);
        // The date must follow the count: a cleared game has no last launch, and one that was
        // launched after the read has a date again.
        EXPECT_EQ(after.lastOpened.has_value(), c.opens > 0);
    }
}
