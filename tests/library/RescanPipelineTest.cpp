/*
 * Drives a GameLibraryManager through whole ROM scans of temporary folder trees and checks what
 * each scan leaves in memory, in the library file on disk and in the manifest beside it. The usual
 * path is to put files under `roms`, configure the root, build the manager, scan and settle,
 * change files, settings or games, then scan again and compare. The tests fill the shared `env`
 * before makeManager(), and judge a scan by the recorded events, the log and both files. A scan
 * that must be caught midway is held at a semaphore, a file system hook or an unfinished promise,
 * so that the test acts at a known point. One end-to-end test builds its manager without the
 * fixture.
 */
#include "ChangeDescription.h"
#include "LibraryManagerFixture.h"
#include "RuleTestGames.h"
#include "core/SecurityScopedBookmarkManager.h"
#include "library/LibraryBackupManager.h"
#include "support/LogRecorder.h"
#include "support/ManualScheduler.h"
#include "support/QStringPrinter.h"

#include <QCryptographicHash>
#include <QPromise>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <functional>

namespace {

// Holds no state of its own: the helpers read and drive the fixture's manager, event list and
// `env`, so they need makeManager() to have run wherever they touch the manager.
class RescanPipelineTest : public LibraryManagerFixture {
  public:
    // (progress, message, finished) of every scan-progress event, in order.
    QStringList progressEvents() const
    {
        // Lists all recorded events since the last events.clear(), so a test that checks one scan
        // clears first. A progress of 1.0 prints as "1", which makes the closing event read "1
        // Completa finished".
        QStringList list;
        // The finished marker depends on the key being in the payload, not on its value. The two
        // texts go in with one arg() call, so a percent sign in a message is not taken for a
        // placeholder.
        for (const Event& e : eventsNamed(AppEvent::scanProgressUpdate))
            list << QStringLiteral("%1 %2%3")
                        .arg(e.payload.value(AppEventKey::progress).toDouble())
                        .arg(e.payload.value(AppEventKey::message).toString(),
                             e.payload.contains(AppEventKey::finished) ? QStringLiteral(" finished")
                                                                       : QString());
        return list;
    }
    const Game* gameWithRom(const QString& rom) const
    {
        // The pointer leads into the manager's own list, so it has to be fetched again after an
        // update or a scan. An unknown path gives nullptr, and callers assert on that before they
        // read through it.
        for (const Game& g : manager->games())
            if (g.rom == rom)
                return &g;
        return nullptr;
    }
    // Runs a full scan and lets its save (and with it the manifest) reach the disk.
    void scanAndSettle()
    {
        scan();
        settle();
    }
    // Scans hash through `gate`: `hashing` turns true once a scan is inside the root, and the
    // scan waits there until the gate is released.
    void holdHashingAt(QSemaphore& gate, std::atomic<bool>& hashing)
    {
        // The lambda keeps references to `gate` and `hashing`, so both must outlive the scans that
        // hash through it. Digests the cache already has do not come this way: a scan stops here
        // just when it has a file to read.
        env.scanEnvironment.hashing = ScanHashing::cached(
            hashCache,
            [&](const QString& path, std::optional<qint64> size) {
                hashing = true;
                // Acquire followed by release hands the single permit on, so one gate.release() in
                // the test frees this file and the ones after it. With the acquire alone, a second
                // file would wait for good.
                gate.acquire();
                gate.release();
                return SHA1Calculator::calculateSHA1(path, size);
            },
            [](const QString& path) { return SHA1Calculator::calculateZipContentsSHA1(path); });
    }
};

} // namespace

// Tells the two ways through a scan apart by what they report. With unchanged folders the list
// comes from the cache, the steps are 0.2, 0.3 and 1, and metadataUpdateCompleted is sent; a full
// scan reports 0.5 and 0.7 on its way and sends no such event.
TEST_F(RescanPipelineTest, UnchangedFoldersTakeTheFastPath)
{
    roms.file(QStringLiteral("PSX/Alpha.cue"));
    roms.file(QStringLiteral("SNES/Beta.sfc"));
    configureRoot();
    GameLibraryManager& m = makeManager();
    scanAndSettle();
    ASSERT_EQ(m.games().size(), 2);
    EXPECT_EQ(m.scanStatus(), QStringLiteral("Completato!"));
    ASSERT_TRUE(QFile::exists(env.manifestPath));
    EXPECT_EQ(overlayRefreshes, 1);

    // Drops the first scan's events, as the exact comparison below must see the second scan's
    // steps alone.
    events.clear();
    scan();
    EXPECT_EQ(progressEvents(), (QStringList{QStringLiteral("0.2 Caricamento libreria dalla cache…"),
                                             QStringLiteral("0.3 Elaborazione metadati..."),
                                             QStringLiteral("1 Completa finished")}));
    const auto completed = eventsNamed(AppEvent::metadataUpdateCompleted);
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed.first().payload.value(AppEventKey::count).toInt(), 2);
    // The final status differs as well: "Completa" after the fast path, "Completato!" after the
    // full scan above.
    EXPECT_EQ(m.scanStatus(), QStringLiteral("Completa"));
    EXPECT_FALSE(m.isScanningInProgress());

    // A new ROM takes the full path again.
    roms.file(QStringLiteral("psx/Gamma.cue"));
    // Where the file system tells case apart, the new ROM sits in a second folder "psx" beside
    // "PSX"; the count of 3 shows that both are read as systems.
    events.clear();
    scanAndSettle();
    EXPECT_EQ(m.games().size(), 3);
    const QStringList steps = progressEvents();
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.last(), QStringLiteral("1 Completa finished"));
    EXPECT_TRUE(steps.contains(QStringLiteral("0.5 Elaborazione metadati...")));
    EXPECT_TRUE(steps.contains(QStringLiteral("0.7 Finalizzazione...")));
    // A full scan reports many steps but closes once, so a listener may take the finished event as
    // the end.
    EXPECT_EQ(steps.filter(QStringLiteral("finished")).size(), 1);
    EXPECT_TRUE(eventsNamed(AppEvent::metadataUpdateCompleted).isEmpty());
}

