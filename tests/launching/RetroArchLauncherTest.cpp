/*
 * Checks how a game launch is prepared, refused, run and tidied up, using a shell script in place
 * of RetroArch. The rule tests call single functions with tables of values. The fixture tests run
 * the whole launch with an environment of fakes: a clock moved by hand, recorded waits, a scripted
 * answer about other RetroArch processes and fake displays. The script writes down what it was
 * started with, and events from AppEventBus tell when it ended. The session and launcher keep
 * state between launches, so SetUp() and TearDown() reset both.
 */
#include "launching/RetroArchLauncher.h"
#include "core/AppPrefs.h"

#include "FakeDisplayModes.h"
#include "LaunchingTestEnvironment.h"
#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/LocalizationManager.h"
#include "launching/BIOSRequirements.h"
#include "launching/RetroArchConfigurator.h"
#include "launching/RetroArchSession.h"
#include "platform/Delay.h"
#include "platform/PrivateRuntimeFolder.h"
#include "support/LogRecorder.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"
#include "support/ScopedVariable.h"
#include "support/TaskRunner.h"

#include <QFile>

// Readable failures.
[[maybe_unused]] static void PrintTo(const RetroArchLauncher::LaunchError& error, std::ostream* os)
{
    *os << "LaunchError{kind " << int(error.reason.kind) << ", \"" << error.message.toStdString()
        << "\", core \"" << error.reason.coreFileName.toStdString() << "\", system \""
        << error.reason.system.toStdString() << "\", names \""
        << error.reason.expectedFileNames.join(u',').toStdString() << "\"}";
}

namespace {
using namespace std::chrono_literals;
using LaunchError = RetroArchLauncher::LaunchError;
using Reason = LaunchError::Reason;

// Takes the same route as the product's messages, so expectations hold in whichever language is
// active.
QString text(const QString& key, const QVariantList& arguments = {})
{
    return arguments.isEmpty() ? localizedText(key) : localizedText(key, arguments);
}

// Each test drives launch() and then reads the records: slept, activated, events, the display
// changes and the files written by the engine script.
class RetroArchLauncherTest : public LaunchingTestEnvironment {
  protected:
    void SetUp() override
    {
        LaunchingTestEnvironment::SetUp();
        RetroArchSession::resetForTesting();
        RetroArchLauncher::resetForTesting();
        // The session now holds a function that refers to this object, so TearDown() has to take
        // it back before the object goes away.
        RetroArchSession::setClockForTesting([this] { return clock; });
        // Display 1 runs mode 10 at 75 Hz and also offers mode 11 at 60 Hz. A launch should switch
        // to 11 and return to 10 afterwards, which tests read as {1, 11}, {1, 10}.
        displays->current.insert(1, FakeDisplays::mode(10, 75));
        displays->modes = {FakeDisplays::mode(10, 75), FakeDisplays::mode(11, 60)};
        for (const QString& name : {AppEvent::gameWillLaunch, AppEvent::retroArchDidTerminate})
            tokens.push_back(AppEventBus::observe(name, [this, name](const QVariantMap& payload) {
                // Kept in order of arrival, which lets tests check which event came first.
                events.append({name, payload});
            }));

        // The script redirects into this folder and does not create it.
        ASSERT_TRUE(QDir().mkpath(record()));
        // From here on a plain launch() succeeds; tests for refusals take one of these pieces
        // away.
        writeEngine(engine());
        writeFile(core(QStringLiteral("nestopia_libretro.so")), "core");
        writeFile(rom(), QByteArray(4096, 'n'));
    }

    void TearDown() override
    {
        // A test may leave an engine running on purpose through the hold file; it would otherwise
        // sleep for up to a minute.
        if (RetroArchSession::isRetroArchRunning())
            RetroArchSession::forceCleanup(0.5);
        // Waits for the end of each counted start. An event arriving later would call into a
        // fixture that no longer exists.
        EXPECT_TRUE(processEventsUntil([this] { return ended() >= started; }));
        RetroArchSession::setClockForTesting({});
        RetroArchSession::resetForTesting();
        RetroArchLauncher::resetForTesting();
        LaunchingTestEnvironment::TearDown();
    }

