/*
 * Checks when a cache manifest may reach the disk, which depends on how its building overlaps with
 * writes of the library. saveCacheManifestAsync alone leaves no file; a library write has to vouch
 * for the manifest first, and one that began before the manifest was asked for does not count. The
 * fixture swaps the library writer for a function that can be held between two semaphores, so a
 * test decides which of the two finishes first.
 */
#include "library/CacheManifestService.h"
#include "RuleTestGames.h"
#include "core/AppPrefs.h"
#include "core/FileSystemActor.h"
#include "library/LibraryStore.h"
#include "support/TaskRunner.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>

#include <atomic>

namespace {

// The manifest service over a store whose writes can be held on the writer thread.
class CacheManifestServiceTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        drainEvents();
        AppPrefs::useSettingsFile(dir.filePath(QStringLiteral("prefs.conf")));
        roms.file(QStringLiteral("SNES/Alpha.sfc"));
        AppPrefs::setValue(AppPrefs::romRootKey, roms.root());
        env.libraryPath = dir.filePath(QStringLiteral("Library.json"));
        env.backupsDirectory = dir.filePath(QStringLiteral("Backups"));
        env.manifestPath = dir.filePath(QStringLiteral("LibraryCache.json"));
        env.fileSystem = &fileSystem;
        env.sync = LibrarySyncHooks::none();
        env.writeLibrary = [this](const QList<Game>&, const QString&, const QString&, const QDateTime&) {
            // The exchange makes the hold work once: the next write takes it and later ones pass.
            // Without that, the plain saveGames() at the end of the first test would wait on the
            // semaphore with nobody to release it.
            if (holdNextWrite.exchange(false)) {
                writeStarted.release();
                release.acquire();
            }
            return LibrarySaveOutcome{true, false};
        };
        store.setGames({testGame(QStringLiteral("Alpha"), roms.path(QStringLiteral("SNES/Alpha.sfc")))});
    }
    void TearDown() override { AppPrefs::useSettingsFile({}); }

    // Once the manifest a write let through is in place.
    bool manifestOnDisk()
    {
        // Waiting for the pool also makes a false answer reliable, since no task is left in it
        // that could still create the file.
        background.waitForDone();
        return QFile::exists(env.manifestPath);
    }

    QTemporaryDir dir;
    TempTree roms;
    // Runs delayed tasks at once, so the tests don't wait for timers.
    FileSystemActor fileSystem{[](std::chrono::milliseconds, std::function<void()> task) { task(); }};
    LibraryEnvironment env;
    std::atomic<bool> holdNextWrite = false;
    QSemaphore writeStarted;
    QSemaphore release;
    LibraryListState state;
    QThreadPool background;
    LibraryStore store{env, state};
    CacheManifestService manifest{env, store, background};
};

} // namespace

TEST_F(CacheManifestServiceTest, AWriteStartedBeforeTheManifestDoesNotVouchForIt)
{
    holdNextWrite = true;
    const auto olderWrite = startTask(store.saveGamesAsync());
    ASSERT_TRUE(writeStarted.tryAcquire(1, 5000));
    // The manifest is finished while the older write is still held, so that write ends later but
    // carries the earlier list.
    ASSERT_TRUE(runTask(manifest.saveCacheManifestAsync())->done);
    release.release();
    ASSERT_TRUE(processEventsUntil([&] { return olderWrite->done; }));
    EXPECT_FALSE(manifestOnDisk()) << "the write that ended held the list from before";

    store.saveGames();
    EXPECT_TRUE(manifestOnDisk());
    EXPECT_TRUE(runTask(manifest.loadValidCacheAsync())->value.value_or(false));
}

TEST_F(CacheManifestServiceTest, AWriteThatEndsWhileTheManifestIsBuiltVouchesForIt)
{
    const auto building = startTask(manifest.saveCacheManifestAsync());
    store.saveGames();
    ASSERT_TRUE(processEventsUntil([&] { return building->done; }));
    EXPECT_TRUE(manifestOnDisk());
}

TEST_F(CacheManifestServiceTest, InvalidatingDropsAManifestWaitingForItsWrite)
{
    ASSERT_TRUE(runTask(manifest.saveCacheManifestAsync())->done);
    manifest.invalidateCache();
    store.saveGames();
    EXPECT_FALSE(manifestOnDisk());
    // value_or(true) makes a missing result fail here, just as value_or(false) does where a valid
    // cache is expected.
    EXPECT_FALSE(runTask(manifest.loadValidCacheAsync())->value.value_or(true));
}
