/*
 * Checks how RetroArch processes are found and told apart. The first test builds a proc-like tree
 * in a temporary folder, so names and user ids can be chosen freely. The others start a real child
 * through a link named retroarch and look for its pid. The last one hands that child to
 * RetroArchSession, whose state is static and outlives a test, so it is reset at both ends, with
 * queued events drained before the final reset.
 */
#include "launching/RetroArchSession.h"
#include "platform/ProcessTable.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The four numbers of a Uid line are the real, effective, saved and filesystem ids, in that order:
// 1000 0 0 0 belongs to real user 1000 although it runs as 0.
QByteArray status(const char* uids)
{
    return QByteArray("Name:\tretroarch\nUmask:\t0022\nState:\tS (sleeping)\nUid:\t") + uids +
           "\nGid:\t0\t0\t0\t0\n";
}

// A program whose processes are named "retroarch": sleep, through a link of that name.
QString retroArchNamedSleep(const QTemporaryDir& folder)
{
    const QString link = folder.filePath(QStringLiteral("retroarch"));
    // Linux names a process after the last part of the path it was executed by, so the link's name
    // counts, not sleep. A link already in the folder is reused.
    EXPECT_TRUE(QFile::exists(link) || QFile::link(QStringLiteral("/bin/sleep"), link));
    return link;
}
} // namespace

TEST(ProcessTable, ListsExactNameAndRealUserOnly)
{
    QTemporaryDir proc;
    struct Entry {
        const char* dir;
        QByteArray comm;
        QByteArray status;
    };
    const QList<Entry> entries = {
        {"4100", "retroarch\n", status("1000\t1000\t1000\t1000")},
        {"4101", "retroarch\n", status("0\t0\t0\t0")},             // another user
        {"4102", "RetroArch\n", status("1000\t1000\t1000\t1000")}, // other letter case
        {"4103", "retroarch2\n", status("1000\t1000\t1000\t1000")},
        {"4104", "retroarc\n", status("1000\t1000\t1000\t1000")},
        {"4105", "retroarch\n", {}},                            // no status
        {"4106", "retroarch\n", status("1000\t0\t0\t0")},       // real uid matches
        {"4107", "retroarch\n", status("0\t1000\t1000\t1000")}, // only the effective uid matches
        {"self", "retroarch\n", status("1000\t1000\t1000\t1000")},
        {"+4108", "retroarch\n", status("1000\t1000\t1000\t1000")},
        {"32", "retroarch\n", status("1000\t1000\t1000\t1000")},
        {"4109", "", status("1000\t1000\t1000\t1000")},
    };
    for (const Entry& entry : entries) {
        const QString dir = proc.filePath(QString::fromUtf8(entry.dir));
        QDir().mkpath(dir);
        // An empty field leaves the file out, so 4105 has no status and 4109 no comm; the scan
        // must pass over both.
        if (!entry.comm.isEmpty())
            writeFile(dir + QStringLiteral("/comm"), entry.comm);
        if (!entry.status.isEmpty())
            writeFile(dir + QStringLiteral("/status"), entry.status);
    }
    // The comparison covers order too: 32 comes first although its folder is made near the end.
    EXPECT_EQ(ProcessTable::processIdsNamed("retroarch", 1000, proc.path()), (QList<qint32>{32, 4100, 4106}));
    EXPECT_EQ(ProcessTable::processIdsNamed("retroarch", 0, proc.path()), (QList<qint32>{4101, 4107}));
    EXPECT_TRUE(
        ProcessTable::processIdsNamed("retroarch", 1000, proc.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST(RetroArchProcessDetection, FindsARunningRetroArchOfThisUser)
{
    QTemporaryDir folder;
    auto process = std::make_unique<QProcess>();
    process->start(retroArchNamedSleep(folder), {QStringLiteral("30")});
    // Returns once the program has been executed, so the process already carries the link's name
    // when the scan runs.
    ASSERT_TRUE(process->waitForStarted());
    const auto pid = qint32(process->processId());
    EXPECT_TRUE(RetroArchSession::runningRetroArchPIDs().contains(pid));
    process->kill();
    ASSERT_TRUE(process->waitForFinished());
    // The wait above also reaped the child; until then a killed process keeps its entry in the
    // process table.
    EXPECT_FALSE(RetroArchSession::runningRetroArchPIDs().contains(pid));
}

TEST(RetroArchProcessDetection, UntrackedMeansAnyRetroArchButTheRunningTrackedChild)
{
    RetroArchSession::resetForTesting();
    // Not tracked: any RetroArch counts.
    EXPECT_FALSE(RetroArchSession::hasUntrackedRetroArchProcess(QList<qint32>{}));
    EXPECT_TRUE(RetroArchSession::hasUntrackedRetroArchProcess(QList<qint32>{4242}));

    QTemporaryDir folder;
    auto process = std::make_unique<QProcess>();
    process->setProgram(retroArchNamedSleep(folder));
    process->setArguments({QStringLiteral("30")});
    // Taken before the move, because the session owns the object from then on.
    QProcess* tracked = process.get();
    ASSERT_EQ(RetroArchSession::start(std::move(process), {}), std::nullopt);
    const auto pid = qint32(tracked->processId());

    struct Case {
        QList<qint32> running;
        bool untracked;
    };
    // With pid and 4242 running, the tracked pid is discounted and 4242 remains, hence true; pid
    // alone leaves nothing.
    const QList<Case> cases = {
        {{}, false},
        {{pid}, false},
        {{pid, 4242}, true},
        {{4242}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RetroArchSession::hasUntrackedRetroArchProcess(c.running), c.untracked) << c.running.size();

    // The tracked child has ended but its end is not handled yet: it no longer counts as tracked.
    tracked->kill();
    ASSERT_TRUE(tracked->waitForFinished());
    EXPECT_TRUE(RetroArchSession::hasUntrackedRetroArchProcess(QList<qint32>{4242}));
    EXPECT_FALSE(RetroArchSession::isRetroArchRunning());
    RetroArchSession::forceCleanup();
    drainEvents();
    RetroArchSession::resetForTesting();
}
