// Runs Debian's RetroArch under a virtual X server and a private session bus, as the session
// watch would run it, and finds it through /proc. Skipped where those programs are missing.
#include "launching/RetroArchSession.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "support/EventLoop.h"
#include "support/RequireReal.h"
#include "support/RerunTest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
const QString retroArch = QStringLiteral("/usr/bin/retroarch");

qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "pid (comm) state ppid ...": the command name may hold blanks, so read after its ')'.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.value(1).toLongLong();
}

bool descendsFrom(qint64 pid, qint64 ancestor)
{
    for (int depth = 0; pid > 1 && depth < 16; ++depth) {
        pid = parentOf(pid);
        if (pid == ancestor)
            return true;
    }
    return false;
}

// The RetroArch started below the child, if it runs yet.
std::optional<qint32> retroArchBelow(qint64 child)
{
    for (const qint32 pid : RetroArchSession::runningRetroArchPIDs())
        if (descendsFrom(pid, child))
            return pid;
    return std::nullopt;
}

// Signals the process through a pidfd taken while it is still known to be ours.
bool signalOwnDescendant(qint32 pid, qint64 ancestor, int signal)
{
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return false;
    const bool sent =
        descendsFrom(pid, ancestor) && ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
    ::close(pidfd);
    return sent;
}
} // namespace

TEST(RealRetroArch, RunningRetroArchIsFoundThroughProc)
{
    for (const QString& program : {retroArch, QStandardPaths::findExecutable(QStringLiteral("xvfb-run")),
                                   QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"))})
        if (program.isEmpty() || !QFile::exists(program))
            ZORVANE_SKIP_UNLESS_REAL("needs RetroArch, xvfb-run and dbus-run-session");

    RetroArchSession::resetForTesting();
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("retroarch.cfg"));
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("audio_driver = \"null\"\nconfig_save_on_exit = \"false\"\n");
    }
    bool ended = false;
    const ObservationToken token =
        AppEventBus::observe(AppEvent::retroArchDidTerminate, [&](const QVariantMap&) { ended = true; });

    // In a session of its own, whose every process (the bus, the X server) ends with the test.
    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral("setsid"));
    process->setArguments({QStringLiteral("dbus-run-session"), QStringLiteral("--"),
                           QStringLiteral("xvfb-run"), QStringLiteral("-a"), QStringLiteral("-n"),
                           firstDisplayToTry(), retroArch, QStringLiteral("--verbose"),
                           QStringLiteral("--config"), config});
    QProcess* child = process.get();
    ASSERT_EQ(RetroArchSession::start(std::move(process), {}), std::nullopt);
    const qint64 childPid = child->processId();
    const auto endSession = qScopeGuard([childPid] {
        if (childPid > 0)
            ::kill(-pid_t(childPid), SIGKILL);
    });

    std::optional<qint32> found;
    EXPECT_TRUE(
        processEventsUntil([&] { return (found = retroArchBelow(childPid)).has_value() || ended; }, 60000));
    ASSERT_TRUE(found) << "RetroArch did not start or was not found";
    EXPECT_TRUE(RetroArchSession::isRetroArchRunning());

    // RetroArch quits on SIGTERM; the virtual server and the bus go with it.
    EXPECT_TRUE(signalOwnDescendant(*found, childPid, SIGTERM));
    if (!processEventsUntil([&] { return ended; }, 30000)) {
        signalOwnDescendant(*found, childPid, SIGKILL);
        RetroArchSession::forceCleanup();
    }
    EXPECT_TRUE(processEventsUntil([&] { return ended; }, 10000));
    EXPECT_FALSE(RetroArchSession::runningRetroArchPIDs().contains(*found));
    EXPECT_FALSE(RetroArchSession::isRetroArchRunning());
    RetroArchSession::resetForTesting();
}