// A rescan's result is one change: saved at once, without the delay that gathers a burst of
// edits and without waiting for a timer at all, and its manifest follows that write. An edit
// still waits.
TEST_F(RescanPipelineTest, AScanResultIsSavedWithoutTheEditsDelay)
{
    // Time in this scheduler moves when the test calls advance(). With a delay of an hour and no
    // advance before the first check, a save that completes there cannot have waited for a timer.
    ManualScheduler saves;
    env.scheduler = &saves;
    env.saveDelay = std::chrono::hours(1);
    roms.file(QStringLiteral("PSX/Alpha.cue"));
    configureRoot();
    GameLibraryManager& m = makeManager();
    scan();
    ASSERT_TRUE(processEventsUntil([&] { return !m.saveIsPending() && QFile::exists(env.manifestPath); }));
    ASSERT_EQ(onDisk().size(), 1);
    // The manifest has to fit the saved list as well as exist; a valid cache shows both.
    EXPECT_TRUE(runTask(m.loadValidCacheAsync())->value.value_or(false));

    Game renamed = m.games().first();
    renamed.titolo = QStringLiteral("Alpha Special");
    m.update(renamed);
    // Advancing by zero would run a timer that is due at once. The edit's save is due in an hour,
    // so it stays pending and the disk still has the old title.
    saves.advance(std::chrono::milliseconds(0));
    drainEvents();
    EXPECT_TRUE(m.saveIsPending());
    EXPECT_NE(onDisk().first().titolo, QStringLiteral("Alpha Special"));
    // Moves the clock by exactly the save delay, which makes the edit's save due.
    saves.advance(std::chrono::hours(1));
    ASSERT_TRUE(processEventsUntil([&] { return !m.saveIsPending(); }));
    EXPECT_EQ(onDisk().first().titolo, QStringLiteral("Alpha Special"));
}

// The digests of earlier scans are read ahead of a full scan, which finds its unchanged files
// by them; the fast path of unchanged folders needs none of them.
TEST_F(RescanPipelineTest, TheHashCacheIsReadAheadOnlyForAFullScan)
{
    // The expected counts are 1 after the first full scan, still 1 after the scan of unchanged
    // folders, and 2 once Beta.cue forces a full scan again. The replacement still calls
    // hashCache.load(), so the scans behave as usual.
    std::atomic<int> loads = 0;
    env.scanEnvironment.hashing.load = [&] {
        ++loads;
        hashCache.load();
    };
    roms.file(QStringLiteral("PSX/Alpha.cue"));
    configureRoot();
    GameLibraryManager& m = makeManager();
    scanAndSettle();
    EXPECT_EQ(loads, 1);
    scan();
    EXPECT_EQ(loads, 1) << "the fast path";

    roms.file(QStringLiteral("PSX/Beta.cue"));
    scanAndSettle();
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(m.games().size(), 2);
}

// A manifest lost while the list on disk stayed current (a crash between the two files) comes
// back with the next scan, which changes nothing and so writes no list: every later start would
// otherwise walk the whole tree again.
TEST_F(RescanPipelineTest, AScanThatChangesNothingStillWritesTheMissingManifest)
{
    roms.file(QStringLiteral("PSX/Alpha.cue"));
    roms.file(QStringLiteral("SNES/Beta.sfc"));
    configureRoot();
    GameLibraryManager& m = makeManager();
    scanAndSettle();
    ASSERT_TRUE(QFile::exists(env.manifestPath));
    // Removes the manifest alone. The list on disk stays current, so the next scan has no change
    // to save and must write the manifest without a list write to follow.
    QFile::remove(env.manifestPath);
    scanAndSettle();
    EXPECT_EQ(onDisk().size(), 2);
    EXPECT_TRUE(QFile::exists(env.manifestPath));
    EXPECT_TRUE(runTask(m.loadValidCacheAsync())->value.value_or(false));
}

// A manifest says that the list on disk matches the folders, so it may exist only while that is
// true. The scan finds Beta, the write of the new list fails, and the manifest left by the first
// scan has to go too, or the next start would load a list without Beta.
TEST_F(RescanPipelineTest, FailedSaveLeavesNoManifestBehind)
{
    roms.file(QStringLiteral("PSX/Alpha.cue"));
    configureRoot();
    GameLibraryManager& m = makeManager();
    scanAndSettle();
    ASSERT_TRUE(QFile::exists(env.manifestPath));

    roms.file(QStringLiteral("PSX/Beta.cue"));
    failWrites = true;
    scanAndSettle();
    EXPECT_FALSE(QFile::exists(env.manifestPath))
        << "the manifest would vouch for a list that is not on disk";
    // The fallback is the opposite of the expected answer: a task that ends without a value fails
    // the check instead of passing it. The checks that expect a valid cache use value_or(false)
    // for the same reason.
    EXPECT_FALSE(runTask(m.loadValidCacheAsync())->value.value_or(true));

    // The next successful write of that list (or a newer one) brings it back.
    failWrites = false;
    // No scan runs here. Writing the list that the failed save left in memory is enough to bring
    // the manifest back.
    m.saveGames();
    ASSERT_TRUE(processEventsUntil([&] { return !m.saveIsPending(); }));
    EXPECT_TRUE(QFile::exists(env.manifestPath));
    EXPECT_TRUE(runTask(m.loadValidCacheAsync())->value.value_or(false));
}

// The library file exists but cannot be read, and the manager ends up with writes blocked. The
// scan's list then stays in memory, and a manifest would describe a file whose contents are
// unknown.
TEST_F(RescanPipelineTest, BlockedWritesLeaveNoManifestBehind)
{
    roms.file(QStringLiteral("PSX/Alpha.cue"));
    configureRoot();
    writeLibrary({testGame(QStringLiteral("Alpha"), roms.path(QStringLiteral("PSX/Alpha.cue")),
                           QStringLiteral("PlayStation"), QStringLiteral("pcsx_rearmed"))});
    GameLibraryManager& m = makeManager();
    // Set before the scan and left in place, so the file is still unreadable when the save would
    // follow.
    files.unreadable.insert(env.libraryPath);
    scanAndSettle();
    EXPECT_TRUE(m.libraryWritesBlocked());
    EXPECT_FALSE(QFile::exists(env.manifestPath));
}

