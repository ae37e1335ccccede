#include "platform/ProcessTerminator.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {
// A shell child that has run its set-up (traps) before the test signals it: it creates the
// file "ready" in the folder, then runs the rest of the script.
std::unique_ptr<QProcess> startShell(const QTemporaryDir& folder, const QString& setUp, const QString& rest)
{
    auto process = std::make_unique<QProcess>();
    const QString ready = folder.filePath(QStringLiteral("ready"));
    QFile::remove(ready);
    process->start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), setUp + QStringLiteral("; : > '") + ready + QStringLiteral("'; ") + rest});
    EXPECT_TRUE(process->waitForStarted());
    // Waits on the child, not on a clock: the shell writes the file at once.
    while (!QFile::exists(ready) && process->state() != QProcess::NotRunning)
        process->waitForFinished(5);
    return process;
}
} // namespace

TEST(ProcessTerminator, OutcomeDependsOnHowTheChildTreatsSignals)
{
    struct Case {
        const char* name;
        QString setUp;
        QString rest;
        double grace;
        ProcessTerminator::Outcome expected;
        QProcess::ExitStatus exitStatus;
    };
    const QList<Case> cases = {
        {"ends on SIGTERM", QStringLiteral(":"), QStringLiteral("exec sleep 30"), 10.0,
         ProcessTerminator::Outcome::exited, QProcess::CrashExit},
        // The trap runs once the short sleep in progress is over, well within the grace period.
        {"ends a moment after SIGTERM", QStringLiteral("trap 'sleep 0.1; exit 0' TERM"),
         QStringLiteral("while :; do sleep 0.05; done"), 10.0, ProcessTerminator::Outcome::exited,
         QProcess::NormalExit},
        {"ignores SIGTERM", QStringLiteral("trap '' TERM"), QStringLiteral("exec sleep 30"), 0.2,
         ProcessTerminator::Outcome::killed, QProcess::CrashExit},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto process = startShell(folder, c.setUp, c.rest);
        ASSERT_EQ(process->state(), QProcess::Running);
        EXPECT_EQ(ProcessTerminator::terminate(*process, c.grace), c.expected);
        EXPECT_EQ(process->state(), QProcess::NotRunning);
        EXPECT_EQ(process->exitStatus(), c.exitStatus);
    }
}

TEST(ProcessTerminator, EndedProcessIsNotSignalled)
{
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 7")});
    ASSERT_TRUE(process.waitForFinished());
    EXPECT_TRUE(ProcessTerminator::waitUntilExited(process, 0));
    EXPECT_EQ(ProcessTerminator::terminate(process, 1.0), ProcessTerminator::Outcome::exited);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 7);

    QProcess neverStarted;
    EXPECT_TRUE(ProcessTerminator::waitUntilExited(neverStarted, 1.0));
    EXPECT_EQ(ProcessTerminator::terminate(neverStarted, 1.0), ProcessTerminator::Outcome::exited);
}

TEST(ProcessTerminator, WaitingReportsARunningChildAfterTheTimeout)
{
    QTemporaryDir folder;
    auto process = startShell(folder, QStringLiteral(":"), QStringLiteral("exec sleep 30"));
    EXPECT_FALSE(ProcessTerminator::waitUntilExited(*process, 0));
    EXPECT_FALSE(ProcessTerminator::waitUntilExited(*process, 0.05));
    EXPECT_EQ(process->state(), QProcess::Running);
    // A child that exits of its own accord within the timeout is seen.
    process->kill();
    EXPECT_TRUE(ProcessTerminator::waitUntilExited(*process, 5.0));
}
