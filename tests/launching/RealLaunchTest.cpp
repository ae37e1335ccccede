// Starts games through the launcher in Debian's RetroArch with the Nestopia core. RetroArch needs
// an X server and a session bus, so the test runs itself again under
// "dbus-run-session -- xvfb-run -a" and does the launches in that copy. Skipped only where one of
// those programs is missing.
#include "launching/RetroArchLauncher.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppPrefs.h"
#include "launching/CoreResolver.h"
#include "launching/RetroArchConfigurator.h"
#include "launching/RetroArchSession.h"
#include "platform/PrivateRuntimeFolder.h"
#include "platform/RetroArchPaths.h"
#include "support/NesRom.h"
#include "support/QStringPrinter.h"
#include "support/RequireReal.h"
#include "support/RerunTest.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

namespace {
using namespace std::chrono_literals;

const char* const insideWrappers = "ZORVANE_REAL_LAUNCH_INSIDE";

void write(const QString& file, const QByteArray& bytes, bool executable = false)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(bytes), bytes.size());
    out.close();
    if (executable)
        QFile::setPermissions(file, out.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

QByteArray read(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The first program the run needs that is missing, if any.
std::optional<QString> missingProgram()
{
    const QStringList programs{QStandardPaths::findExecutable(QStringLiteral("retroarch")),
                               QStandardPaths::findExecutable(QStringLiteral("xvfb-run")),
                               QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")),
                               RetroArchPaths::systemCoresDir() + QStringLiteral("/nestopia_libretro.so")};
    const QStringList names{QStringLiteral("retroarch"), QStringLiteral("xvfb-run"),
                            QStringLiteral("dbus-run-session"), QStringLiteral("libretro-nestopia")};
    for (qsizetype i = 0; i < programs.size(); ++i)
        if (programs[i].isEmpty() || !QFile::exists(programs[i]))
            return names[i];
    return std::nullopt;
}

struct Event {
    QString name;
    QVariantMap payload;
};
} // namespace

TEST(RealLaunch, NesGameRunsInDebianRetroArch)
{
    if (!qEnvironmentVariableIsSet(insideWrappers)) {
        if (const auto missing = missingProgram())
            ZORVANE_SKIP_UNLESS_REAL("needs " << missing->toStdString()
                                              << " (Debian packages retroarch, libretro-nestopia, "
                                              << "xvfb and dbus)");
        rerunCurrentTestInsideSessionAndXvfb(insideWrappers);
        return;
    }

    QTemporaryDir folder;
    AppPrefs::useSettingsFile(folder.filePath(QStringLiteral("Zorvane.conf")));
    RetroArchSession::resetForTesting();
    RetroArchLauncher::resetForTesting();

    const QString rom = folder.filePath(QStringLiteral("roms/NES/Loop.nes"));
    write(rom, loopingNesRom());
    const QString brokenRom = folder.filePath(QStringLiteral("roms/NES/Broken.nes"));
    write(brokenRom, QByteArray(100, 'Z'));
    // The session ends two seconds after the game started, however fast or slow the machine: once
    // RetroArch's log shows the content and RetroArch catches SIGTERM (its X11 layer installs the
    // handler during start-up; before that the signal would kill it), the script waits two seconds and
    // sends SIGTERM, which RetroArch answers by quitting cleanly; the script exits with its status.
    // Without a log, or when RetroArch gives up on the content, it ends when RetroArch ends.
    const QString engine = folder.filePath(QStringLiteral("bin/retroarch-timed"));
    const QString log = PrivateRuntimeFolder::location() + QStringLiteral("/retroarch.log");
    write(engine,
          "#!/bin/sh\n"
          "retroarch \"$@\" &\n"
          "pid=$!\n"
          "catches_term() {\n"
          "  mask=$(awk '/^SigCgt:/ { print $2 }' /proc/$pid/status 2>/dev/null)\n"
          "  [ -n \"$mask\" ] && [ $((0x$mask & 0x4000)) -ne 0 ]\n"
          "}\n"
          "n=0\n"
          "while kill -0 $pid 2>/dev/null && [ $n -lt 1200 ] &&\n"
          "      ! { grep -qs '^\\[INFO\\] \\[Content\\]' '" +
              QFile::encodeName(log) +
              "' && catches_term; }; do\n"
              "  sleep 0.1; n=$((n + 1))\n"
              "done\n"
              "kill -0 $pid 2>/dev/null && sleep 2 && kill -TERM $pid\n"
              "wait $pid\n",
          true);
    AppPrefs::setValue(CoreResolver::execPathKey, engine);
    // No sound card here; the merge of the base settings keeps this line.
    write(RetroArchConfigurator::settingsFilePath(), "audio_driver = \"null\"\n");

    QList<Event> events;
    std::vector<ObservationToken> tokens;
    for (const QString& name :
         {AppEvent::gameSessionEnded, AppEvent::retroArchDidTerminate, AppEvent::retroArchContentLoadFailed})
        tokens.push_back(AppEventBus::observe(name, [&events, name](const QVariantMap& payload) {
            events.append({name, payload});
        }));
    const auto payload = [&events](const QString& name) -> std::optional<QVariantMap> {
        for (const Event& event : events)
            if (event.name == name)
                return event.payload;
        return std::nullopt;
    };

    RetroArchLauncher::LaunchEnvironment environment = RetroArchLauncher::LaunchEnvironment::current();
    environment.timing.initialDelay = 0ms;
    environment.timing.minimumSpacing = 0ms;
    environment.timing.settleAfterStart = 0ms;
    // Other tests may run a RetroArch of their own meanwhile.
    environment.foreignRetroArchRuns = [] { return false; };

    // A game that runs, with RetroArch's log in a file.
    AppPrefs::setValue(RetroArchLauncher::enableLogKey, true);
    const QUuid game = QUuid::createUuid();
    auto launched = runTask(RetroArchLauncher::launch({rom, QStringLiteral("nestopia"), QStringLiteral("NES"),
                                                       game, QStringLiteral("Loop")},
                                                      environment),
                            30000);
    ASSERT_TRUE(launched->done && launched->value);
    ASSERT_EQ(*launched->value, std::nullopt) << launched->value->value().message.toStdString();
    ASSERT_TRUE(
        processEventsUntil([&] { return payload(AppEvent::retroArchDidTerminate).has_value(); }, 90000));

    EXPECT_EQ(payload(AppEvent::retroArchDidTerminate)->value(AppEventKey::exitCode).toInt(), 0);
    EXPECT_TRUE(payload(AppEvent::retroArchDidTerminate)->value(AppEventKey::success).toBool());
    ASSERT_TRUE(payload(AppEvent::gameSessionEnded));
    EXPECT_EQ(payload(AppEvent::gameSessionEnded)->value(AppEventKey::gameID).toUuid(), game);
    EXPECT_GE(payload(AppEvent::gameSessionEnded)->value(AppEventKey::elapsedSeconds).toLongLong(), 1);
    EXPECT_FALSE(payload(AppEvent::retroArchContentLoadFailed));
    const QByteArray logText = read(log);
    EXPECT_TRUE(
        logText.contains(QStringLiteral("Loading dynamic libretro core from: \"%1/nestopia_libretro.so\"")
                             .arg(RetroArchPaths::systemCoresDir())
                             .toUtf8()))
        << logText.toStdString();
    // RetroArch words this line in the language of its settings.
    const QList<QByteArray> lines = logText.split('\n');
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [&](const QByteArray& line) {
        return line.startsWith("[INFO] [Content]: ") &&
               line.contains(QByteArray('"' + QFile::encodeName(rom) + '"'));
    })) << logText.toStdString();
    EXPECT_TRUE(logText.contains("Content ran for a total of")) << logText.toStdString();
    EXPECT_FALSE(RetroArchSession::isRetroArchRunning());

    // Content that does not load, with the log left on standard error.
    events.clear();
    QFile::remove(log);
    AppPrefs::setValue(RetroArchLauncher::enableLogKey, false);
    launched =
        runTask(RetroArchLauncher::launch({brokenRom, QStringLiteral("nestopia"), QStringLiteral("NES"),
                                           QUuid::createUuid(), QStringLiteral("Broken")},
                                          environment),
                30000);
    ASSERT_TRUE(launched->done && launched->value);
    ASSERT_EQ(*launched->value, std::nullopt) << launched->value->value().message.toStdString();
    ASSERT_TRUE(
        processEventsUntil([&] { return payload(AppEvent::retroArchDidTerminate).has_value(); }, 60000));
    EXPECT_FALSE(payload(AppEvent::retroArchDidTerminate)->value(AppEventKey::success).toBool());
    ASSERT_TRUE(payload(AppEvent::retroArchContentLoadFailed));
    EXPECT_EQ(payload(AppEvent::retroArchContentLoadFailed)->value(AppEventKey::gameTitle).toString(),
              QStringLiteral("Broken"));

    RetroArchSession::resetForTesting();
    AppPrefs::useSettingsFile({});
}