// A missing root looks much like an empty one: no file of the library is found. The scan has to
// tell them apart, since taking it for empty would prune all three games. The test relies on the
// path not existing on the machine it runs on.
TEST_F(RescanPipelineTest, UnavailableRootEndsWithWarningsAndPrunesNothing)
{
    // Chosen while the disk was plugged in: the path and its bookmark are stored.
    AppPrefs::setValue(AppPrefs::romRootKey, QStringLiteral("/media/nobody/USBDISK/roms"));
    AppPrefs::setValue(SecurityScopedBookmarkManager::romRootBookmarkKey,
                       QStringLiteral("/media/nobody/USBDISK/roms"));
    QList<Game> games;
    for (const char* name : {"a", "b", "c"})
        games << testGame(QString::fromLatin1(name),
                          QStringLiteral("/media/nobody/USBDISK/roms/SNES/%1.sfc").arg(QLatin1String(name)));
    writeLibrary(games);
    GameLibraryManager& m = makeManager();
    LogRecorder log;
    scanAndSettle();
    EXPECT_EQ(m.games().size(), 3);
    EXPECT_EQ(m.scanStatus(),
              QStringLiteral("Completato con avvisi (root: unavailable): libreria preservata"));
    EXPECT_TRUE(eventsNamed(AppEvent::romsCleanedUp).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Scan incomplete (root: unavailable)")));
    // Even a scan that could not read its root sends the closing event, so whoever shows the
    // progress is not left waiting.
    EXPECT_EQ(progressEvents().last(), QStringLiteral("1 Completa finished"));
}

// Two folders fail with different errors and both count as unreadable. NES itself can be listed
// and just its subfolder fails, so the check covers a failure below the top level too. The message
// counts folders, not files, and names them relative to the root.
TEST_F(RescanPipelineTest, FoldersThatCouldNotBeReadAreNamedAtTheEnd)
{
    roms.file(QStringLiteral("PSX/Alpha.cue"));
    roms.file(QStringLiteral("SNES/Beta.sfc"));
    roms.file(QStringLiteral("NES/Hacks/Gamma.nes"));
    configureRoot();
    files.failListing(roms.path(QStringLiteral("SNES")), EACCES);
    files.failListing(roms.path(QStringLiteral("NES/Hacks")), EIO);
    // The failures are set on the fixture's `files`, so the scan has to do its folder listing
    // through that object to meet them.
    env.scanEnvironment.files = &files;
    GameLibraryManager& m = makeManager();
    LogRecorder log;
    scanAndSettle();
    EXPECT_EQ(m.scanStatus(),
              QStringLiteral(
                  "Completato con avvisi (2 unreadable folder(s)): libreria preservata — SNES, NES/Hacks"))
        << m.scanStatus().toStdString();
    EXPECT_TRUE(
        log.contains(QStringLiteral("⚠️ Scan incomplete (2 unreadable folder(s)): library preserved, "
                                    "nothing was pruned for unreadable sources — SNES, NES/Hacks")));
}

// User data must follow the file, not the title: both Sonic records get the same canonical title
// but different notes and play times, and a merge by title would mix them up. The cue and bin of
// one disc are the opposite case, where the play time of the pair must not grow.
TEST_F(RescanPipelineTest, RegionalVersionsAndDiscPairsKeepTheirOwnData)
{
    roms.file(QStringLiteral("MasterSystem/Sonic (USA).sms"), "usa");
    roms.file(QStringLiteral("MasterSystem/Sonic (Europe).sms"), "eur");
    roms.file(QStringLiteral("PSX/Disc.cue"), "cue");
    roms.file(QStringLiteral("PSX/Disc.bin"), "bin");
    configureRoot();
    GameLibraryManager& m = makeManager();
    scanAndSettle();

    const QString usa = roms.path(QStringLiteral("MasterSystem/Sonic (USA).sms"));
    const QString europe = roms.path(QStringLiteral("MasterSystem/Sonic (Europe).sms"));
    const QString cue = roms.path(QStringLiteral("PSX/Disc.cue"));
    const QString bin = roms.path(QStringLiteral("PSX/Disc.bin"));
    // Both regions must be in the list before the edits, otherwise the loop below would skip one
    // and the later checks would fail for the wrong reason.
    ASSERT_TRUE(gameWithRom(usa) && gameWithRom(europe));

    // Same catalogue title for both regions, different user data.
    // A copy: each update edits the store's list in place.
    const QList<Game> games = m.games();
    for (Game g : games) {
        if (g.rom == usa) {
            g.canonicalTitle = QStringLiteral("Sonic");
            g.favorite = true;
            g.note = QStringLiteral("usa note");
            g.totalPlayTimeSeconds = 100;
        } else if (g.rom == europe) {
            g.canonicalTitle = QStringLiteral("Sonic");
            g.note = QStringLiteral("europe note");
            g.totalPlayTimeSeconds = 200;
        } else if (g.rom == cue || g.rom == bin) {
            // Both files of the disc get the same values, so the check does not depend on which of
            // them the library keeps as a record.
            g.totalPlayTimeSeconds = 3600;
            g.openCount = 5;
        }
        m.update(g);
    }
    settle();
    // Taken after the edits have settled, as the ids that the rescans have to give back for the
    // same paths.
    QHash<QString, QUuid> ids;
    for (const Game& g : m.games())
        ids.insert(g.rom, g.id);
    qint64 discTime = 0; // one record or two, the pair's play time counts once
    // Measured from the library as it stands instead of being written as a number. With one record
    // of 3600 seconds, a rescan that added the pair's time again would give 7200 and fail.
    for (const Game& g : m.games())
        if (g.rom.contains(QStringLiteral("/PSX/")))
            discTime += g.totalPlayTimeSeconds.value_or(0);

    // The second round starts from a list that a rescan has produced, so a value that grows or
    // gets lost with each merge shows up even if one round happens to look right.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QFile::remove(env.manifestPath); // force the full path
        scanAndSettle();
        // Looked up anew in each round, since pointers from before the scan may lead into a list
        // that has been replaced.
        const Game* u = gameWithRom(usa);
        const Game* e = gameWithRom(europe);
        ASSERT_TRUE(u && e);
        EXPECT_EQ(u->id, ids.value(usa));
        EXPECT_EQ(e->id, ids.value(europe));
        EXPECT_TRUE(u->favorite.value_or(false));
        EXPECT_FALSE(e->favorite.value_or(false));
        EXPECT_EQ(u->note, QStringLiteral("usa note"));
        EXPECT_EQ(e->note, QStringLiteral("europe note"));
        EXPECT_EQ(u->totalPlayTimeSeconds, 100);
        EXPECT_EQ(e->totalPlayTimeSeconds, 200);
        qint64 time = 0;
        qint64 launches = 0;
        for (const Game& g : m.games()) {
            if (g.rom.contains(QStringLiteral("/PSX/"))) {
                time += g.totalPlayTimeSeconds.value_or(0);
                // The highest count, not the sum: with one record or two, the disc was opened 5
                // times.
                launches = std::max(launches, g.openCount.value_or(0));
            }
        }
        EXPECT_EQ(time, discTime);
        EXPECT_EQ(launches, 5);
    }
}

