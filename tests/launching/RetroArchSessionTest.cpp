/*
 * Runs short shell scripts in place of RetroArch and checks what the session announces, logs and
 * does to the display from start to end. The fixture swaps in a clock that moves only when a test
 * assigns it and a fake display, and records bus events and log lines, so results can be compared
 * exactly. A child's end is handled through the event loop: tests first set the clock, then run
 * the loop, then compare. Several tests use that gap to act between a child's death and its
 * handling. The last test drives the window activation passes alone, without a child.
 */
#include "launching/RetroArchSession.h"

#include "FakeDisplayModes.h"
#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "platform/WindowActivator.h"
#include "support/EventLoop.h"
#include "support/LogRecorder.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {
// One announcement from the bus, kept in order of arrival so that tests can check the sequence as
// well as the payload.
struct Event {
    QString name;
    QVariantMap payload;
};

// RetroArchSession keeps its state in statics, so the fixture resets it before and after each
// test. The clock and the observers capture this.
class RetroArchSessionTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        RetroArchSession::resetForTesting();
        // Reads the member at call time, so a test moves the session's time simply by assigning
        // clock.
        RetroArchSession::setClockForTesting([this] { return clock; });
        // Display 1 starts in mode 10 with mode 11 on offer. A launch is expected to switch to 11
        // and its end to go back to 10, which the tests see as {1, 11}, {1, 10}.
        displays->current.insert(1, FakeDisplays::mode(10, 75));
        displays->modes = {FakeDisplays::mode(10, 75), FakeDisplays::mode(11, 60)};
        for (const QString& name : {AppEvent::gameWillLaunch, AppEvent::gameSessionEnded,
                                    AppEvent::retroArchDidTerminate, AppEvent::retroArchContentLoadFailed})
            tokens.push_back(AppEventBus::observe(name, [this, name](const QVariantMap& payload) {
                events.append({name, payload});
            }));
    }

    void TearDown() override
    {
        // Reached with a child still running when a test stops early at a failed assertion, or
        // leaves its child behind.
        if (RetroArchSession::isRetroArchRunning())
            RetroArchSession::forceCleanup(0.5);
        // Ends still queued are taken in here; otherwise they could be handled during the next
        // test. With started at 0 this passes at once.
        waitForEnds();
        // The installed clock refers to this fixture, so it has to go before the fixture does.
        RetroArchSession::setClockForTesting({});
        RetroArchSession::resetForTesting();
    }

    // A shell child as the session's RetroArch; nullptr when it did not start.
    QProcess* start(const QString& script, const RetroArchSession::LaunchDetails& details = {})
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral("/bin/sh"));
        process->setArguments({QStringLiteral("-c"), script});
        // The session takes ownership in the call below, so the pointer must be read before the
        // move. It is for use only while the session keeps the process.
        QProcess* child = process.get();
        ++started;
        const std::optional<QString> error = RetroArchSession::start(std::move(process), details);
        EXPECT_EQ(error, std::nullopt);
        return error ? nullptr : child;
    }

    // Waits until every started child has announced its end.
    void waitForEnds()
    {
        // Counts the recorded announcements, so a test that clears events must also set started to
        // the number of ends still to come.
        EXPECT_TRUE(
            processEventsUntil([this] { return names().count(AppEvent::retroArchDidTerminate) >= started; }));
    }

    // A script that first ignores SIGTERM and then tells the test it is ready.
    QString ignoringTerm(const QString& rest) const
    {
        // An ignored signal stays ignored across exec, so a sleep started by exec in rest ignores
        // SIGTERM as well. The ready file is made after the trap, so once it exists a SIGTERM can
        // no longer get in first.
        return QStringLiteral("trap '' TERM; : > '") + ready() + QStringLiteral("'; ") + rest;
    }
    QString ready() const { return folder.filePath(QStringLiteral("ready")); }
    bool waitUntilReady() const
    {
        // Runs the event loop while it waits, so queued announcements may be delivered here too.
        return processEventsUntil([this] { return QFile::exists(ready()); });
    }

    QStringList names() const
    {
        QStringList list;
        for (const Event& event : events)
            list.append(event.name);
        return list;
    }
    // Gives the first event of that name, or an empty map when there is none; clear events between
    // runs to avoid reading an older one.
    QVariantMap payload(const QString& name) const
    {
        for (const Event& event : events)
            if (event.name == name)
                return event.payload;
        return {};
    }

    QDateTime clock = QDateTime(QDate(2024, 3, 1), QTime(20, 0), Qt::UTC);
    std::shared_ptr<FakeDisplays> displays = std::make_shared<FakeDisplays>();
    // Must stay below displays, as members are initialised in declaration order and this one uses
    // that pointer.
    std::shared_ptr<void> installed = displays->install(displays);
    LogRecorder log{"com.zorvane.core"};
    QTemporaryDir folder;
    QList<Event> events;
    std::vector<ObservationToken> tokens;
    // The number of ends waitForEnds expects in events; start() adds one per child.
    int started = 0;
    const QUuid game = QUuid::fromString(QStringLiteral("{6f1c2a4e-0b7d-4d8e-9a51-3c2f7e9b1d20}"));
    using ModeChanges = QList<QPair<quint32, quint32>>;
};
} // namespace