    // A stand-in for RetroArch that writes down its process id, arguments and environment,
    // then ends at once, or runs on while the hold file exists.
    void writeEngine(const QString& file)
    {
        // Arguments are written with a zero byte after each, so blanks and line feeds inside them
        // survive. The hold file is looked at last, when the records are complete. With exec the
        // sleep takes over the shell's process, so the recorded id stays right for a running
        // engine. Paths stand in single quotes and so may not contain one.
        const QString script =
            QStringLiteral("#!/bin/sh\n"
                           "rec='%1'\n"
                           "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$rec/argv\"\n"
                           "env -0 > \"$rec/env\"\n"
                           "echo $$ > \"$rec/pid\"\n"
                           "if [ -e '%2' ]; then exec sleep 60; fi\n")
                .arg(record(), hold());
        writeFile(file, script.toUtf8());
        // writeFile() alone leaves the file without the right to run, which is what the tests with
        // a broken engine rely on.
        QFile::setPermissions(file,
                              QFile::permissions(file) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    }

    QString engine() const { return path(QStringLiteral("bin/engine")); }
    QString record() const { return path(QStringLiteral("record")); }
    QString hold() const { return path(QStringLiteral("hold")); }
    QString rom() const { return path(QStringLiteral("roms/NES/Game.nes")); }
    QString core(const QString& name) const { return path(QStringLiteral("system-cores/")) + name; }
    QString runtimeFolder() const { return PrivateRuntimeFolder::location(); }

    RetroArchLauncher::LaunchRequest request() const
    {
        // A complete NES request; tests copy it and change single fields.
        return {rom(), QStringLiteral("nestopia"), QStringLiteral("NES"), game, QStringLiteral("Game")};
    }

    // Built anew for each launch. The lists are copied at that moment, so tests must set
    // engineCandidates beforehand, while the functions look at the fixture's members whenever they
    // are called.
    RetroArchLauncher::LaunchEnvironment environment()
    {
        RetroArchLauncher::LaunchEnvironment environment;
        environment.engineCandidates = engineCandidates;
        environment.coreFolders = {std::nullopt, path(QStringLiteral("system-cores")),
                                   path(QStringLiteral("user-cores"))};
        // True for the first foreignRetroArchChecksTrue calls and false from then on: with 3,
        // calls one to three say yes and the fourth says no. The count runs on across launches, so
        // a test has to set it back to 0 to use this a second time.
        environment.foreignRetroArchRuns = [this] {
            ++foreignChecks;
            return foreignChecks <= foreignRetroArchChecksTrue;
        };
        environment.activateWindows = [this](qint64 pid) { activated.append(pid); };
        environment.sleep = [this](std::chrono::milliseconds duration) { return fakeSleep(duration); };
        return environment;
    }

    // Waits take no real time; they move the clock on, and while `holdSleeps` is set they
    // stay suspended so that other work can run meanwhile.
    QCoro::Task<> fakeSleep(std::chrono::milliseconds duration)
    {
        // Noted before anything can suspend, so a wait that is being held already shows up in the
        // list.
        slept.append(duration.count());
        clock = clock.addMSecs(duration.count());
        // Polls in real time, one millisecond at a time, which returns control to the event loop.
        // With holdSleeps clear the wait finishes without suspending.
        while (holdSleeps)
            co_await Delay::wait(1ms);
    }

    // Runs a launch to its end and counts it when it succeeded; waitForEnds() and TearDown()
    // depend on that count.
    std::optional<LaunchError> launch(const RetroArchLauncher::LaunchRequest& launchRequest)
    {
        const auto outcome = runTask(RetroArchLauncher::launch(launchRequest, environment()));
        EXPECT_TRUE(outcome->done);
        // Two optionals are nested: the outer one is empty if the task did not finish, the inner
        // one if the launch had no error.
        const std::optional<LaunchError> error = outcome->value ? *outcome->value : std::nullopt;
        // A refused launch produces no end event, so counting it would make the next wait run out.
        if (!error)
            ++started;
        return error;
    }
    std::optional<LaunchError> launch() { return launch(request()); }

    // Counts over the whole test, as started does, so the two can be compared at any point.
    int ended() const
    {
        return int(std::count_if(events.cbegin(), events.cend(), [](const auto& event) {
            return event.first == AppEvent::retroArchDidTerminate;
        }));
    }
    // Returns at once when each start has already ended, and also after a refusal, so table tests
    // can call it in both cases.
    bool waitForEnds()
    {
        return processEventsUntil([this] { return ended() >= started; });
    }

    // What the stand-in engine wrote down.
    QStringList recordedArguments() const
    {
        // Undoes the script's format: a zero byte follows each argument, so splitting leaves one
        // empty part too many at the end.
        QStringList arguments;
        for (const QByteArray& part : readFile(record() + QStringLiteral("/argv")).split('\0'))
            arguments.append(QString::fromUtf8(part));
        // Drops just that last part; an argument that is itself empty stays in the list.
        arguments.removeLast();
        return arguments;
    }
    QStringList recordedVariableNames() const
    {
        QStringList names;
        // Entries are parted by zero bytes, so a value with a line feed can't be mistaken for
        // another variable.
        for (const QByteArray& entry : readFile(record() + QStringLiteral("/env")).split('\0'))
            if (!entry.isEmpty())
                names.append(QString::fromUtf8(entry.left(entry.indexOf('='))));
        return names;
    }
    // The file outlives a launch, so tests with several launches remove it before each one.
    bool engineRan() const { return QFile::exists(record() + QStringLiteral("/argv")); }

    // True when nothing holds the launcher: the next launch may claim it.
    static bool launcherIsFree()
    {
        // Finding out means claiming, so a successful claim is released straight away; otherwise
        // the question itself would block the next launch.
        const bool free = RetroArchSession::claimLaunch().has_value();
        if (free)
            RetroArchSession::endLaunch();
        return free;
    }

    // Stands still unless a fake wait or a test moves it, which makes the spacing between starts
    // exact to the millisecond.
    QDateTime clock = QDateTime(QDate(2024, 3, 1), QTime(20, 0), Qt::UTC);
    QStringList engineCandidates{engine()};
    int foreignChecks = 0;
    int foreignRetroArchChecksTrue = 0;
    bool holdSleeps = false;
    QList<qint64> slept;
    QList<qint64> activated;
    QList<QPair<QString, QVariantMap>> events;
    std::vector<ObservationToken> tokens;
    // Launches that went through. A test that bypasses launch() has to raise it by hand.
    int started = 0;
    std::shared_ptr<FakeDisplays> displays = std::make_shared<FakeDisplays>();
    // Declared after displays and therefore destroyed before it, so the installation ends while
    // the fake it refers to is still there.
    std::shared_ptr<void> installed = displays->install(displays);
    LogRecorder log{"com.zorvane.core"};
    const QUuid game = QUuid::fromString(QStringLiteral("{0b3d5c1e-7a29-4f61-b8e4-2d9c6a1f3e57}"));
};
} // namespace

TEST(RetroArchLauncherRules, ArgumentsInOrder)
{
    const QString core = QStringLiteral("/usr/lib/x86_64-linux-gnu/libretro/nestopia_libretro.so");
    const QString rom = QStringLiteral("/roms/NES/Game.nes");
    const QString config = QStringLiteral("/home/u/.config/retroarch/retroarch.cfg");
    const QString append = QStringLiteral("/run/user/1000/Zorvane/Game.append.cfg");
    const QString log = QStringLiteral("/run/user/1000/Zorvane/retroarch.log");
    // Common to all the cases: core, game, full screen and settings file come first and in this
    // order.
    const QStringList fixed{QStringLiteral("-L"),       core,  rom, QStringLiteral("--fullscreen"),
                            QStringLiteral("--config"), config};
    struct Case {
        const char* name;
        std::optional<QString> append;
        std::optional<QString> log;
        QStringList rest;
    };
    // An append file goes between the fixed part and --verbose, a log file after it. --verbose is
    // there in each case, with or without a log file.
    const QList<Case> cases = {
        {"plain", std::nullopt, std::nullopt, {QStringLiteral("--verbose")}},
        {"append configuration",
         append,
         std::nullopt,
         {QStringLiteral("--appendconfig"), append, QStringLiteral("--verbose")}},
        {"log file", std::nullopt, log, {QStringLiteral("--verbose"), QStringLiteral("--log-file"), log}},
        {"both",
         append,
         log,
         {QStringLiteral("--appendconfig"), append, QStringLiteral("--verbose"), QStringLiteral("--log-file"),
          log}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RetroArchLauncher::arguments({core, rom, config, c.append, c.log}), fixed + c.rest);
    }
}

TEST(RetroArchLauncherRules, ChildEnvironmentDropsLoaderAndPluginVariables)
{
    struct Case {
        const char* name;
        bool kept;
    };
    // DYLD_ is matched as a prefix and with its case: the bare prefix goes, but DYLD without the
    // underscore, dyld_x and MY_DYLD_X stay. LD_PRELOAD is matched as a whole name, so
    // LD_PRELOAD_EXTRA stays. QT_QPA_PLATFORM stays although the longer
    // QT_QPA_PLATFORM_PLUGIN_PATH goes.
    const QList<Case> cases = {
        {"DYLD_LIBRARY_PATH", false},
        {"DYLD_", false},
        {"MTL_HUD_ENABLED", false},
        {"METAL_DEVICE_WRAPPER_TYPE", false},
        {"LD_PRELOAD", false},
        {"LD_LIBRARY_PATH", false},
        {"QT_PLUGIN_PATH", false},
        {"QT_QPA_PLATFORM_PLUGIN_PATH", false},
        {"dyld_x", true},
        {"Mtl_x", true},
        {"MY_DYLD_X", true},
        {"DYLD", true},
        {"LD_PRELOAD_EXTRA", true},
        {"QT_QPA_PLATFORM", true},
        {"HOME", true},
        {"DISPLAY", true},
    };
    QProcessEnvironment own;
    // Each value starts with DYLD_ as well, which shows that names decide and values don't.
    for (const Case& c : cases)
        own.insert(QString::fromLatin1(c.name), QStringLiteral("DYLD_value"));
    const QProcessEnvironment child = RetroArchLauncher::childEnvironment(own);
    for (const Case& c : cases) {
        EXPECT_EQ(child.contains(QString::fromLatin1(c.name)), c.kept) << c.name;
        if (c.kept) {
            EXPECT_EQ(child.value(QString::fromLatin1(c.name)), QStringLiteral("DYLD_value")) << c.name;
        }
    }
}

// The last start is given in seconds relative to now, so it is normally negative. The wait is what
// remains of the spacing: one second ago with 3000 ms leaves 2000 ms, and 2.999 seconds ago leaves
// 1 ms.
TEST(RetroArchLauncherRules, SpacingWait)
{
    struct Case {
        double sinceLastStart;
        std::chrono::milliseconds spacing;
        qint64 expectedMs;
    };
    // The result stays between zero and the spacing. A start 999 seconds back needs no wait, and
    // one that seems to lie 120 seconds ahead, as after the clock was set back, waits 3000 ms and
    // not two minutes more.
    const QList<Case> cases = {
        {-999.0, 3000ms, 0},  {-3.0, 3000ms, 0},     {-3.5, 3000ms, 0},   {-2.999, 3000ms, 1},
        {-1.0, 3000ms, 2000}, {-0.25, 3000ms, 2750}, {0.0, 3000ms, 3000}, {120.0, 3000ms, 3000},
        {-1.0, 0ms, 0},       {5.0, 0ms, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RetroArchLauncher::spacingWait(c.sinceLastStart, c.spacing).count(), c.expectedMs)
            << c.sinceLastStart << " with " << c.spacing.count();
}

TEST(RetroArchLauncherRules, OnlyExistingFilesAreGameFiles)
{
    QTemporaryDir folder;
    // The name looks like RetroArch's own -L option. As the result is an absolute path it begins
    // with a slash, so the program can't read it as an option.
    const QString file = folder.filePath(QStringLiteral("-L.nes"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    }
    // A working link counts as a game file and keeps its own path; the result is not the target's.
    // A link to nothing is treated like a missing file.
    QFile::link(file, folder.filePath(QStringLiteral("link.nes")));
    QFile::link(folder.filePath(QStringLiteral("gone.nes")), folder.filePath(QStringLiteral("broken.nes")));
    struct Case {
        QString path;
        std::optional<QString> expected;
    };
    // Existing is not enough: the folder and /dev/null are there but are no regular files. "/./"
    // is cleaned out of the path that comes back.
    const QList<Case> cases = {
        {file, file},
        {folder.path() + QStringLiteral("/./-L.nes"), file},
        {folder.filePath(QStringLiteral("link.nes")), folder.filePath(QStringLiteral("link.nes"))},
        {folder.filePath(QStringLiteral("broken.nes")), std::nullopt},
        {folder.filePath(QStringLiteral("missing.nes")), std::nullopt},
        {folder.path(), std::nullopt},
        {QStringLiteral("/dev/null"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RetroArchLauncher::existingFilePath(c.path), c.expected) << c.path.toStdString();
}

TEST_F(RetroArchLauncherTest, StartsTheEngineWithItsCommandLine)
{
    // Set in the test's own process, since the child's environment is derived from it. The lower
    // case name must reach the engine and the other two must not.
    const ScopedVariable dyld("DYLD_INSERT_LIBRARIES", "x");
    const ScopedVariable lowerDyld("dyld_lower", "x");
    const ScopedVariable loader("LD_LIBRARY_PATH", "/nowhere");

    EXPECT_EQ(launch(), std::nullopt);
    // The script writes its files while it runs, so they are complete once its end has been
    // reported.
    ASSERT_TRUE(waitForEnds());

    EXPECT_EQ(
        recordedArguments(),
        (QStringList{QStringLiteral("-L"), core(QStringLiteral("nestopia_libretro.so")), rom(),
                     QStringLiteral("--fullscreen"), QStringLiteral("--config"),
                     RetroArchConfigurator::settingsFilePath(), QStringLiteral("--appendconfig"),
                     runtimeFolder() + QStringLiteral("/Game.append.cfg"), QStringLiteral("--verbose")}));
    const QStringList names = recordedVariableNames();
    EXPECT_FALSE(names.contains(QStringLiteral("DYLD_INSERT_LIBRARIES")));
    EXPECT_FALSE(names.contains(QStringLiteral("LD_LIBRARY_PATH")));
    EXPECT_TRUE(names.contains(QStringLiteral("dyld_lower")));
    EXPECT_TRUE(names.contains(QStringLiteral("HOME")));

    // The base settings are in place, the windows of that very child were brought forward and
    // the session was announced for the game.
    EXPECT_TRUE(readFile(RetroArchConfigurator::settingsFilePath()).contains("system_directory"));
    // The script recorded its own process id, so equality shows that the engine is started
    // directly and with no wrapper in between.
    EXPECT_EQ(activated, (QList<qint64>{readFile(record() + QStringLiteral("/pid")).trimmed().toLongLong()}));
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first().first, AppEvent::gameWillLaunch);
    EXPECT_EQ(events.first().second.value(AppEventKey::gameID).toUuid(), game);
    // Changed to 60 Hz for the game and back to the original mode after it ended.
    EXPECT_EQ(displays->modeChanges, (QList<QPair<quint32, quint32>>{{1, 11}, {1, 10}}));
    EXPECT_TRUE(launcherIsFree());
}

// The append configuration and the log are extras: when one can't be written, the game still
// starts and its option is left out of the command line.
TEST_F(RetroArchLauncherTest, CommandLineFollowsLoggingAndAppendConfiguration)
{
    enum class RuntimeFolder { usable, blockedAppendFile, symlink };
    struct Case {
        const char* name;
        bool logging;
        RuntimeFolder folder;
        bool withAppend;
        bool withLog;
    };
    const QList<Case> cases = {
        {"logging off", false, RuntimeFolder::usable, true, false},
        {"logging off, no append configuration", false, RuntimeFolder::blockedAppendFile, false, false},
        {"logging on", true, RuntimeFolder::usable, true, true},
        {"logging on, no append configuration", true, RuntimeFolder::blockedAppendFile, false, true},
        // A runtime folder someone else could control receives neither file.
        {"logging on, runtime folder is a link", true, RuntimeFolder::symlink, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir runtime;
        // A runtime folder for each case, so nothing from an earlier row is found. Being declared
        // after the folder, the variable is restored before the folder is deleted.
        const ScopedVariable runtimeDir("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString folder = runtime.filePath(QStringLiteral("Zorvane"));
        switch (c.folder) {
        case RuntimeFolder::usable:
            break;
        case RuntimeFolder::blockedAppendFile:
            // A folder in the place of the append file makes writing it fail, while the log beside
            // it can still be created.
            ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Game.append.cfg")));
            break;
        case RuntimeFolder::symlink:
            ASSERT_TRUE(QDir().mkpath(runtime.filePath(QStringLiteral("elsewhere"))));
            // The private folder's name now leads elsewhere, and the launcher should notice this
            // and not follow it.
            ASSERT_TRUE(QFile::link(runtime.filePath(QStringLiteral("elsewhere")), folder));
            break;
        }
        AppPrefs::setValue(RetroArchLauncher::enableLogKey, c.logging);
        // Without this, a start that never ran would be compared with the previous row's
        // arguments.
        QFile::remove(record() + QStringLiteral("/argv"));
        clock = clock.addSecs(60);

        EXPECT_EQ(launch(), std::nullopt);
        ASSERT_TRUE(waitForEnds());
        QStringList expected{QStringLiteral("-L"),
                             core(QStringLiteral("nestopia_libretro.so")),
                             rom(),
                             QStringLiteral("--fullscreen"),
                             QStringLiteral("--config"),
                             RetroArchConfigurator::settingsFilePath()};
        // Options are added in the order the launcher uses: append file, --verbose, log file.
        if (c.withAppend)
            expected << QStringLiteral("--appendconfig") << folder + QStringLiteral("/Game.append.cfg");
        expected << QStringLiteral("--verbose");
        if (c.withLog)
            expected << QStringLiteral("--log-file") << folder + QStringLiteral("/retroarch.log");
        EXPECT_EQ(recordedArguments(), expected);
        EXPECT_TRUE(QFileInfo(runtime.filePath(QStringLiteral("elsewhere"))).isDir() ==
                    (c.folder == RuntimeFolder::symlink));
        // Nothing was written through the link. In the other rows this folder does not exist and
        // counts as empty.
        EXPECT_TRUE(QDir(runtime.filePath(QStringLiteral("elsewhere"))).isEmpty());
    }
}

TEST_F(RetroArchLauncherTest, BusyLauncherRefusesASecondStart)
{
    // A launch waiting in its first delay holds the launcher.
    holdSleeps = true;
    // Runs up to its first wait and stays there with the launcher claimed, because holdSleeps
    // keeps the fake wait from finishing.
    const auto first = startTask(RetroArchLauncher::launch(request(), environment()));
    ASSERT_FALSE(first->done);
    // The refusal has to come before any wait; a second launch that got as far as waiting would
    // hang as well.
    EXPECT_EQ(launch(),
              (LaunchError{text(QStringLiteral("error_retroarch_already_running")), Reason::generic()}));
    holdSleeps = false;
    ASSERT_TRUE(processEventsUntil([&] { return first->done; }));
    // The outer value says that the task delivered a result, the inner one that the launch had no
    // error.
    ASSERT_TRUE(first->value);
    EXPECT_EQ(*first->value, std::nullopt);
    // This launch was started without the fixture's launch(), so it has to be counted here.
    ++started;
    ASSERT_TRUE(waitForEnds());
    EXPECT_TRUE(launcherIsFree());

    // So does a running game, and the refusal leaves its session alone.
    writeFile(hold(), {});
    clock = clock.addSecs(60);
    EXPECT_EQ(launch(), std::nullopt);
    ASSERT_TRUE(RetroArchSession::isRetroArchRunning());
    // Compared after the refusal, to show that a refused launch does not wait at all.
    const QList<qint64> waits = slept;
    EXPECT_EQ(launch(),
              (LaunchError{text(QStringLiteral("error_retroarch_already_running")), Reason::generic()}));
    EXPECT_TRUE(RetroArchSession::isRetroArchRunning());
    EXPECT_EQ(slept, waits);
}

TEST_F(RetroArchLauncherTest, FirstDelayAndSpacing)
{
    // The first start of the run waits once; the wait after the start lets the window come up.
    EXPECT_EQ(launch(), std::nullopt);
    // 2000 ms before the first start and 1000 ms after it. Both appear in full, as the fake waits
    // record what was asked for.
    EXPECT_EQ(slept, (QList<qint64>{2000, 1000}));
    ASSERT_TRUE(waitForEnds());

    // One second after that start (the wait after it included), two seconds are left.
    slept.clear();
    EXPECT_EQ(launch(), std::nullopt);
    EXPECT_EQ(slept, (QList<qint64>{2000, 1000}));
    ASSERT_TRUE(waitForEnds());

    // Time spent waiting for another RetroArch does not shorten the spacing.
    slept.clear();
    // The counter has gone past the limit during the earlier launches, so without the reset none
    // of the three checks would say yes.
    foreignChecks = 0;
    foreignRetroArchChecksTrue = 3;
    EXPECT_EQ(launch(), std::nullopt);
    // The two waits of 500 ms move the clock on by a second, yet 2000 ms of spacing follow as
    // before. The time since the last start is therefore taken before the waiting for the other
    // process begins.
    EXPECT_EQ(slept, (QList<qint64>{500, 500, 2000, 1000}));
    EXPECT_EQ(foreignChecks, 8);
    ASSERT_TRUE(waitForEnds());

    // A failed start clears the spacing.
    slept.clear();
    foreignRetroArchChecksTrue = 0;
    const QString broken = path(QStringLiteral("bin/not-executable"));
    // Written without the right to run, so the file is found as an engine but can't be started.
    writeFile(broken, "#!/bin/sh\n");
    engineCandidates = {broken};
    ASSERT_NE(launch(), std::nullopt);
    // Just the spacing. The wait for the window is left out because there is no window to wait
    // for.
    EXPECT_EQ(slept, (QList<qint64>{2000}));
    slept.clear();
    engineCandidates = {engine()};
    EXPECT_EQ(launch(), std::nullopt);
    // No spacing this time, only the wait after the start. Had the failure left the old start time
    // in place or stored its own, another wait would come first.
    EXPECT_EQ(slept, (QList<qint64>{1000}));
    ASSERT_TRUE(waitForEnds());

    // So does a forced clean-up.
    writeFile(hold(), {});
    clock = clock.addSecs(60);
    EXPECT_EQ(launch(), std::nullopt);
    RetroArchSession::forceCleanup(0.5);
    ASSERT_TRUE(waitForEnds());
    slept.clear();
    // Lets the next engine end by itself; TearDown() then waits for it.
    QFile::remove(hold());
    EXPECT_EQ(launch(), std::nullopt);
    // The clean-up came one second after the start on this clock, so 2000 ms would stand here
    // first if the start time had been kept.
    EXPECT_EQ(slept, (QList<qint64>{1000}));
}

TEST_F(RetroArchLauncherTest, ForeignRetroArchThatStays)
{
    // More than the launcher will ask, so the other process never seems to end.
    foreignRetroArchChecksTrue = 100;
    EXPECT_EQ(launch(), (LaunchError{text(QStringLiteral("error_retroarch_still_running_after_cleanup")),
                                     Reason::generic()}));
    EXPECT_EQ(foreignChecks, 8);
    // Six waits of 500 ms, three seconds in all, and then the launcher gives up. The 2000 ms of
    // the first start do not appear, so that delay comes after this check.
    EXPECT_EQ(slept, (QList<qint64>{500, 500, 500, 500, 500, 500}));
    EXPECT_FALSE(engineRan());
    // Giving up must also release the claim, or no later launch would be possible.
    EXPECT_TRUE(launcherIsFree());
}

TEST_F(RetroArchLauncherTest, Refusals)
{
    const QString psxCore = core(QStringLiteral("pcsx_rearmed_libretro.so"));
    const QString bios = BIOSRequirements::biosFolder();
    // Asked from the product's own rules, so the lists need no second copy here.
    const auto cd32Names = BIOSRequirements::expectedBIOSFileNames(QStringLiteral("Amiga CD32"), {}, {});
    const auto psxNames = BIOSRequirements::expectedBIOSFileNames(QStringLiteral("PSX"), {}, {});
    // Builds the folder list as the message shows it: a slash after each folder and a bullet
    // between two of them, with none before the first.
    const auto biosFolders = [](const QString& system) {
        QStringList shown;
        for (const QString& folder : BIOSRequirements::biosLocations(system))
            shown.append(folder + u'/');
        return shown.join(QStringLiteral("\n• "));
    };
    // An NCSD card image whose program partition is flagged encrypted and has no ExeFS.
    QByteArray encrypted3DS(1024, '\0');
    // The partition table entry at byte 288 counts in units of 512 bytes, so 1 places the
    // partition at byte 512. Its NCCH mark follows 256 bytes further in, and 1024 bytes are just
    // enough for both headers.
    encrypted3DS.replace(256, 4, "NCSD");
    encrypted3DS[288] = 1;
    encrypted3DS.replace(512 + 256, 4, "NCCH");

    // Each case alters the request, the files or the preferences in prepare. An unset expected
    // means the game must start, and errorLines are the critical log lines, none by default.
    struct Case {
        const char* name;
        std::function<void(RetroArchLauncher::LaunchRequest&)> prepare;
        std::optional<LaunchError> expected;
        QStringList errorLines = {};
    };
    // The order of checks shows in the results: a missing ROM folder is reported before the file
    // in it, and BIOS cases need their core in place first, so that the missing core is not what
    // gets reported.
    const QList<Case> cases = {
        {"missing game file", [&](auto& r) { r.rom = path(QStringLiteral("roms/NES/Gone.nes")); },
         LaunchError{text(QStringLiteral("error_rom_not_found")), Reason::generic()}},
        {"game path names a folder", [&](auto& r) { r.rom = path(QStringLiteral("roms/NES")); },
         LaunchError{text(QStringLiteral("error_rom_not_found")), Reason::generic()}},
        {"ROM folder away: the folder is named, not the file",
         [&](auto& r) {
             // Neither the root nor the game exists. Naming the root tells the user that a disk is
             // away, which is more use than a message about one file.
             AppPrefs::setValue(AppPrefs::romRootKey, path(QStringLiteral("disk/roms")));
             r.rom = path(QStringLiteral("disk/roms/NES/Game.nes"));
         },
         LaunchError{text(QStringLiteral("error_rom_root_not_found"), {path(QStringLiteral("disk/roms"))}),
                     Reason::generic()}},
        {"no engine",
         [&](auto&) { engineCandidates = {path(QStringLiteral("bin/missing"))}; },
         LaunchError{text(QStringLiteral("error_retroarch_not_found")), Reason::retroArchNotFound()},
         {QStringLiteral("❌ [RA Launch] RetroArch executable NOT FOUND")}},
        {"no core",
         [&](auto&) { QFile::remove(core(QStringLiteral("nestopia_libretro.so"))); },
         LaunchError{text(QStringLiteral("error_core_not_found")) + QStringLiteral("\n\n") +
                         text(QStringLiteral("error_core_not_found_paths_format"),
                              {path(QStringLiteral("system-cores/")), path(QStringLiteral("user-cores/"))}),
                     Reason::coreNotFound(QStringLiteral("nestopia_libretro.so"))},
         {QStringLiteral("❌ [RA Launch] Core NOT FOUND for:"), QStringLiteral("   - Hint: nestopia"),
          QStringLiteral("   - System: NES"), QStringLiteral("   - Extension: nes")}},
        {"no core, no hint, no system",
         [&](auto& r) {
             // With hint and system gone as well, the extension .nes alone leads to the same core,
             // so the error still names nestopia_libretro.so.
             QFile::remove(core(QStringLiteral("nestopia_libretro.so")));
             r.core.reset();
             r.system.reset();
         },
         LaunchError{text(QStringLiteral("error_core_not_found")) + QStringLiteral("\n\n") +
                         text(QStringLiteral("error_core_not_found_paths_format"),
                              {path(QStringLiteral("system-cores/")), path(QStringLiteral("user-cores/"))}),
                     Reason::coreNotFound(QStringLiteral("nestopia_libretro.so"))},
         {QStringLiteral("❌ [RA Launch] Core NOT FOUND for:"), QStringLiteral("   - Hint: <none>"),
          QStringLiteral("   - System: <none>"), QStringLiteral("   - Extension: nes")}},
        {"encrypted 3DS card image, extension in capitals",
         [&](auto& r) {
             // The extension is matched without regard to case; otherwise this image would pass by
             // unchecked.
             r.rom = path(QStringLiteral("roms/3DS/Game.3DS"));
             writeFile(r.rom, encrypted3DS);
             r.system = QStringLiteral("Nintendo 3DS");
         },
         LaunchError{text(QStringLiteral("error_3ds_rom_encrypted")), Reason::generic()}},
        {"PSX without BIOS",
         [&](auto& r) {
             r.rom = path(QStringLiteral("roms/PSX/Game.cue"));
             writeFile(r.rom, "FILE");
             writeFile(psxCore, "core");
             r.core = QStringLiteral("pcsx_rearmed");
             r.system = QStringLiteral("PSX");
         },
         LaunchError{text(QStringLiteral("error_bios_not_found_format"),
                          {psxNames.join(QStringLiteral(", ")), biosFolders(QStringLiteral("PSX"))}),
                     Reason::biosNotFound(QStringLiteral("PSX"), psxNames)}},
        {"PSX with one BIOS file",
         [&](auto& r) {
             r.rom = path(QStringLiteral("roms/PSX/Game.cue"));
             writeFile(r.rom, "FILE");
             writeFile(psxCore, "core");
             // Any one of the alternatives is enough for this system. Taking the last name shows
             // that the search goes beyond the first.
             writeSized(bios + u'/' + psxNames.last(), 2048);
             r.core = QStringLiteral("pcsx_rearmed");
             r.system = QStringLiteral("PSX");
         },
         std::nullopt},
        {"Neo Geo CD without its BIOS",
         [&](auto& r) {
             r.rom = path(QStringLiteral("roms/NeoGeoCD/Game.cue"));
             writeFile(r.rom, "FILE");
             writeFile(core(QStringLiteral("neocd_libretro.so")), "core");
             r.core = QStringLiteral("neocd");
             r.system = QStringLiteral("Neo Geo CD");
         },
         LaunchError{text(QStringLiteral("error_bios_not_found_format"),
                          {QStringLiteral("un file BIOS Neo Geo CD (Front Loader, Top Loader o CDZ)"),
                           QString(BIOSRequirements::neoCDFolder() + u'/')}),
                     Reason::biosNotFound(QStringLiteral("Neo Geo CD"), {QStringLiteral("neocd.bin")})}},
        {"Neo Geo CD with a BIOS under any name",
         [&](auto& r) {
             r.rom = path(QStringLiteral("roms/NeoGeoCD/Game.cue"));
             writeFile(r.rom, "FILE");
             writeFile(core(QStringLiteral("neocd_libretro.so")), "core");
             // Lies in a subfolder, under a name of its own and with a suffix in capitals, and
             // still counts.
             writeSized(BIOSRequirements::neoCDFolder() + QStringLiteral("/front/top-sp1.BIN"), 2048);
             r.core = QStringLiteral("neocd");
             r.system = QStringLiteral("Neo Geo CD");
         },
         std::nullopt},
        {"Amiga CD32 needs every file",
         [&](auto& r) {
             r.rom = path(QStringLiteral("roms/AmigaCD32/Game.cue"));
             writeFile(r.rom, "FILE");
             writeFile(core(QStringLiteral("puae_libretro.so")), "core");
             // Here one file does not do. The message lists the full set, including the file that
             // is present.
             writeSized(bios + u'/' + cd32Names.first(), 2048);
             r.core = QStringLiteral("puae");
             r.system = QStringLiteral("Amiga CD32");
         },
         LaunchError{text(QStringLiteral("error_bios_not_found_format"),
                          {cd32Names.join(QStringLiteral(", ")), biosFolders(QStringLiteral("Amiga CD32"))}),
                     Reason::biosNotFound(QStringLiteral("Amiga CD32"), cd32Names)}},
        {"Amiga CD32 with every file",
         [&](auto& r) {
             r.rom = path(QStringLiteral("roms/AmigaCD32/Game.cue"));
             writeFile(r.rom, "FILE");
             writeFile(core(QStringLiteral("puae_libretro.so")), "core");
             for (const QString& name : cd32Names)
                 writeSized(bios + u'/' + name, 2048);
             r.core = QStringLiteral("puae");
             r.system = QStringLiteral("Amiga CD32");
         },
         std::nullopt},
    };
    // All rows share one fixture, so the lines before prepare undo what earlier rows may have
    // changed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppPrefs::remove(AppPrefs::romRootKey);
        // BIOS files of one row would satisfy the next one, for example the single PSX file.
        QDir(bios).removeRecursively();
        QFile::remove(record() + QStringLiteral("/argv"));
        // Two of the rows delete this core.
        writeFile(core(QStringLiteral("nestopia_libretro.so")), "core");
        engineCandidates = {engine()};
        RetroArchLauncher::LaunchRequest r = request();
        c.prepare(r);
        // After prepare, so that just the launch itself is judged by its log.
        log.clear();
        clock = clock.addSecs(60);

        EXPECT_EQ(launch(r), c.expected);
        ASSERT_TRUE(waitForEnds());
        // A refusal has to come before the engine runs, and an accepted launch must really have
        // run it.
        EXPECT_EQ(engineRan(), !c.expected);
        QStringList launchLines = log.lines(QtCriticalMsg);
        // The core search writes critical lines of its own; they are taken out so that the
        // launcher's lines can be compared exactly.
        launchLines.removeIf(
            [](const QString& line) { return line.contains(QLatin1String("[Core Search]")); });
        EXPECT_EQ(launchLines, c.errorLines);
        EXPECT_TRUE(launcherIsFree());
    }
}

// The start fails at the last step, when the display has been switched and the launcher claimed,
// so both have to be undone.
TEST_F(RetroArchLauncherTest, FailedStartPutsEverythingBack)
{
    const QString broken = path(QStringLiteral("bin/not-executable"));
    writeFile(broken, "#!/bin/sh\n");
    engineCandidates = {broken};

    const std::optional<LaunchError> error = launch();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->reason, Reason::generic());
    // Filling the format with an empty reason leaves the fixed text in front of it.
    const QString prefix = text(QStringLiteral("error_retroarch_launch_failed"), {QString()});
    // The message must go on after the fixed text, that is, carry a reason; its wording comes from
    // elsewhere and is left open.
    EXPECT_TRUE(error->message.startsWith(prefix) && error->message.size() > prefix.size())
        << error->message.toStdString();

    // The mode was switched before the attempt, and the failure has to switch it back without an
    // end event from a running game.
    EXPECT_EQ(displays->modeChanges, (QList<QPair<quint32, quint32>>{{1, 11}, {1, 10}}));
    EXPECT_FALSE(RetroArchSession::isRetroArchRunning());
    EXPECT_TRUE(activated.isEmpty());
    // The first delay was spent, but the wait for a window was not.
    EXPECT_EQ(slept, (QList<qint64>{2000}));
    // The flag is clear and no spacing is left over.
    EXPECT_EQ(RetroArchSession::claimLaunch(), -999.0);
    RetroArchSession::endLaunch();
    // The start event queued before the attempt still arrives.
    drainEvents();
    // One event and no more: a game that never ran must not be reported as ended.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().first, AppEvent::gameWillLaunch);
    EXPECT_EQ(events.first().second.value(AppEventKey::gameID).toUuid(), game);
}
