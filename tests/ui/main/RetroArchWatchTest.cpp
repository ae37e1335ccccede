/*
 * Checks how a RetroArch child that ended without notice is detected and cleaned up. A table
 * drives RetroArchWatch::check with a fake session whose three callbacks count their calls, and
 * the same fake then feeds a RetroArchMonitor that starts and stops on app events. The last test
 * uses the real session with a real killed process, and follows the elapsed time into the
 * library's play time.
 */
#include "ui/main/RetroArchWatch.h"

#include "support/LogRecorder.h"
#include "support/QStringPrinter.h"
#include "ui/main/MainWindowPlayFixture.h"
#include "ui/main/RetroArchMonitor.h"

#include <QProcess>

#include <csignal>

namespace {
using Tracked = RetroArchSession::Tracked;
using Outcome = RetroArchWatch::Outcome;

// The launcher's state as the watch sees it, with counted process scans and clean-ups.
struct FakeSession {
    Tracked tracked = Tracked::none;
    QList<qint32> running;
    int reads = 0;
    int scans = 0;
    int cleanups = 0;

    // The callbacks capture this, so the fake must outlive each Session made from it and stay
    // where it is. A test may change the fields later, and the next check sees the new values.
    RetroArchWatch::Session session()
    {
        return {[this] {
                    ++reads;
                    return tracked;
                },
                [this] {
                    ++scans;
                    return running;
                },
                [this] {
                    ++cleanups;
                    // A later check through this session then finds nothing tracked, so one lost
                    // child cannot be cleaned up twice.
                    tracked = Tracked::none;
                }};
    }
};
} // namespace

TEST(RetroArchWatch, CleansUpOnlyATrackedChildThatStoppedWhileNoRetroArchRuns)
{
    const struct {
        const char* name;
        Tracked tracked;
        QList<qint32> running;
        Outcome outcome;
        // A scan is expected only for a stopped child: with nothing tracked, the listed 4242 is
        // not even looked up.
        int scans;
        int cleanups;
    } cases[] = {
        {"nothing tracked", Tracked::none, {4242}, Outcome::nothingTracked, 0, 0},
        {"running", Tracked::running, {}, Outcome::running, 0, 0},
        {"stopped, no RetroArch", Tracked::stopped, {}, Outcome::cleanedUp, 1, 1},
        {"stopped, another RetroArch runs", Tracked::stopped, {4242}, Outcome::otherRetroArchRuns, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto variant : {RetroArchWatch::Variant::window, RetroArchWatch::Variant::application}) {
            // Each variant gets a fresh fake, since a clean-up changes the tracked state and the
            // counters add up.
            FakeSession fake{c.tracked, c.running};
            LogRecorder log("com.zorvane.core");
            EXPECT_EQ(RetroArchWatch::check(fake.session(), variant), c.outcome);
            EXPECT_EQ(fake.reads, 1);
            EXPECT_EQ(fake.scans, c.scans);
            EXPECT_EQ(fake.cleanups, c.cleanups);
            // Both variants must act alike and differ only in the log: of the eight runs, just one
            // expects a line.
            const bool logs = c.cleanups > 0 && variant == RetroArchWatch::Variant::window;
            const QStringList lines = log.lines();
            ASSERT_EQ(lines.size(), logs ? 1 : 0);
            if (logs) {
                EXPECT_TRUE(lines.first().endsWith(QStringLiteral(
                    "[Zombie Detection] RetroArch process died without notification - forcing cleanup")))
                    << lines.first().toStdString();
            }
        }
    }
}