TEST_F(RetroArchSessionTest, SessionEndAnnouncesPlayTimeAndExit)
{
    struct Case {
        const char* name;
        QString script;
        bool withGame;
        qint64 playedMs;
        std::optional<qint64> elapsedSeconds; // the play-time event, when there is one
        int exitCode;
        bool success;
        QStringList errorLines;
    };
    // Play time is cut to whole seconds, and below one second no play-time event is sent: 61700 ms
    // gives 61, 1000 ms gives 1, 900 ms gives none. Without a game id there is none either,
    // however long the run. A signal's number appears as the exit code, so kill -9 gives 9. Stderr
    // is logged only for a failed exit, and not when its bytes are invalid UTF-8.
    const QList<Case> cases = {
        {"61.7 s", QStringLiteral("exit 0"), true, 61700, 61, 0, true, {}},
        {"0.9 s", QStringLiteral("exit 0"), true, 900, std::nullopt, 0, true, {}},
        {"exactly 1 s", QStringLiteral("exit 0"), true, 1000, 1, 0, true, {}},
        {"no game id", QStringLiteral("exit 0"), false, 61700, std::nullopt, 0, true, {}},
        {"verbose output of a clean exit",
         QStringLiteral("echo '[INFO] all fine' >&2; exit 0"),
         true,
         5000,
         5,
         0,
         true,
         {}},
        {"failure with stderr",
         QStringLiteral("echo boom >&2; exit 3"),
         true,
         5000,
         5,
         3,
         false,
         {QStringLiteral("⚠️ [RA Crash] RetroArch exited abnormally: exit=3"),
          QStringLiteral("📋 [RA Crash] stderr: boom\n")}},
        {"failure without stderr",
         QStringLiteral("exit 4"),
         true,
         5000,
         5,
         4,
         false,
         {QStringLiteral("⚠️ [RA Crash] RetroArch exited abnormally: exit=4")}},
        {"killed by a signal",
         QStringLiteral("kill -9 $$"),
         true,
         5000,
         5,
         9,
         false,
         {QStringLiteral("⚠️ [RA Crash] RetroArch exited abnormally: exit=9")}},
        {"invalid UTF-8 on stderr",
         QStringLiteral("printf '\\377\\376' >&2; exit 2"),
         false,
         5000,
         std::nullopt,
         2,
         false,
         {QStringLiteral("⚠️ [RA Crash] RetroArch exited abnormally: exit=2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so what the previous one recorded is dropped by hand,
        // together with the count of expected ends.
        events.clear();
        log.clear();
        displays->modeChanges.clear();
        started = 0;
        RetroArchSession::LaunchDetails details;
        if (c.withGame)
            details.gameID = game;
        const QDateTime startTime = clock;
        ASSERT_TRUE(start(c.script, details));
        // Has to happen before the event loop runs, because the play time is taken when the end is
        // handled, not when the child exits.
        clock = startTime.addMSecs(c.playedMs);
        waitForEnds();

        QStringList expected;
        if (c.withGame)
            expected << AppEvent::gameWillLaunch;
        if (c.elapsedSeconds)
            expected << AppEvent::gameSessionEnded;
        expected << AppEvent::retroArchDidTerminate;
        // Comparing the whole list also proves that no play-time event was sent where none is
        // expected, and that it comes before the exit.
        EXPECT_EQ(names(), expected);
        if (c.withGame) {
            EXPECT_EQ(payload(AppEvent::gameWillLaunch).value(AppEventKey::gameID).toUuid(), game);
        }
        if (c.elapsedSeconds) {
            EXPECT_EQ(payload(AppEvent::gameSessionEnded).value(AppEventKey::gameID).toUuid(), game);
            EXPECT_EQ(payload(AppEvent::gameSessionEnded).value(AppEventKey::elapsedSeconds).toLongLong(),
                      *c.elapsedSeconds);
        }
        const QVariantMap ended = payload(AppEvent::retroArchDidTerminate);
        EXPECT_EQ(ended.value(AppEventKey::exitCode).toInt(), c.exitCode);
        EXPECT_EQ(ended.value(AppEventKey::success).toBool(), c.success);
        EXPECT_EQ(log.lines(QtCriticalMsg), c.errorLines);
        // One switch at the start and one restore at the end, for failed exits as well.
        EXPECT_EQ(displays->modeChanges, (ModeChanges{{1, 11}, {1, 10}}));

        // The session is over; the next start is still spaced from this one's start.
        EXPECT_FALSE(RetroArchSession::isRetroArchRunning());
        // The claim returns the last start minus the present time in seconds: after the 61.7 s
        // case it is -61.7. The clock has not moved since the end, so the values match exactly.
        EXPECT_EQ(RetroArchSession::claimLaunch(), -c.playedMs / 1000.0);
        // Gives the claim back; while it is held, a further claim is refused.
        RetroArchSession::endLaunch();
    }
}

TEST_F(RetroArchSessionTest, ContentLoadFailureRaisedOncePerLaunch)
{
    // The marker comes in two writes, then again.
    const QString script = QStringLiteral("printf '[INFO] loading\\n[ERROR] [Con' >&2; sleep 0.05; "
                                          "printf 'tent] Failed to load content\\n' >&2; sleep 0.05; "
                                          "printf '[ERROR] [Content] again\\n' >&2; exit 0");
    ASSERT_TRUE(
        start(script, {.gameTitle = QStringLiteral("Metal Slug"), .coreHint = QStringLiteral("fbneo")}));
    // Does not wait for the first child to end, so the output of two launches may overlap. Each
    // must raise its own single event, which makes two in total.
    ASSERT_TRUE(start(script, {}));
    waitForEnds();
    EXPECT_EQ(names().count(AppEvent::retroArchContentLoadFailed), 2);
    QList<QVariantMap> payloads;
    for (const Event& event : events)
        if (event.name == AppEvent::retroArchContentLoadFailed)
            payloads.append(event.payload);
    // The order of the two events is not fixed, so they are looked up by content. Details that
    // were not given are left out of the payload, hence the empty map for the second launch.
    EXPECT_TRUE(payloads.contains(QVariantMap{{AppEventKey::gameTitle, QStringLiteral("Metal Slug")},
                                              {AppEventKey::coreHint, QStringLiteral("fbneo")}}));
    EXPECT_TRUE(payloads.contains(QVariantMap{}));
}

TEST_F(RetroArchSessionTest, LogFileIsSearchedWhenTheSessionEnds)
{
    const QString logFile = folder.filePath(QStringLiteral("retroarch.log"));
    struct Case {
        const char* name;
        QString script;
        bool failureEvent;
    };
    // Both scripts append to a file that already holds an old marker and print nothing on stderr.
    // So the event can come only from the file, and only from what was added after the start.
    const QList<Case> cases = {
        {"marker written by this run",
         QStringLiteral("printf '[ERROR] [Content] Failed to load content\\n' >> '") + logFile +
             QStringLiteral("'; exit 0"),
         true},
        {"marker only from an earlier run",
         QStringLiteral("printf '[INFO] [Content] loaded\\n' >> '") + logFile + QStringLiteral("'; exit 0"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Opening with WriteOnly empties the file, so both cases begin with the same single
            // line. The inner block closes the file, which flushes that line before the child
            // starts.
            QFile earlier(logFile);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("[ERROR] [Content] from the run before\n");
        }
        events.clear();
        started = 0;
        ASSERT_TRUE(start(
            c.script, {.gameID = game, .gameTitle = QStringLiteral("Puzzle Bobble"), .logFile = logFile}));
        clock = clock.addSecs(30);
        waitForEnds();
        // The load failure is announced before the play time, and the exit comes last.
        QStringList expected = {AppEvent::gameWillLaunch};
        if (c.failureEvent)
            expected << AppEvent::retroArchContentLoadFailed;
        expected << AppEvent::gameSessionEnded << AppEvent::retroArchDidTerminate;
        EXPECT_EQ(names(), expected);
        if (c.failureEvent) {
            // No core hint was given, so the payload has the title alone.
            EXPECT_EQ(payload(AppEvent::retroArchContentLoadFailed),
                      (QVariantMap{{AppEventKey::gameTitle, QStringLiteral("Puzzle Bobble")}}));
        }
    }
}

TEST_F(RetroArchSessionTest, FailedStartPutsEverythingBack)
{
    // Built by hand because the fixture's start() expects success; started stays 0, so the
    // teardown waits for no end.
    auto process = std::make_unique<QProcess>();
    process->setProgram(folder.filePath(QStringLiteral("no-retroarch-here")));
    const std::optional<QString> error = RetroArchSession::start(std::move(process), {.gameID = game});
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
    // The display is switched before the program is tried, so a failed start has to undo it.
    EXPECT_EQ(displays->modeChanges, (ModeChanges{{1, 11}, {1, 10}}));
    EXPECT_FALSE(RetroArchSession::isRetroArchRunning());
    // No spacing after a failed start.
    EXPECT_EQ(RetroArchSession::claimLaunch(), -999.0);
    RetroArchSession::endLaunch();
    // Delivers whatever the failed start queued, so the next check also shows that neither a play
    // time nor an exit was announced.
    drainEvents();
    EXPECT_EQ(names(), QStringList{AppEvent::gameWillLaunch});
}

TEST_F(RetroArchSessionTest, LaunchClaimRefusesWhileBusy)
{
    EXPECT_FALSE(RetroArchSession::isLaunchInProgress());
    // The result is -999.0 when there is no earlier start to keep a distance from; an empty result
    // means the launch is refused.
    EXPECT_EQ(RetroArchSession::claimLaunch(), -999.0);
    EXPECT_TRUE(RetroArchSession::isLaunchInProgress());
    EXPECT_EQ(RetroArchSession::claimLaunch(), std::nullopt);
    RetroArchSession::endLaunch();
    EXPECT_FALSE(RetroArchSession::isLaunchInProgress());
    EXPECT_EQ(RetroArchSession::claimLaunch(), -999.0);
    RetroArchSession::endLaunch();

    // With exec the shell becomes the sleep itself, so a signal to the child's pid reaches it and
    // no second process is left over.
    ASSERT_TRUE(start(QStringLiteral("exec sleep 30")));
    EXPECT_TRUE(RetroArchSession::isRetroArchRunning());
    // Time has passed since the start, yet the claim is still refused, because the child is
    // running.
    clock = clock.addSecs(2);
    EXPECT_EQ(RetroArchSession::claimLaunch(), std::nullopt);
    RetroArchSession::forceCleanup(1.0);
    // A forced clean-up also forgets the start time; otherwise this would be -2.0.
    EXPECT_EQ(RetroArchSession::claimLaunch(), -999.0);
    RetroArchSession::endLaunch();
}

TEST_F(RetroArchSessionTest, ForcedCleanupStopsTheChildAndClearsTheSession)
{
    struct Case {
        const char* name;
        QString script;
        bool ignoresTerm;
        double grace; // long where the child ends at once, so a busy machine cannot make it look stuck
    };
    const QList<Case> cases = {
        {"ends on SIGTERM", QStringLiteral(": > '") + ready() + QStringLiteral("'; exec sleep 30"), false,
         10.0},
        {"ignores SIGTERM", ignoringTerm(QStringLiteral("exec sleep 30")), true, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second case would find the first one's file and might send SIGTERM
        // before its trap is set.
        QFile::remove(ready());
        events.clear();
        log.clear();
        displays->modeChanges.clear();
        started = 0;
        QProcess* child = start(c.script, {.gameID = game});
        ASSERT_TRUE(child);
        ASSERT_TRUE(waitUntilReady());
        // The start's queued announcement goes out before the clean-up's own, even when the
        // child was ready before the wait ran a single event.
        drainEvents();
        // Read now, since the clean-up makes the session let go of the process.
        const QString pid = QString::number(child->processId());
        clock = clock.addSecs(120);

        RetroArchSession::forceCleanup(c.grace);
        QStringList expected = {
            QStringLiteral(
                "⚠️ [RA Cleanup] Terminating the RetroArch process started by this app (pid ") +
            pid + u')'};
        if (c.ignoresTerm)
            expected << QStringLiteral(
                "⚠️ [RA Cleanup] RetroArch ignored SIGTERM; sent SIGKILL to that process only");
        expected << QStringLiteral("✅ [RA Cleanup] Process reference cleared");
        // The list must match in full, so the SIGKILL line may appear only for the child that
        // ignores SIGTERM.
        EXPECT_EQ(log.lines().filter(QStringLiteral("[RA Cleanup]")), expected);
        EXPECT_FALSE(RetroArchSession::isRetroArchRunning());
        EXPECT_EQ(displays->modeChanges, (ModeChanges{{1, 11}, {1, 10}}));
        EXPECT_EQ(RetroArchSession::claimLaunch(), -999.0);
        RetroArchSession::endLaunch();

        // The clean-up reports the play time; the child's end comes later and, its session
        // gone, announces only the exit.
        waitForEnds();
        EXPECT_EQ(names(), (QStringList{AppEvent::gameWillLaunch, AppEvent::gameSessionEnded,
                                        AppEvent::retroArchDidTerminate}));
        EXPECT_EQ(payload(AppEvent::gameSessionEnded).value(AppEventKey::gameID).toUuid(), game);
        EXPECT_EQ(payload(AppEvent::gameSessionEnded).value(AppEventKey::elapsedSeconds).toLongLong(), 120);
        EXPECT_FALSE(payload(AppEvent::retroArchDidTerminate).value(AppEventKey::success).toBool());
        // Still two after the late end was handled: the display is not restored a second time.
        EXPECT_EQ(displays->modeChanges.size(), 2);
    }
}

TEST_F(RetroArchSessionTest, ChildThatEndedUnnoticedIsTrackedAsStoppedAndCleanedUpWithItsPlayTime)
{
    EXPECT_EQ(RetroArchSession::trackedProcess(), RetroArchSession::Tracked::none);
    QProcess* child = start(QStringLiteral("exec sleep 30"), {.gameID = game});
    ASSERT_TRUE(child);
    EXPECT_EQ(RetroArchSession::trackedProcess(), RetroArchSession::Tracked::running);
    // Lets the launch announcement out first, so that only the child's end is left to be queued.
    drainEvents();
    // The child ends; its end handling is queued but has not run.
    ::kill(pid_t(child->processId()), SIGKILL);
    // Notices the exit without running the event loop, so the session's own handling stays
    // pending.
    ASSERT_TRUE(child->waitForFinished(5000));
    EXPECT_EQ(RetroArchSession::trackedProcess(), RetroArchSession::Tracked::stopped);
    // Moved only after the child has died. The 45 s expected below therefore run up to the
    // clean-up, not to the death.
    clock = clock.addSecs(45);

    RetroArchSession::forceCleanup();
    EXPECT_EQ(RetroArchSession::trackedProcess(), RetroArchSession::Tracked::none);
    waitForEnds();
    // One play-time event, from the clean-up; the late end handling announces only the exit.
    EXPECT_EQ(names(), (QStringList{AppEvent::gameWillLaunch, AppEvent::gameSessionEnded,
                                    AppEvent::retroArchDidTerminate}));
    EXPECT_EQ(payload(AppEvent::gameSessionEnded).value(AppEventKey::elapsedSeconds).toLongLong(), 45);
}

TEST_F(RetroArchSessionTest, ForcedCleanupWithoutAChildOnlyClears)
{
    // This session ends in the normal way, which already restored the display, so the clean-up has
    // no mode to change and no child to stop. It still clears the start time: the claim gives
    // -999.0 instead of a spacing.
    ASSERT_TRUE(start(QStringLiteral("exit 0")));
    waitForEnds();
    log.clear();
    displays->modeChanges.clear();
    RetroArchSession::forceCleanup();
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("✅ [RA Cleanup] Process reference cleared")});
    EXPECT_TRUE(displays->modeChanges.isEmpty());
    EXPECT_EQ(RetroArchSession::claimLaunch(), -999.0);
    RetroArchSession::endLaunch();
}

TEST_F(RetroArchSessionTest, LateEndOfAnOldRetroArchLeavesTheNewSessionAlone)
{
    const QUuid otherGame = QUuid::createUuid();
    ASSERT_TRUE(start(ignoringTerm(QStringLiteral("exec sleep 30")), {.gameID = game}));
    ASSERT_TRUE(waitUntilReady());
    // Stopping it queues its end; a new game starts before that end is handled.
    RetroArchSession::forceCleanup(0.2);
    // The second child loops until this file exists, so it is sure to be running while the first
    // one's end is handled.
    const QString stop = folder.filePath(QStringLiteral("stop"));
    ASSERT_TRUE(
        start(QStringLiteral("while [ ! -e '") + stop + QStringLiteral("' ]; do sleep 0.02; done; exit 0"),
              {.gameID = otherGame}));
    // The clock stood still until here, so the first game was played for 0 s and its clean-up sent
    // no play-time event. The 300 s count for the second game alone.
    clock = clock.addSecs(300);
    EXPECT_TRUE(processEventsUntil([this] { return names().contains(AppEvent::retroArchDidTerminate); }));

    EXPECT_TRUE(RetroArchSession::isRetroArchRunning());
    // The old end was queued before the second start announced its game.
    EXPECT_EQ(names(), (QStringList{AppEvent::gameWillLaunch, AppEvent::retroArchDidTerminate,
                                    AppEvent::gameWillLaunch}));
    // Switched for the first game, restored by the clean-up, switched for the second: the old
    // end did not put the display back under the running game.
    EXPECT_EQ(displays->modeChanges, (ModeChanges{{1, 11}, {1, 10}, {1, 11}}));

    // The new session's own end still announces its play time.
    events.clear();
    // The list was just emptied, so only the second child's end is still to be counted.
    started = 1;
    // Creating the file is enough to let the second child leave its loop and exit with 0.
    QFile(stop).open(QIODevice::WriteOnly);
    waitForEnds();
    EXPECT_EQ(names(), (QStringList{AppEvent::gameSessionEnded, AppEvent::retroArchDidTerminate}));
    EXPECT_EQ(payload(AppEvent::gameSessionEnded).value(AppEventKey::gameID).toUuid(), otherGame);
    EXPECT_EQ(payload(AppEvent::gameSessionEnded).value(AppEventKey::elapsedSeconds).toLongLong(), 300);
    EXPECT_EQ(displays->modeChanges, (ModeChanges{{1, 11}, {1, 10}, {1, 11}, {1, 10}}));
}

TEST(RetroArchWindowActivation, WindowsFoundLaterAreActivatedInTheRemainingPasses)
{
    class Activator final : public WindowActivator {
      public:
        explicit Activator(int firstPassWithWindows) : m_firstPass(firstPassWithWindows) {}
        QList<quint32> windowsOfProcess(qint64 pid) override
        {
            EXPECT_EQ(pid, 4321);
            // Counts one lookup per pass and finds the windows from the chosen pass on. With 5,
            // passes 1 to 4 get an empty list and passes 5 to 8 get both windows.
            return ++m_lookups >= m_firstPass ? QList<quint32>{0x2a00003, 0x2a00007} : QList<quint32>{};
        }
        void activate(const QList<quint32>& windows) override
        {
            EXPECT_EQ(windows, (QList<quint32>{0x2a00003, 0x2a00007}));
            ++activations;
        }
        int activations = 0;

      private:
        int m_firstPass;
        int m_lookups = 0;
    };
    struct Case {
        const char* name;
        int firstPassWithWindows;
        int activations;
    };
    // There are 8 passes, so windows first found in pass 1 are activated 8 times, in pass 5 four
    // times (5, 6, 7, 8), and in pass 100 not at all.
    const QList<Case> cases = {
        {"found at once", 1, 8},
        {"shows up after 1 s", 5, 4},
        {"never shows up", 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto activator = std::make_shared<Activator>(c.firstPassWithWindows);
        QList<std::chrono::milliseconds> sleeps;
        // The intervals are noted instead of slept, so the passes finish at once and their spacing
        // can be checked: eight times 250 ms, even when no window is found.
        RetroArchSession::runActivationPasses(
            4321, activator, [&](std::chrono::milliseconds interval) { sleeps.append(interval); });
        EXPECT_EQ(sleeps, QList<std::chrono::milliseconds>(8, std::chrono::milliseconds(250)));
        // Activation happens on the main thread, after the passes queued it.
        EXPECT_EQ(activator->activations, 0);
        drainEvents();
        EXPECT_EQ(activator->activations, c.activations);
    }
}
