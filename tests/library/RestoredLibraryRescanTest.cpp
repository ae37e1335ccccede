/*
 * Checks that a start which has lost its library file, and finds only an older snapshot, still
 * gives each game the digest of its ROM as it is now and keeps what the user set. For each case
 * the test scans two ROMs, takes the list as a snapshot, patches one ROM, scans again, spoils the
 * library and starts a new manager in one of three ways. Hashing goes through a counter, so the
 * test also sees whether a digest was calculated or came from the hash cache.
 */
#include "LibraryManagerFixture.h"
#include "scanning/SHA1Calculator.h"
#include "support/QStringPrinter.h"

#include <QDir>

#include <functional>

namespace {

// A library restored from a snapshot is older than the hash cache and the folders' manifest,
// which the saves after the snapshot left: the rescan must not take its games over on their word.
class RestoredLibraryRescanTest : public LibraryManagerFixture {
  public:
    void SetUp() override
    {
        LibraryManagerFixture::SetUp();
        // The counter sits in the function handed to the cache, so it rises when a digest is
        // calculated and not when the cache answers. The zip function leaves it alone; both ROMs
        // here are plain .sfc files.
        const auto counting = ScanHashing::cached(
            hashCache,
            [this](const QString& path, std::optional<qint64> size) {
                ++reads;
                return SHA1Calculator::calculateSHA1(path, size);
            },
            [](const QString& path) { return SHA1Calculator::calculateZipContentsSHA1(path); });
        env.scanEnvironment.hashing = counting;
        env.hashing = counting;
    }
    void settleScan()
    {
        scan();
        settle();
    }
    // The pointer leads into the list passed in and is null when no game has that ROM. A caller
    // that passes a temporary must copy the game in the same expression.
    const Game* gameWithRom(const QList<Game>& games, const QString& rom) const
    {
        for (const Game& g : games)
            if (g.rom == rom)
                return &g;
        return nullptr;
    }

    int reads = 0;
};

} // namespace

TEST_F(RestoredLibraryRescanTest, AGameWhoseROMChangedAfterTheSnapshotGetsTheNewDigest)
{
    struct Case {
        const char* name;
        std::function<void(const QString& libraryPath)> loseLibrary;
        // How the start after the loss reaches its scan.
        std::function<void(RestoredLibraryRescanTest&)> start;
    };
    const auto removed = [](const QString& path) { QFile::remove(path); };
    const auto damaged = [](const QString& path) { FileTree::write(path, "{ not a list"); };
    const auto scanAlone = [](RestoredLibraryRescanTest& t) { t.settleScan(); };
    const auto loadThenScan = [](RestoredLibraryRescanTest& t) {
        t.load();
        t.settleScan();
    };
    // The check is started before the load and awaited after it, so the two can overlap. Its
    // result is moved into the scan and must not be read afterwards.
    const auto checkBesideLoad = [](RestoredLibraryRescanTest& t) {
        auto checking = startTask(t.manager->checkCacheKeepingWalksAsync());
        t.load();
        ASSERT_TRUE(processEventsUntil([&] { return checking->done; }));
        ASSERT_TRUE(checking->value);
        if (!checking->value->valid) {
            ASSERT_TRUE(runTask(t.manager->scanROMsAsync(std::move(*checking->value)), 30000)->done);
            t.settle();
        }
    };
    const Case cases[] = {
        {"library missing, scan", removed, scanAlone},
        {"library damaged, scan", damaged, scanAlone},
        {"library missing, load then scan", removed, loadThenScan},
        {"library damaged, load then scan", damaged, loadThenScan},
        {"library missing, check beside the load", removed, checkBesideLoad},
        {"library damaged, check beside the load", damaged, checkBesideLoad},
    };
    const QString alpha = roms.path(QStringLiteral("SNES/Alpha.sfc"));
    const QString beta = roms.path(QStringLiteral("SNES/Beta.sfc"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so each clears what the last one left, after its manager is
        // gone. The count of reads runs on, which is why it is compared with `readsBefore`.
        manager.reset();
        QFile::remove(env.libraryPath);
        QFile::remove(env.manifestPath);
        QDir(env.backupsDirectory).removeRecursively();
        roms.file(QStringLiteral("SNES/Alpha.sfc"), "alpha");
        roms.file(QStringLiteral("SNES/Beta.sfc"), "beta");
        configureRoot();
        GameLibraryManager& m = makeManager();
        settleScan();
        ASSERT_EQ(m.games().size(), 2);
        Game played = *gameWithRom(m.games(), beta);
        // No scan can learn these two fields from a ROM, so finding them at the end shows that the
        // snapshot was used.
        played.favorite = true;
        played.openCount = 3;
        m.update(played);
        settle();
        const QList<Game> snapshot = onDisk();

        // The size goes from 4 to 24 bytes, so the change shows even if both writes get the same
        // file time.
        roms.file(QStringLiteral("SNES/Beta.sfc"), "beta, patched and longer");
        settleScan();
        const std::optional<QString> patched = gameWithRom(m.games(), beta)->romSHA1;
        ASSERT_TRUE(patched);
        // With equal digests the final checks would pass on a stale one.
        ASSERT_NE(patched, gameWithRom(snapshot, beta)->romSHA1);
        ASSERT_TRUE(QFile::exists(env.manifestPath));

        // The snapshot of the list before the patch is the one left to restore.
        manager.reset();
        QDir(env.backupsDirectory).removeRecursively();
        writeSnapshot(QStringLiteral("2026-01-01_00-00-00"), snapshot);
        c.loseLibrary(env.libraryPath);
        const int readsBefore = reads;
        makeManager();
        c.start(*this);

        // The list in memory and the saved one are checked alike, since a right digest in one does
        // not prove the other.
        for (const QList<Game>& games : {manager->games(), onDisk()}) {
            ASSERT_EQ(games.size(), 2);
            const Game* restored = gameWithRom(games, beta);
            ASSERT_TRUE(restored);
            EXPECT_EQ(restored->romSHA1, patched);
            EXPECT_EQ(restored->favorite, std::optional(true));
            EXPECT_EQ(restored->openCount, std::optional<qint64>(3));
            EXPECT_EQ(gameWithRom(games, alpha)->romSHA1, gameWithRom(snapshot, alpha)->romSHA1);
        }
        // The hash cache still knows both files: nothing is read for its digest.
        EXPECT_EQ(reads, readsBefore);
    }
}