TEST(RetroArchMonitor, WatchesFromAGameStartUntilRetroArchEndsOrNothingIsTracked)
{
    using namespace std::chrono_literals;
    FakeSession fake;
    // The 0ms lets the repeated checks follow each other as fast as the event loop turns.
    RetroArchMonitor monitor(fake.session(), 0ms);

    // A start whose RetroArch does not run starts no watch.
    AppEventBus::post(AppEvent::gameWillLaunch);
    EXPECT_FALSE(monitor.isMonitoring());

    // Two starts: one watch, which leaves a running game alone without scanning processes.
    fake.tracked = Tracked::running;
    AppEventBus::post(AppEvent::gameWillLaunch);
    AppEventBus::post(AppEvent::gameWillLaunch);
    EXPECT_TRUE(monitor.isMonitoring());
    // Counted from here, because the starts above may have read the state already. Six more reads
    // show that the watch repeats.
    const int reads = fake.reads;
    ASSERT_TRUE(processEventsUntil([&] { return fake.reads >= reads + 6; }));
    EXPECT_TRUE(monitor.isMonitoring());
    EXPECT_EQ(fake.scans, 0);

    // RetroArch's end stops it.
    AppEventBus::post(AppEvent::retroArchDidTerminate);
    EXPECT_FALSE(monitor.isMonitoring());

    // A RetroArch that vanished is cleaned up once, and the watch then stops by itself.
    AppEventBus::post(AppEvent::gameWillLaunch);
    ASSERT_TRUE(monitor.isMonitoring());
    // The fake lists no running process, so the next check is free to clean up.
    fake.tracked = Tracked::stopped;
    ASSERT_TRUE(processEventsUntil([&] { return !monitor.isMonitoring(); }));
    // Gives a left-over check the chance to run, so that a second clean-up would show in the
    // count.
    drainEvents();
    EXPECT_EQ(fake.cleanups, 1);

    // Becoming active checks at once.
    fake.tracked = Tracked::stopped;
    // The watch has stopped by now, so this check does not depend on a running one.
    monitor.checkNow();
    EXPECT_EQ(fake.cleanups, 2);
}

namespace {
class WindowWatchTest : public MainWindowPlayFixture {
  protected:
    void TearDown() override
    {
        // A test that failed half-way may leave its child running, which must not reach the next
        // test.
        if (RetroArchSession::isRetroArchRunning())
            RetroArchSession::forceCleanup(0.5);
        drainEvents();
        RetroArchSession::setClockForTesting({});
        RetroArchSession::resetForTesting();
        MainWindowPlayFixture::TearDown();
    }
};
} // namespace

TEST_F(WindowWatchTest, VanishedSessionKeepsItsPlayTime)
{
    const Game g = game(QStringLiteral("Zelda"), rom(QStringLiteral("NES/zelda.nes")), QStringLiteral("NES"),
                        QStringLiteral("nestopia"));
    showWith({g});
    QDateTime clock(QDate(2024, 3, 1), QTime(20, 0), Qt::UTC);
    RetroArchSession::resetForTesting();
    // The lambda reads the local by reference, so moving clock on moves the session's time too.
    RetroArchSession::setClockForTesting([&clock] { return clock; });

    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral("/bin/sh"));
    // With exec the shell becomes the sleep itself, so the kill below hits the sleep and leaves no
    // orphan.
    process->setArguments({QStringLiteral("-c"), QStringLiteral("exec sleep 30")});
    // Ownership moves into the session at start, so a plain pointer is kept for the kill and the
    // wait.
    QProcess* child = process.get();
    ASSERT_EQ(RetroArchSession::start(std::move(process), {.gameID = g.id}), std::nullopt);
    drainEvents();
    // It dies; its end is not handled before the watch looks.
    ::kill(pid_t(child->processId()), SIGKILL);
    ASSERT_TRUE(child->waitForFinished(5000));
    clock = clock.addSecs(75);

    // Only the process list is replaced; the tracked state and the clean-up stay the real ones.
    RetroArchWatch::Session session = RetroArchWatch::Session::real();
    session.runningRetroArchPIDs = [] { return QList<qint32>{}; }; // other tests may run a RetroArch
    EXPECT_EQ(RetroArchWatch::check(session, RetroArchWatch::Variant::window), Outcome::cleanedUp);
    drainEvents();
    EXPECT_EQ(RetroArchSession::trackedProcess(), Tracked::none);
    // The 75 seconds the clock moved between start and clean-up are reported once, for this game.
    EXPECT_EQ(playtimes, (QList<QPair<QUuid, qint64>>{{g.id, 75}}));
    EXPECT_EQ(library->game(g.id)->totalPlayTimeSeconds, 75);
}
