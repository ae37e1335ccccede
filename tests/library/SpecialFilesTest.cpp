#include "core/AppPrefs.h"
#include "library/GameLibraryManager.h"
#include "platform/QuitSignals.h"
#include "support/ChildRole.h"
#include "support/FileTree.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <iostream>
#include <sys/stat.h>

// A pipe where the program expects a file must neither hang the start nor the quit: each case
// runs a library manager in a child process, lets it load (and scan), then stops it with
// SIGTERM as a desktop session would.

namespace {

const char* const folderVariable = "ZORVANE_TEST_FOLDER";
const char* const scanVariable = "ZORVANE_TEST_SCAN";
// Only a child blocked on the pipe takes this long; a slow machine stays far below it.
constexpr int hangBoundMs = 50000;

QCoro::Task<> loadAndScan(GameLibraryManager& manager, bool scan)
{
    QCoro::Task<> loading = manager.loadUnifiedLibraryAsync();
    co_await std::move(loading);
    if (scan) {
        QCoro::Task<> scanning = manager.scanROMsAsync();
        co_await std::move(scanning);
    }
    std::cout << "LOADED " << manager.games().size() << ' '
              << manager.libraryLoadNotice().value_or(QStringLiteral("-")).toStdString() << std::endl;
}

} // namespace

ZORVANE_CHILD_ROLE(LoadsThenWaitsForSigterm)
{
    const QString folder = qEnvironmentVariable(folderVariable);
    AppPrefs::useSettingsFile(folder + QStringLiteral("/prefs.conf"));
    if (qEnvironmentVariableIsSet(scanVariable))
        AppPrefs::setValue(AppPrefs::romRootKey, QString(folder + QStringLiteral("/roms")));
    QuitSignals::install();
    GameLibraryManager::Environment env;
    env.libraryPath = folder + QStringLiteral("/Library.json");
    env.backupsDirectory = folder + QStringLiteral("/Backups");
    env.manifestPath = folder + QStringLiteral("/LibraryCache.json");
    env.sync = LibrarySyncHooks::none();
    env.startOverlayRefresh = [] {};
    {
        GameLibraryManager manager(env);
        QTimer::singleShot(0, [&] { loadAndScan(manager, qEnvironmentVariableIsSet(scanVariable)); });
        std::cout << "STARTED" << std::endl;
        QCoreApplication::exec();
    }
    return 0;
}

class SpecialFilesTest : public ::testing::Test {
  protected:
    void pipeAt(const QString& relative) const
    {
        QDir().mkpath(QFileInfo(tree.path(relative)).path());
        ASSERT_EQ(::mkfifo(QFile::encodeName(tree.path(relative)).constData(), 0600), 0);
    }

    // Starts the child, waits for its "LOADED" line, then sends SIGTERM and returns that line;
    // `quitInTime` tells whether the child then ended rather than hung.
    QByteArray runChild(bool scan, bool& quitInTime)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(ChildRole::variable), QStringLiteral("LoadsThenWaitsForSigterm"));
        environment.insert(QLatin1String(folderVariable), tree.root());
        if (scan)
            environment.insert(QLatin1String(scanVariable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        EXPECT_TRUE(child.waitForStarted());
        QByteArray output;
        while (!output.contains("LOADED") && child.waitForReadyRead(hangBoundMs))
            output += child.readAllStandardOutput();
        while (!output.endsWith('\n') && child.waitForReadyRead(1000))
            output += child.readAllStandardOutput();
        ::kill(pid_t(child.processId()), SIGTERM);
        // A blocked read would hold the quit for ever; a bound far above any slow quit tells the
        // two apart.
        quitInTime = child.waitForFinished(hangBoundMs);
        if (!quitInTime) {
            child.kill();
            child.waitForFinished();
        }
        const qsizetype at = output.indexOf("LOADED");
        return at < 0 ? output : output.mid(at).trimmed();
    }

    TempTree tree;
    QProcess child;
};

TEST_F(SpecialFilesTest, APipeInPlaceOfTheLibraryIsUnreadableAndQuitDoesNotWait)
{
    pipeAt(QStringLiteral("Library.json"));
    bool quitInTime = false;
    const QByteArray loaded = runChild(false, quitInTime);
    EXPECT_TRUE(loaded.startsWith("LOADED 0 ")) << loaded.constData();
    EXPECT_TRUE(loaded.contains("Operation not supported")) << loaded.constData();
    EXPECT_TRUE(quitInTime);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
}

TEST_F(SpecialFilesTest, APipeInASystemFolderIsNoGameAndQuitDoesNotWait)
{
    FileTree::write(tree.path(QStringLiteral("roms/NES/Real Game.nes")), "NES\x1a");
    pipeAt(QStringLiteral("roms/NES/Pipe.nes"));
    bool quitInTime = false;
    const QByteArray loaded = runChild(true, quitInTime);
    EXPECT_TRUE(loaded.startsWith("LOADED 1 ")) << loaded.constData();
    EXPECT_TRUE(quitInTime);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
}