// Every file with a new time: no game is kept as it was, each is merged again with its own.
TEST_F(RescanPipelineTest, ARescanOfEveryFileChangedKeepsEachGamesData)
{
    const QStringList files = {QStringLiteral("NES/Alpha.nes"), QStringLiteral("NES/Beta.nes"),
                               QStringLiteral("MegaDrive/Gamma.md")};
    for (const QString& file : files)
        roms.file(file, file.toUtf8());
    configureRoot();
    GameLibraryManager& m = makeManager();
    scanAndSettle();
    ASSERT_EQ(m.games().size(), files.size());

    QHash<QString, QUuid> ids;
    QHash<QString, qint64> playTimes;
    const QList<Game> games = m.games(); // a copy: each update edits the store's list in place
    for (Game g : games) {
        ids.insert(g.rom, g.id);
        // The size is read after the insert, so the games get 60, 120 and 180 seconds in turn.
        // With a different value for each game, data that lands on the wrong one is noticed.
        playTimes.insert(g.rom, 60 * ids.size());
        g.totalPlayTimeSeconds = playTimes.value(g.rom);
        // True for Beta and explicitly false for the other two, so a favourite that spreads in the
        // merge is caught as well.
        g.favorite = g.rom.endsWith(QStringLiteral("Beta.nes"));
        m.update(g);
    }
    settle();

    // A full day ahead, so the new time differs from the recorded one however coarse the file
    // system's clock is. The contents stay as they are.
    const QDateTime later = QDateTime::currentDateTimeUtc().addDays(1);
    for (const QString& file : files) {
        QFile touched(roms.path(file));
        // QFile sets a file's time only while the file is open. ReadWrite keeps the contents,
        // where WriteOnly alone would empty the file.
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(later, QFileDevice::FileModificationTime));
    }
    // Without a manifest the scan cannot take the fast path, so the three files are sure to be
    // compared with what the library knows.
    QFile::remove(env.manifestPath);
    scanAndSettle();

    ASSERT_EQ(m.games().size(), files.size());
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const Game* g = gameWithRom(roms.path(file));
        ASSERT_TRUE(g);
        EXPECT_EQ(g->id, ids.value(g->rom));
        EXPECT_EQ(g->favorite.value_or(false), file.endsWith(QStringLiteral("Beta.nes")));
        EXPECT_EQ(g->totalPlayTimeSeconds.value_or(0), playTimes.value(g->rom));
    }
}

// A scan takes time, and the user goes on using the library meanwhile. The edits here come after
// the scan has started and before its list is installed, so a scan that simply put its own list in
// place would lose them.
TEST_F(RescanPipelineTest, EditsMadeDuringTheScanAreKept)
{
    roms.file(QStringLiteral("SNES/Alpha.sfc"), "alpha");
    configureRoot();
    // Starts as false so that the first scan runs through. Alpha's digest is then in the cache,
    // and in the second scan just Beta reaches the gate.
    std::atomic<bool> blocking = false;
    QSemaphore gate;
    env.scanEnvironment.hashing = ScanHashing::cached(
        hashCache,
        [&](const QString& path, std::optional<qint64> size) {
            if (blocking) {
                gate.acquire();
                // Hands the permit on, so that the one release below is enough for any number of
                // files.
                gate.release();
            }
            return SHA1Calculator::calculateSHA1(path, size);
        },
        [](const QString& path) { return SHA1Calculator::calculateZipContentsSHA1(path); });
    GameLibraryManager& m = makeManager();
    scanAndSettle();
    ASSERT_EQ(m.games().size(), 1);
    const QUuid alpha = m.games().first().id;

    roms.file(QStringLiteral("SNES/Beta.sfc"), "beta"); // a new file: hashed, so the scan waits
    blocking = true;
    auto scanning = startTask(m.scanROMsAsync());
    // Waits until the scan is well under way; it cannot end, because Beta's digest is held at the
    // gate. The next line makes sure of that before the edits begin.
    ASSERT_TRUE(processEventsUntil([&] { return m.scanProgress() >= 0.3; }));
    ASSERT_FALSE(scanning->done);
    m.setFavorite(true, alpha);
    // Copied after setFavorite(), because update() stores the whole record: an older copy would
    // bring the favourite back to its former state. The note follows through its own call, after
    // the update, for the same reason.
    Game played = *m.game(alpha);
    played.openCount = 3;
    played.totalPlayTimeSeconds = 90;
    m.update(played);
    m.updateNote(alpha, QStringLiteral("secret in world 2"));
    gate.release();
    processEventsUntil([&] { return scanning->done; }, 30000);
    ASSERT_TRUE(scanning->done);
    settle();

    ASSERT_EQ(m.games().size(), 2);
    // Looked up by the id from the first scan, so this also needs the rescan to have kept Alpha's
    // id.
    const Game kept = *m.game(alpha);
    EXPECT_TRUE(kept.favorite.value_or(false));
    EXPECT_EQ(kept.openCount, 3);
    EXPECT_EQ(kept.totalPlayTimeSeconds, 90);
    EXPECT_EQ(kept.note, QStringLiteral("secret in world 2"));
}

// A rescan that finds one new ROM among unchanged games announces that game alone, and the list
// ends the same whether it is edited where it stands or, while a reader keeps a share of it,
// made beside it; the reader's list stays as it was.
TEST_F(RescanPipelineTest, ARescanThatAddsOneGameAnnouncesOnlyThatGame)
{
    roms.file(QStringLiteral("SNES/Alpha.sfc"), "alpha");
    roms.file(QStringLiteral("SNES/Gamma.sfc"), "gamma");
    configureRoot();
    // QList copies share their data until one of them is written to. `none` leaves the manager's
    // list unshared, `givesBack` holds a share and drops it when the manager announces the edit,
    // and `holds` keeps it to the end, so the manager has to make the new list beside the old one.
    enum class Reader { none, givesBack, holds };
    for (const Reader reader : {Reader::none, Reader::givesBack, Reader::holds}) {
        SCOPED_TRACE(int(reader));
        GameLibraryManager& m = makeManager();
        scanAndSettle();
        ASSERT_EQ(m.games().size(), 2);
        QHash<QUuid, QString> titleOf;
        for (const Game& g : m.games())
            titleOf.insert(g.id, g.titolo);

        roms.file(QStringLiteral("SNES/Beta.sfc"), "beta");
        QList<Game> held = reader == Reader::none ? QList<Game>{} : m.games();
        // Emptying `held` inside the signal ends the sharing just before the edit, so the list can
        // be changed where it stands without a copy.
        if (reader == Reader::givesBack)
            QObject::connect(&m, &GameLibraryManager::aboutToEditInPlace, [&held] { held = {}; });
        QList<GameListChange> changes;
        QObject::connect(&m, &GameLibraryManager::gameChanges, [&](const GameListChange& change) {
            changes.append(change);
            // Beta's id is made by the scan, so its title can be learned only now. Older entries
            // stay in the map, so a game reported as removed could still be named.
            for (const Game& g : m.games())
                titleOf.insert(g.id, g.titolo);
        });
        LogRecorder log;
        scanAndSettle();
        EXPECT_TRUE(log.contains(QStringLiteral("♻️ 2 unchanged games kept")));

        QStringList titles;
        for (const Game& g : m.games())
            titles.append(g.titolo);
        // Checked in order: Beta has its place between the other two and is not appended at the
        // end.
        EXPECT_EQ(titles, (QStringList{"Alpha", "Beta", "Gamma"}));
        ASSERT_EQ(changes.size(), 1);
        EXPECT_EQ(describeChange(changes.first(), titleOf),
                  QStringLiteral("added Beta | removed - | changed -"));
        EXPECT_EQ(onDisk().size(), 3);
        // A reader that holds its share still sees the 2 games from before, although the library
        // now has 3. The other two end up with an empty list.
        EXPECT_EQ(held.size(), reader == Reader::holds ? 2 : 0);
        QFile::remove(roms.path(QStringLiteral("SNES/Beta.sfc")));
        // The connected lambdas refer to variables of this turn of the loop, so the manager goes
        // while they still exist. Removing Beta and both files gives the next reader the same
        // start.
        manager.reset();
        QFile::remove(env.libraryPath);
        QFile::remove(env.manifestPath);
    }
}

// A ROM still being copied when the scan reads it, grown since the walk saw it: the scan hashes
// it as the walk saw it and ends; the next scan sees the file changed and hashes it again.
TEST_F(RescanPipelineTest, AROMThatGrowsWhileItIsHashedIsHashedAgainAtTheNextScan)
{
    const QString alpha = roms.file(QStringLiteral("SNES/Alpha.sfc"), "alpha");
    configureRoot();
    std::atomic<bool> grow = true;
    ScanHashing& hashing = env.scanEnvironment.hashing;
    // The capture copies the original function before the assignment replaces it. Calling
    // hashing.sha1 from inside the wrapper would call the wrapper again without end.
    hashing.sha1 = [&grow, digest = hashing.sha1](const QString& path, const ScanHashing::Stamp& stamp) {
        // exchange() returns the old value and clears it in one step, so the file grows at the
        // first digest and never again.
        if (grow.exchange(false)) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::Append));
            file.write(", and more");
            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime);
        }
        // The stamp is still the one from the walk. The file has grown from 5 bytes to 15 by now,
        // yet the first scan is expected to give the digest of the 5 bytes "alpha".
        return digest(path, stamp);
    };
    // Works out the expected digest from the bytes themselves, apart from the code that scans use.
    // It returns an optional so that it compares directly with romSHA1, and a game without a
    // digest fails.
    const auto digestOf = [](const QByteArray& data) {
        return std::optional(
            QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex()));
    };
    GameLibraryManager& m = makeManager();
    scanAndSettle();
    ASSERT_FALSE(grow);
    ASSERT_EQ(m.games().size(), 1);
    EXPECT_EQ(m.games()[0].romSHA1, digestOf("alpha"));

    // Nothing touches the file between the two scans. The second one has to notice by itself that
    // the file no longer matches what the first recorded.
    scanAndSettle();
    ASSERT_EQ(m.games().size(), 1);
    EXPECT_EQ(m.games()[0].rom, alpha);
    EXPECT_EQ(m.games()[0].romSHA1, digestOf("alpha, and more"));
}

TEST_F(RescanPipelineTest, AChangeBetweenTheCacheCheckAndTheScanIsFoundByTheNextRescan)
{
    // The scan takes over the folder walks of the check before it: a change made in between is
    // not in its list, and the manifest, built from the same walks, must not vouch for it.
    struct Case {
        // `change` edits the tree between the check and the scan, and `seen` tells whether a
        // library already shows that edit.
        const char* name;
        std::function<void(const TempTree&)> change;
        std::function<bool(const GameLibraryManager&)> seen;
    };
    const auto romNamed = [](const GameLibraryManager& m, const QString& rom) {
        return std::any_of(m.games().cbegin(), m.games().cend(), [&](const Game& g) { return g.rom == rom; });
    };
    const QString alpha = roms.path(QStringLiteral("PSX/Alpha.cue"));
    const QString beta = roms.path(QStringLiteral("SNES/Beta.sfc"));
    const QString late = roms.path(QStringLiteral("PSX/Late.cue"));
    // The digest is taken from a copy in a tree of its own, because Alpha itself must keep its
    // first contents until the change is made.
    const std::optional<QString> newAlphaDigest = [] {
        TempTree other;
        return SHA1Calculator::calculateSHA1(other.file(QStringLiteral("alpha"), "alpha, second version"));
    }();
    const QList<Case> cases{
        {"a new ROM", [](const TempTree& t) { t.file(QStringLiteral("PSX/Late.cue")); },
         [&](const GameLibraryManager& m) { return romNamed(m, late); }},
        {"a ROM removed", [&](const TempTree&) { QFile::remove(beta); },
         [&](const GameLibraryManager& m) { return !romNamed(m, beta); }},
        {"a ROM rewritten",
         [&](const TempTree& t) {
             t.file(QStringLiteral("PSX/Alpha.cue"), "alpha, second version");
             QFile file(alpha);
             file.open(QIODevice::ReadWrite);
             // A minute ahead, so the rewritten file differs in time from the first version even
             // when both are written within the same tick of the clock.
             file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime);
         },
         [&](const GameLibraryManager& m) {
             return std::any_of(m.games().cbegin(), m.games().cend(),
                                [&](const Game& g) { return g.rom == alpha && g.romSHA1 == newAlphaDigest; });
         }},
    };
    configureRoot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one process and one root folder. Each begins with the session state
        // reset, the folders emptied, and no library or manifest left, so that none can pass on
        // what an earlier one left behind.
        GameLibraryManager::resetSessionForTesting();
        for (const QString& entry : QDir(roms.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            QDir(roms.path(entry)).removeRecursively();
        QDir(QFileInfo(env.libraryPath).absolutePath()).removeRecursively();
        QFile::remove(env.manifestPath);
        roms.file(QStringLiteral("PSX/Alpha.cue"), "alpha");
        roms.file(QStringLiteral("SNES/Beta.sfc"));
        // The scan's first question of its own is about the root itself; the check asks none.
        std::atomic<bool> armed = false;
        // The hook is used for its timing: an empty result injects no failure, so the operation
        // goes ahead as usual.
        FaultyFileSystem changing([&](FaultyFileSystem::Op op, const QString& path, const QString&) {
            // `armed` is tested last, so other operations leave it set. The exchange clears it
            // before the change is made, so the change happens once, at the scan's question about
            // the root.
            if (op == FaultyFileSystem::Op::info && path == roms.root() && armed.exchange(false))
                c.change(roms);
            return std::optional<int>();
        });
        env.scanEnvironment.files = &changing;
        GameLibraryManager& m = makeManager();
        scanAndSettle();
        ASSERT_EQ(m.games().size(), 2);

        // Without this file the check would find the folders unchanged, and the fast path would
        // end the matter with no full scan to take over the walks.
        roms.file(QStringLiteral("SNES/Trigger.sfc")); // the check finds this one
        armed = true;
        scanAndSettle();
        EXPECT_FALSE(armed) << "the change was not made between the check and the scan";
        // Two results are right. Either the scan already caught the change, or it missed it and
        // the manifest must not count as valid, so that the next start looks at the folders again.
        if (!c.seen(m)) {
            EXPECT_FALSE(runTask(m.loadValidCacheAsync())->value.value_or(true))
                << "the manifest vouches for a list that misses the change";
        }

        // No file is touched before this scan, so what it finds is the change that the earlier one
        // may have missed.
        scanAndSettle();
        EXPECT_TRUE(c.seen(m));
        EXPECT_TRUE(runTask(m.loadValidCacheAsync())->value.value_or(false));
        // `env` and the manager work through `changing`, which ends with this turn of the loop, so
        // the manager has to go first.
        manager.reset();
    }
}

// A start rescans as soon as the games are in, beside the rest of the load: the scan and the
// merge go ahead, and the scan's list is installed only once the load has ended.
TEST_F(RescanPipelineTest, AScanStartedBesideTheLoadInstallsItsListAfterTheLoadsEnd)
{
    roms.file(QStringLiteral("SNES/Alpha.sfc"));
    configureRoot();
    GameLibraryManager& m = makeManager();
    scanAndSettle();
    ASSERT_EQ(m.games().size(), 1);

    roms.file(QStringLiteral("SNES/Beta.sfc"));
    // Runs the check on its own, as a start does, and keeps its folder walks for the scan. Beta is
    // new, so the answer has to be "not valid".
    auto checked = runTask(m.checkCacheKeepingWalksAsync());
    ASSERT_TRUE(checked->value && !checked->value->valid);
    LogRecorder log;
    // Stands for the rest of the load: started but not finished, so its future holds the scan back
    // until the test calls finish().
    QPromise<void> load;
    load.start();
    auto scanning = startTask(m.scanROMsAsync(std::move(*checked->value), load.future()));
    ASSERT_TRUE(processEventsUntil([&] { return log.contains(QStringLiteral("merged again")); }));
    // The merge's line is the scan's last step before the load: with everything queued run and
    // the shared workers idle, it still waits and installs nothing.
    drainEvents();
    // Work that ends in the pool may still post something to this thread, hence the second
    // drainEvents() after the wait.
    QThreadPool::globalInstance()->waitForDone();
    drainEvents();
    EXPECT_FALSE(scanning->done);
    // The merge already knows of Beta, but the visible list must stay as it was until the load
    // ends.
    EXPECT_EQ(m.games().size(), 1);

    load.finish();
    ASSERT_TRUE(processEventsUntil([&] { return scanning->done; }, 30000));
    settle();
    EXPECT_EQ(m.games().size(), 2);
    EXPECT_EQ(onDisk().size(), 2);
}

// A plain scan request is not queued while another scan runs: it completes at once and leaves no
// trace, which shows in the single finished event and the single overlay refresh.
TEST_F(RescanPipelineTest, SecondScanWhileOneRunsIsDropped)
{
    roms.file(QStringLiteral("SNES/Alpha.sfc"));
    configureRoot();
    GameLibraryManager& m = makeManager();
    auto first = startTask(m.scanROMsAsync());
    // The flag is set as soon as the call returns, before any event is processed. That makes the
    // second request certain to meet a running scan.
    ASSERT_TRUE(m.isScanningInProgress());
    auto second = runTask(m.scanROMsAsync());
    EXPECT_TRUE(second->done);
    processEventsUntil([&] { return first->done; }, 30000);
    ASSERT_TRUE(first->done);
    EXPECT_EQ(eventsNamed(AppEvent::scanProgressUpdate).last().payload.value(AppEventKey::finished), true);
    EXPECT_EQ(progressEvents().filter(QStringLiteral("finished")).size(), 1);
    EXPECT_EQ(overlayRefreshes, 1);
}

// No scan is asked for here: storing the root through setRomRootPath() starts it. The manager has
// to exist before the change, as it is the one that reacts.
TEST_F(RescanPipelineTest, ChangingTheROMRootStartsARescan)
{
    roms.file(QStringLiteral("SNES/Alpha.sfc"));
    GameLibraryManager& m = makeManager();
    AppPrefs::setRomRootPath(roms.root());
    ASSERT_TRUE(processEventsUntil(
        [&] {
            // Waits for both signs, since the finished event may be seen while the scan is still
            // marked as running.
            return !progressEvents().filter(QStringLiteral("finished")).isEmpty() &&
                   !m.isScanningInProgress();
        },
        30000));
    EXPECT_EQ(m.games().size(), 1);
}

// Covers what counts as a configured library: ROMs of a core system under the root, whatever the
// case of the folder name, or an old per-system folder setting. ROMs in NES alone do not count,
// though scans do take them.
TEST_F(RescanPipelineTest, HasConfiguredROMs)
{
    struct Case {
        const char* name;
        QStringList files;
        bool configureRoot;
        bool legacyKey;
        bool expected;
    };
    const QList<Case> cases{
        {"nothing configured", {}, false, false, false},
        {"content in a core system", {QStringLiteral("PSX/a.cue")}, true, false, true},
        {"core system folder in lower case", {QStringLiteral("psx/a.cue")}, true, false, true},
        {"content only outside the core systems", {QStringLiteral("NES/a.nes")}, true, false, false},
        {"an old per-system folder setting", {}, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the old setting the tree stays empty and the answer is still yes, so the setting
        // counts without any file behind it.
        const TempTree tree;
        for (const QString& f : c.files)
            tree.file(f);
        // Each key is either written or removed, so a setting from the previous case cannot decide
        // this one.
        if (c.configureRoot)
            AppPrefs::setValue(AppPrefs::romRootKey, tree.root());
        else
            AppPrefs::remove(AppPrefs::romRootKey);
        if (c.legacyKey)
            AppPrefs::setValue(QStringLiteral("roms_path_snes"), tree.root());
        else
            AppPrefs::remove(QStringLiteral("roms_path_snes"));
        GameLibraryManager& m = makeManager();
        EXPECT_EQ(runTask(m.hasConfiguredROMsAsync())->value, c.expected);
        manager.reset();
    }
}

TEST_F(RescanPipelineTest, MissingDigestsComeFromTheHashCacheAndASecondRunDoesNothing)
{
    roms.file(QStringLiteral("SNES/Alpha.sfc"), "alpha");
    roms.file(QStringLiteral("SNES/Beta.sfc"), "beta");
    configureRoot();
    int reads = 0;
    // The counter sits behind the cache, so `reads` grows when a file is really read and not when
    // a digest is found in the cache.
    const auto counting = ScanHashing::cached(
        hashCache,
        [&](const QString& path, std::optional<qint64> size) {
            ++reads;
            return SHA1Calculator::calculateSHA1(path, size);
        },
        [](const QString& path) { return SHA1Calculator::calculateZipContentsSHA1(path); });
    env.scanEnvironment.hashing = counting;
    // Filling in missing digests happens outside a scan and has its own hashing entry, so both
    // entries need the counter for `reads` to cover the whole test.
    env.hashing = counting;
    GameLibraryManager& m = makeManager();
    scanAndSettle();
    ASSERT_EQ(reads, 2);

    // Digests the library lost: the cache still knows both files.
    // A copy: each update edits the store's list in place.
    const QList<Game> games = m.games();
    for (Game g : games) {
        // Takes away the library's digest alone; the files and the cache keep theirs.
        g.romSHA1.reset();
        m.update(g);
    }
    settle();
    QList<std::pair<int, int>> progress;
    EXPECT_EQ(runTask(m.calculateMissingSHA1([&](int done, int total) {
                  progress.append({done, total});
              }))->value,
              2);
    // Both digests came back with no further read, so the cache supplied them. Progress is still
    // reported once for each of the two games.
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(progress.size(), 2);
    // Read from the disk, so the digests must have been saved too. A SHA-1 is 20 bytes, which
    // gives 40 hexadecimal digits.
    for (const Game& g : onDisk())
        EXPECT_EQ(g.romSHA1.value_or(QString()).size(), 40);

    // With no digest missing, the second run returns 0 and reads nothing.
    EXPECT_EQ(runTask(m.calculateMissingSHA1())->value, 0);
    EXPECT_EQ(reads, 2);
}

// What a user sees: the standard paths under a fresh HOME, the ROM root from the settings.
TEST(RescanEndToEnd, RescanWritesTheLibraryAndASecondRescanKeepsEverything)
{
    const TempTree roms;
    roms.file(QStringLiteral("SNES/Super Alpha (USA).sfc"), "a");
    roms.file(QStringLiteral("Megadrive/Beta.md"), "b");
    roms.file(QStringLiteral("PSX/Gamma.cue"), "c");
    const QTemporaryDir settings;
    // Points the settings at a file in a temporary folder before the first value is written, so
    // the user's own settings stay untouched.
    AppPrefs::useSettingsFile(settings.filePath(QStringLiteral("Zorvane.conf")));
    AppPrefs::setValue(AppPrefs::romRootKey, roms.root());
    const QString libraryPath = LibraryBackupManager::defaultLibraryPath();
    // The standard path may have a library from an earlier run, whose games would spoil the count
    // of 3.
    QFile::remove(libraryPath);

    auto library = std::make_unique<GameLibraryManager>();
    ASSERT_TRUE(runTask(library->scanROMsAsync(), 60000)->done);
    processEventsUntil([&] { return !library->saveIsPending(); });
    // A file that is missing or cannot be parsed turns into an empty list, which the size check
    // then reports.
    const QList<Game> first = gamesFromJsonData(FileTree::read(libraryPath)).value_or(QList<Game>());
    ASSERT_EQ(first.size(), 3);

    Game favorite = first.first();
    favorite.favorite = true;
    favorite.openCount = 7;
    favorite.totalPlayTimeSeconds = 1234;
    library->update(favorite);
    processEventsUntil([&] { return !library->saveIsPending(); });
    // Nothing has changed in the folders, so without this the second scan could answer from the
    // cache and the merge would not be tested.
    library->invalidateCache();
    ASSERT_TRUE(runTask(library->scanROMsAsync(), 60000)->done);
    processEventsUntil([&] { return !library->saveIsPending(); });

    const QList<Game> second = gamesFromJsonData(FileTree::read(libraryPath)).value_or(QList<Game>());
    ASSERT_EQ(second.size(), 3);
    for (const Game& g : first) {
        const auto it =
            std::find_if(second.begin(), second.end(), [&](const Game& s) { return s.id == g.id; });
        ASSERT_NE(it, second.end()) << g.titolo.toStdString();
        if (g.id == favorite.id) {
            EXPECT_TRUE(it->favorite.value_or(false));
            EXPECT_EQ(it->openCount, 7);
            EXPECT_EQ(it->totalPlayTimeSeconds, 1234);
        }
    }
    // The manager goes first, while its library file and the temporary settings are still in
    // place.
    library.reset();
    QFile::remove(libraryPath);
    AppPrefs::useSettingsFile({});
}

// A scan that has begun keeps to the root it started with. A caller that needs the new root uses
// scanROMsAfterCurrentAsync(), which runs one more scan afterwards; several such callers share
// that one.
TEST_F(RescanPipelineTest, AScanAskedForAfterTheRunningOneReadsTheRootChosenMeanwhile)
{
    roms.file(QStringLiteral("SNES/Alpha.sfc"), "alpha");
    TempTree second;
    second.file(QStringLiteral("Megadrive/Gamma.md"), "gamma");
    second.file(QStringLiteral("Megadrive/Delta.md"), "delta");
    configureRoot();
    QSemaphore gate;
    std::atomic<bool> hashing = false;
    holdHashingAt(gate, hashing);
    GameLibraryManager& m = makeManager();

    // The running scan is inside the old root once it hashes Alpha.
    auto first = startTask(m.scanROMsAsync());
    // The root may be changed only from here on. Earlier, the first scan might still pick up the
    // new root and there would be nothing left to tell apart.
    ASSERT_TRUE(processEventsUntil([&] { return hashing.load(); }));
    AppPrefs::setValue(AppPrefs::romRootKey, second.root());
    auto queued = startTask(m.scanROMsAfterCurrentAsync());
    auto joined = startTask(m.scanROMsAfterCurrentAsync());
    // The plain request is dropped even with another scan already queued: it is done at once,
    // while the two queued callers go on waiting.
    auto dropped = startTask(m.scanROMsAsync());
    EXPECT_TRUE(dropped->done);
    EXPECT_FALSE(queued->done);
    EXPECT_FALSE(joined->done);

    gate.release();
    ASSERT_TRUE(processEventsUntil([&] { return queued->done && joined->done; }, 30000));
    EXPECT_TRUE(first->done);
    QStringList titles;
    for (const Game& g : m.games())
        titles << g.titolo;
    titles.sort();
    // The queued scan found the new root's games; Alpha's file still exists, so pruning keeps it.
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Delta"), QStringLiteral("Gamma")}));
    // The running scan and the queued one, joined by the second caller: two scans in all.
    int finished = 0;
    // Counts the value of the finished key and not just its presence, unlike progressEvents().
    for (const Event& e : eventsNamed(AppEvent::scanProgressUpdate))
        finished += e.payload.value(AppEventKey::finished).toBool() ? 1 : 0;
    EXPECT_EQ(finished, 2);
    EXPECT_FALSE(m.isScanningInProgress());
}

// The scan reads the old root while the setting already names the new one. A manifest written at
// its end would make the old root's list pass as valid for the new root, and the new games would
// not be found.
TEST_F(RescanPipelineTest, AScanWhoseRootChangedMeanwhileLeavesNoManifestForTheNewRoot)
{
    roms.file(QStringLiteral("SNES/Alpha.sfc"), "alpha");
    TempTree second;
    second.file(QStringLiteral("Megadrive/Gamma.md"), "gamma");
    configureRoot();
    QSemaphore gate;
    std::atomic<bool> hashing = false;
    holdHashingAt(gate, hashing);
    GameLibraryManager& m = makeManager();

    auto first = startTask(m.scanROMsAsync());
    ASSERT_TRUE(processEventsUntil([&] { return hashing.load(); }));
    AppPrefs::setValue(AppPrefs::romRootKey, second.root());
    gate.release();
    ASSERT_TRUE(processEventsUntil([&] { return first->done; }, 30000));
    settle(); // the old root's list reaches the disk
    EXPECT_FALSE(QFile::exists(env.manifestPath));

    // With no manifest in the way, this scan has to read the new root in full, and Gamma appears.
    scan();
    QStringList titles;
    for (const Game& g : m.games())
        titles << g.titolo;
    EXPECT_TRUE(titles.contains(QStringLiteral("Gamma"))) << titles.join(u',').toStdString();
}

// With nothing to wait for, the queued form behaves like a plain scan and is marked as running
// before any event is processed.
TEST_F(RescanPipelineTest, AScanAskedForWhileNoneRunsStartsAtOnce)
{
    roms.file(QStringLiteral("SNES/Alpha.sfc"), "alpha");
    configureRoot();
    GameLibraryManager& m = makeManager();
    auto scanning = startTask(m.scanROMsAfterCurrentAsync());
    EXPECT_TRUE(m.isScanningInProgress());
    ASSERT_TRUE(processEventsUntil([&] { return scanning->done; }, 30000));
    EXPECT_EQ(m.games().size(), 1);
}

namespace {

// What a library says of its games, ids left out: a first scan makes ids of its own.
QStringList describeGames(const QList<Game>& games)
{
    // The lines keep the order of the list, so two libraries with the same games in a different
    // order do not compare equal. A game without a digest ends in an empty field.
    QStringList lines;
    for (const Game& g : games)
        lines.append(QStringList{g.system, g.rom, g.titolo, g.romSHA1.value_or(QString())}.join(u'|'));
    return lines;
}

} // namespace

// A rescan after one change in the folders takes most games over unchanged: the library it
// leaves, in memory and on disk, is the one a first scan of those folders makes. A change the
// scan finds nothing in leaves the list as it stands, not rebuilt nor announced.
TEST_F(RescanPipelineTest, ARescanAfterOneChangeLeavesTheLibraryOfAFirstScan)
{
    struct Case {
        const char* name;
        std::function<void(TempTree&)> change;
        // True where the change gives the library nothing to do; the list must then stay in the
        // same memory and no change may be announced.
        bool listStands;
    };
    const Case cases[] = {
        {"one ROM added", [](TempTree& t) { t.file(QStringLiteral("SNES/Delta.sfc"), "delta"); }, false},
        {"one ROM removed", [](TempTree& t) { QFile::remove(t.path(QStringLiteral("SNES/Beta.sfc"))); },
         false},
        {"one ROM changed in place",
         [](TempTree& t) { t.file(QStringLiteral("SNES/Beta.sfc"), "beta, patched and longer"); }, false},
        {"one ROM renamed",
         [](TempTree& t) {
             // The contents stay the same and the path is new, so the digest alone does not show
             // the difference. The result must match a first scan, which has never seen the old
             // name.
             QFile::rename(t.path(QStringLiteral("SNES/Beta.sfc")),
                           t.path(QStringLiteral("SNES/Beta (USA).sfc")));
         },
         false},
        {"a folder added", [](TempTree& t) { t.file(QStringLiteral("GameBoy/Tetris.gb"), "tetris"); }, false},
        {"a file no system takes", [](TempTree& t) { t.file(QStringLiteral("SNES/readme.txt"), "notes"); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the whole root away and makes it again under the same path, which clears what the
        // previous case added or renamed.
        QDir(roms.root()).removeRecursively();
        QDir().mkpath(roms.root());
        // Each file contains its own path, so all four have different digests and a mix-up between
        // games would show.
        for (const char* file : {"SNES/Alpha.sfc", "SNES/Beta.sfc", "SNES/Gamma.sfc", "PSX/Omega.cue"})
            roms.file(QString::fromLatin1(file), QByteArray(file));
        configureRoot();
        GameLibraryManager& m = makeManager();
        scanAndSettle();
        ASSERT_EQ(m.games().size(), 4);

        c.change(roms);
        // Kept for comparing addresses and never read through, as the list it leads to may be gone
        // after the rescan.
        const Game* listBefore = m.games().constData();
        int edits = 0;
        // Both signals raise the same counter, so 0 means that the list was neither edited in
        // place nor announced as changed. This backs up the address check.
        QObject::connect(&m, &GameLibraryManager::aboutToEditInPlace, [&edits] { ++edits; });
        QObject::connect(&m, &GameLibraryManager::gameChanges, [&edits] { ++edits; });
        scanAndSettle();
        // Turned into text now, because the manager and its list are thrown away before the
        // comparison with the first scan.
        const QStringList rescanned = describeGames(m.games());
        EXPECT_EQ(describeGames(onDisk()), rescanned);
        if (c.listStands) {
            EXPECT_EQ(m.games().constData(), listBefore);
            EXPECT_EQ(edits, 0);
        }

        // A first scan: no library, and no snapshot of one to restore.
        const auto forgetLibrary = [this] {
            manager.reset();
            QFile::remove(env.libraryPath);
            QFile::remove(env.manifestPath);
            QDir(env.backupsDirectory).removeRecursively();
        };
        forgetLibrary();
        makeManager();
        scanAndSettle();
        // Goes through `manager`, since `m` refers to the one that forgetLibrary() has destroyed.
        EXPECT_EQ(rescanned, describeGames(manager->games()));
        // Leaves no library for the next case, and ends this manager while `edits`, which its
        // connections refer to, still exists.
        forgetLibrary();
    }
}
