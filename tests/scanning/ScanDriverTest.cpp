/*
 * Runs complete ROM scans over small folder trees and checks what comes out: games, report,
 * progress events, log lines and saves of the hash cache. The fixture points the settings at a
 * temporary file, stores a root folder, starts the scan with an environment of its own and gathers
 * the events sent over the event bus until the queue is drained. Listing errors are injected
 * through a replacement file system. The last two tests bring their own hash cache, kept in a
 * file, to check that a rescan finds known files there instead of hashing them again.
 */
#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppPrefs.h"
#include "core/SecurityScopedBookmarkManager.h"
#include "library/LibraryNormalizer.h"
#include "platform/ParallelPool.h"
#include "scanning/PathResolver.h"
#include "scanning/ROMHashCache.h"
#include "scanning/ROMScanner.h"

#include "scanning/CountingHashing.h"
#include "support/EventLoop.h"
#include "support/FaultyFileSystem.h"
#include "support/LogRecorder.h"
#include "support/QStringPrinter.h"
#include "support/TempTree.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPromise>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace Bookmarks = SecurityScopedBookmarkManager;

QStringList logTexts(const LogRecorder& log)
{
    QStringList texts;
    for (const LogRecorder::Entry& entry : log.entries())
        texts.append(entry.text);
    return texts;
}

struct ProgressEvent {
    double progress;
    QString message;
};

// Shared set-up for a scan. A test creates files under root(), calls configureRoot() and then
// scan(); m_events and m_hashing then hold what the scan sent and saved. Both add up over several
// scans, so a test that scans more than once must reset them itself.
class ScanDriver : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Settings are global to the process; a file in the temporary tree keeps the user's own
        // settings out of the test.
        AppPrefs::useSettingsFile(m_tree.path(QStringLiteral("settings.ini")));
        Bookmarks::invalidate(Bookmarks::romRootBookmarkKey);
        // Events still queued from an earlier test are delivered before the observer exists, so
        // they cannot land in m_events.
        drainEvents();
        // The handler captures this, so it must not outlive the fixture; TearDown drops the token
        // for that reason.
        m_token = AppEventBus::observe(AppEvent::scanProgressUpdate, [this](const QVariantMap& payload) {
            EXPECT_FALSE(payload.contains(AppEventKey::finished));
            m_events.append({payload.value(AppEventKey::progress).toDouble(),
                             payload.value(AppEventKey::message).toString()});
        });
    }
    void TearDown() override
    {
        m_token.reset();
        Bookmarks::invalidate(Bookmarks::romRootBookmarkKey);
        AppPrefs::useSettingsFile({});
    }

    QString root() const { return m_tree.path(QStringLiteral("roms")); }
    QString rom(const QString& relative) const { return root() + QLatin1Char('/') + relative; }
    void configureRoot(const QString& path)
    {
        AppPrefs::setValue(AppPrefs::romRootKey, path);
        // Stored as the folder picker stores it; a stored bookmark resolves even when the folder is gone.
        AppPrefs::setValue(Bookmarks::romRootBookmarkKey, path);
        // Has to follow the two writes: a bookmark resolved earlier would otherwise still stand
        // for the old root.
        Bookmarks::invalidate(Bookmarks::romRootBookmarkKey);
    }

    ROMScanner::ROMScanResult scan(const ROMScanner::GamesByPath& existing = {},
                                   const FileSystem* files = nullptr)
    {
        ROMScanner::ScanEnvironment environment;
        environment.hashing = m_hashing.hashing();
        // An empty mount table makes the result independent of the disks of the machine. The
        // \"disk not mounted\" case of EarlyExits needs it: no entry covers its path under /media.
        environment.mountTable = [] { return MountTable::fromText({}, {}); };
        if (files)
            environment.files = files;
        ROMScanner::ROMScanResult result =
            QCoro::waitFor(ROMScanner::scanForROMsWithReportAsync(existing, environment));
        // Delivers the progress events still in the queue, so m_events is complete when the caller
        // looks at it.
        drainEvents();
        return result;
    }

    QStringList messages() const
    {
        QStringList texts;
        for (const ProgressEvent& event : m_events)
            texts.append(event.message);
        return texts;
    }

    TempTree m_tree;
    CountingHashing m_hashing;
    QList<ProgressEvent> m_events;
    // Declared last and so destroyed first: the handler it stands for appends to m_events, which
    // must still exist then.
    ObservationToken m_token;
};

TEST_F(ScanDriver, TheFullEventSequenceOfASmallRoot)
{
    m_tree.file(QStringLiteral("roms/PSX/Game.cue"));
    m_tree.file(QStringLiteral("roms/PSX/Game.bin"));
    // The folder on disk is lower-case, yet the events below name it SNES: folders match whatever
    // their case and messages use the table's spelling.
    m_tree.file(QStringLiteral("roms/snes/Zelda.sfc"));
    configureRoot(root());

    const ROMScanner::ROMScanResult result = scan();
    EXPECT_EQ(result.games.size(), 3);

    // The folder phase begins at 0.05 again, so the progress steps back once after the 0.1 of this
    // third event.
    QList<ProgressEvent> expected{
        {0.0, "Inizializzazione..."}, {0.05, "Validating library…"}, {0.1, "Enumerating ROMs…"}};
    const QList<SystemEntry>& systems = ROMScanner::systemTable();
    // The 29 folders share the range from 0.05 to 0.45. Folder i starts at 0.05 + 0.4 * i / 29, so
    // the first is at 0.05 and the last, i = 28, at about 0.436. A folder with files sends a
    // second event at the value where the next folder starts; one without files sends none.
    for (int i = 0; i < 29; ++i) {
        expected.append({0.05 + 0.4 * i / 29.0, QStringLiteral("Scansione %1...").arg(systems[i].folder)});
        if (systems[i].folder == QLatin1String("PSX"))
            expected.append({0.05 + 0.4 * (i + 1) / 29.0, QStringLiteral("Trovati 2 file PSX")});
        if (systems[i].folder == QLatin1String("SNES"))
            expected.append({0.05 + 0.4 * (i + 1) / 29.0, QStringLiteral("Trovati 1 file SNES")});
    }
    expected.append({0.5, QStringLiteral("Trovati 3 file ROM — elaborazione...")});
    // Three games divide the range from 0.5 to 0.9: about 0.633, 0.767 and 0.9.
    for (int k = 1; k <= 3; ++k)
        expected.append({0.5 + 0.4 * k / 3.0, QStringLiteral("Elaborazione %1/3 giochi...").arg(k)});
    expected.append({1.0, QStringLiteral("Completa")});

    // Stops on a different count, since the loop below indexes both lists by the same i.
    ASSERT_EQ(m_events.size(), expected.size()) << messages().join(QLatin1Char('\n')).toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(m_events[i].progress, expected[i].progress) << i;
        EXPECT_EQ(m_events[i].message, expected[i].message) << i;
    }
    EXPECT_EQ(m_hashing.saves, 1);
}

TEST_F(ScanDriver, EarlyExits)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        ScanRootStatus status;
        bool hasRootPath;
        const char* logLine; // %1 is the root
    };
    const QString volumeRoot = QStringLiteral("/media/tester/Games/ROMs");
    // The last three cases log the same line, so only the status tells them apart: both settings
    // name a folder that is not there, the bookmark setting is absent, or the path lies on a disk
    // that is not in the mount table.
    const std::vector<Case> cases{
        {"not configured", [] {}, ScanRootStatus::notConfigured, false,
         "No ROM root configured. Using empty game library."},
        {"only unrelated folders",
         [this] {
             m_tree.mkdir(QStringLiteral("roms/Docs"));
             configureRoot(root());
         },
         ScanRootStatus::invalidStructure, true,
         "❌ Library structure invalid at: %1. Strict mode requires exact folders. No fallback."},
        {"root deleted", [this] { configureRoot(root()); }, ScanRootStatus::missing, true,
         "❌ Configured ROM root does not exist: %1. Needs configuration."},
        {"root path without a bookmark", [this] { AppPrefs::setValue(AppPrefs::romRootKey, root()); },
         ScanRootStatus::bookmarkUnresolved, true,
         "❌ Configured ROM root does not exist: %1. Needs configuration."},
        {"disk not mounted", [this, volumeRoot] { configureRoot(volumeRoot); }, ScanRootStatus::unavailable,
         true, "❌ Configured ROM root does not exist: %1. Needs configuration."},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so each starts by wiping the folder, both settings and the
        // resolved bookmark. Without this the roms/Docs folder of the second case would still
        // exist in \"root deleted\".
        QDir(root()).removeRecursively();
        AppPrefs::remove(AppPrefs::romRootKey);
        AppPrefs::remove(Bookmarks::romRootBookmarkKey);
        Bookmarks::invalidate(Bookmarks::romRootBookmarkKey);
        c.setUp();
        m_events.clear();
        m_hashing.saves = 0;
        LogRecorder log;

        const ROMScanner::ROMScanResult result = scan();
        EXPECT_TRUE(result.games.isEmpty()) << c.name;
        EXPECT_EQ(result.report.rootStatus, c.status)
            << c.name << ": " << caseName(result.report.rootStatus).toStdString();
        EXPECT_EQ(result.report.rootPath.has_value(), c.hasRootPath) << c.name;
        EXPECT_TRUE(result.report.folderStatuses.isEmpty()) << c.name;
        EXPECT_TRUE(result.report.vanishedFolders.isEmpty()) << c.name;
        // An early exit goes from validation straight to the end: no enumeration or folder events
        // are sent.
        EXPECT_EQ(messages(), (QStringList{"Inizializzazione...", "Validating library…", "Completa"}))
            << c.name;
        EXPECT_EQ(m_hashing.saves, 1) << c.name;
        // The root comes from the report. The \"not configured\" line has no %1, so arg() leaves
        // its text as it is.
        const QString line = QString::fromUtf8(c.logLine).arg(result.report.rootPath.value_or(QString()));
        EXPECT_TRUE(logTexts(log).contains(line)) << c.name << "\n"
                                                  << logTexts(log).join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(ScanDriver, SystemsWithoutAFolderAreReportedVanished)
{
    for (const char* file : {"PSX/a.cue", "PSX/a.bin", "PSX/b.cue", "PSX/b.bin"})
        m_tree.file(QStringLiteral("roms/") + QString::fromLatin1(file));
    configureRoot(root());
    LogRecorder log;

    const ROMScanner::ROMScanResult result = scan();
    EXPECT_EQ(result.games.size(), 4);
    EXPECT_TRUE(messages().contains(QStringLiteral("Trovati 4 file ROM — elaborazione...")));
    const QStringList texts = logTexts(log);
    // The counts per extension are logged in alphabetical order, bin before cue. indexOf gives -1
    // for a missing line, so the two checks below also prove that both were written.
    const qsizetype bin = texts.indexOf(QStringLiteral("  Trovati 2 file. bin"));
    const qsizetype cue = texts.indexOf(QStringLiteral("  Trovati 2 file. cue"));
    EXPECT_GE(bin, 0);
    EXPECT_GT(cue, bin);
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Using structured library at: %1 -> found 4 games").arg(root())));

    const ScanReport& report = result.report;
    EXPECT_EQ(report.rootStatus, ScanRootStatus::ok);
    EXPECT_EQ(report.rootPath, root());
    // One status per system of the table, whether its folder exists or not.
    EXPECT_EQ(report.folderStatuses.size(), 29);
    EXPECT_EQ(report.folderStatuses.value(rom(QStringLiteral("PSX"))), ScanFolderStatus::completed);
    QStringList expectedVanished;
    for (const SystemEntry& system : ROMScanner::systemTable())
        if (system.folder != QLatin1String("PSX")) {
            expectedVanished.append(rom(system.folder));
            EXPECT_EQ(report.folderStatuses.value(rom(system.folder)), ScanFolderStatus::absent);
        }
    EXPECT_EQ(report.vanishedFolders, expectedVanished);
    EXPECT_TRUE(report.unreliablePaths.isEmpty());
    EXPECT_FALSE(report.issueSummary().has_value());
}

TEST_F(ScanDriver, UnreadableFoldersAreUnreliableNotVanished)
{
    m_tree.file(QStringLiteral("roms/PSX/a.chd"));
    m_tree.file(QStringLiteral("roms/PSX/Locked/b.chd"));
    m_tree.file(QStringLiteral("roms/SNES/c.sfc"));
    configureRoot(root());
    // The listing errors are simulated because removing permissions on the disk has no effect when
    // the tests run as root.
    FaultyFileSystem files;
    files.failListing(rom(QStringLiteral("PSX/Locked")), EACCES);
    files.failListing(rom(QStringLiteral("SNES")), EACCES);

    const ROMScanner::ROMScanResult result = scan({}, &files);
    ASSERT_EQ(result.games.size(), 1);
    EXPECT_EQ(result.games[0].rom, rom(QStringLiteral("PSX/a.chd")));
    const ScanReport& report = result.report;
    EXPECT_EQ(report.rootStatus, ScanRootStatus::ok);
    // A folder that can be listed but holds an unreadable subfolder is partial; one that cannot be
    // listed itself takes the status of its error.
    EXPECT_EQ(report.folderStatuses.value(rom(QStringLiteral("PSX"))), ScanFolderStatus::partial);
    EXPECT_EQ(report.folderStatuses.value(rom(QStringLiteral("SNES"))), ScanFolderStatus::permissionDenied);
    EXPECT_EQ(report.unreliablePaths,
              (QStringList{rom(QStringLiteral("PSX/Locked")), rom(QStringLiteral("SNES"))}));
    EXPECT_FALSE(report.vanishedFolders.contains(rom(QStringLiteral("SNES"))));
    // Of the 29 systems, PSX and SNES exist, which leaves 27.
    EXPECT_EQ(report.vanishedFolders.size(), 27);
    EXPECT_EQ(report.issueSummary(), QStringLiteral("2 unreadable folder(s)"));
}

TEST_F(ScanDriver, NamesThatAreNotValidTextAreReportedNotDropped)
{
    m_tree.file(QStringLiteral("roms/NES/Good.nes"));
    m_tree.mkdir(QStringLiteral("roms/NES/Sub"));
    // Bytes written straight to the disk: a Latin-1 "é", a lone 0xFF, a backslash.
    const QByteArray nes = QFile::encodeName(rom(QStringLiteral("NES")));
    // The first two names have a ROM extension, one of them in upper case, and must be reported.
    // notes\xff.txt is just as undecodable but no ROM, so it must not appear in the report.
    for (const QByteArray& name :
         {QByteArray("Caf\xe9.nes"), QByteArray("\xff\\.NES"), QByteArray("notes\xff.txt")}) {
        const int fd = ::open(QByteArray(nes + '/' + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name.toHex().constData();
        ::close(fd);
    }
    // A folder is reported even when empty, since nothing below it can be reached by name.
    ASSERT_EQ(::mkdir(QByteArray(nes + "/Sub/Disc\xfe").constData(), 0755), 0);
    configureRoot(root());
    LogRecorder log{"com.zorvane.scanner"};

    const ROMScanner::ROMScanResult result = scan();
    ASSERT_EQ(result.games.size(), 1);
    EXPECT_EQ(result.games[0].rom, rom(QStringLiteral("NES/Good.nes")));
    const ScanReport& report = result.report;
    QStringList shown = report.undecodableNames;
    // The order in which a folder lists its entries is up to the file system, so the names are
    // sorted before comparing.
    shown.sort();
    // Each undecodable byte is shown as \\x and two hex digits. A real backslash in such a name
    // becomes \\x5C, so it cannot be taken for the start of an escape.
    EXPECT_EQ(shown,
              (QStringList{rom(QStringLiteral("NES/Caf\\xE9.nes")), rom(QStringLiteral("NES/Sub/Disc\\xFE")),
                           rom(QStringLiteral("NES/\\xFF\\x5C.NES"))}));
    // Nothing unreadable: pruning goes on, and the user is told what to do.
    EXPECT_EQ(report.folderStatuses.value(rom(QStringLiteral("NES"))), ScanFolderStatus::completed);
    EXPECT_FALSE(report.issueSummary().has_value());
    EXPECT_EQ(report.renameNotice(),
              QStringLiteral("3 name(s) not valid UTF-8 skipped: rename them (see the log)"));
    const QStringList texts = logTexts(log);
    for (const QString& path : shown)
        EXPECT_TRUE(
            texts.contains(QStringLiteral("⚠️ Skipped, name is not valid UTF-8 (rename it): ") + path))
            << path.toStdString();
}

// Folders that two system folders reach (one is a link to the other, one links to a folder out of
// the root): each odd name and each unreadable folder counts once, named where it lies.
TEST_F(ScanDriver, WhatTwoWalksReachCountsOnceNamedWhereItLies)
{
    m_tree.file(QStringLiteral("roms/SNES/Good.sfc"));
    m_tree.mkdir(QStringLiteral("roms/SNES/Locked"));
    m_tree.link(QStringLiteral("roms/Super Nintendo"), QStringLiteral("SNES"));
    m_tree.mkdir(QStringLiteral("shelf/Locked"));
    m_tree.link(QStringLiteral("roms/SNES/Shelf"), m_tree.path(QStringLiteral("shelf")));
    // Made through the link above, so it really lies in SNES as a second link to the shelf. Two
    // system folders times two links give four paths to the shelf, and two paths lead to
    // SNES/Locked.
    m_tree.link(QStringLiteral("roms/Super Nintendo/Shelf again"), m_tree.path(QStringLiteral("shelf")));
    for (const QString& folder : {rom(QStringLiteral("SNES")), m_tree.path(QStringLiteral("shelf"))}) {
        const QByteArray odd = QFile::encodeName(folder) + "/Caf\xe9.sfc";
        const int fd = ::open(odd.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    configureRoot(root());
    FaultyFileSystem files;
    // The walk may come by any of the six paths, and the error is set per path, so each spelling
    // of the two locked folders has to fail.
    for (const QString& locked :
         {QStringLiteral("SNES/Locked"), QStringLiteral("Super Nintendo/Locked"),
          QStringLiteral("SNES/Shelf/Locked"), QStringLiteral("Super Nintendo/Shelf/Locked"),
          QStringLiteral("SNES/Shelf again/Locked"), QStringLiteral("Super Nintendo/Shelf again/Locked")})
        files.failListing(rom(locked), EACCES);

    const ROMScanner::ROMScanResult result = scan({}, &files);
    const ScanReport& report = result.report;
    // Resolved because the temporary folder may itself lie behind a link, while the report gives
    // the real place.
    const QString shelf = PathResolver::real(m_tree.path(QStringLiteral("shelf")));
    QStringList shown = report.undecodableNames;
    shown.sort();
    // One name in SNES and one on the shelf, although two and four paths lead to them.
    EXPECT_EQ(shown, (QStringList{rom(QStringLiteral("SNES/Caf\\xE9.sfc")),
                                  shelf + QStringLiteral("/Caf\\xE9.sfc")}));
    EXPECT_EQ(report.renameNotice(),
              QStringLiteral("2 name(s) not valid UTF-8 skipped: rename them (see the log)"));
    EXPECT_EQ(report.issueSummary(), QStringLiteral("2 unreadable folder(s)"));
    QStringList named = report.unreadableFolderList().value_or(QString()).split(QStringLiteral(", "));
    named.sort();
    // A folder inside the root is named relative to it; one outside is given by its full path.
    EXPECT_EQ(named, (QStringList{shelf + QStringLiteral("/Locked"), QStringLiteral("SNES/Locked")}));
    // Pruning still knows every spelling a ROM path may have.
    EXPECT_TRUE(report.unreliablePaths.contains(rom(QStringLiteral("Super Nintendo/Locked"))));
}

TEST_F(ScanDriver, AValidRootWithoutROMs)
{
    m_tree.mkdir(QStringLiteral("roms/PSX"));
    m_tree.file(QStringLiteral("roms/PSX/notes.txt"));
    configureRoot(root());
    LogRecorder log;

    const ROMScanner::ROMScanResult result = scan();
    EXPECT_TRUE(result.games.isEmpty());
    EXPECT_EQ(result.report.rootStatus, ScanRootStatus::ok);
    EXPECT_EQ(result.report.folderStatuses.size(), 29);
    // The total is sent even when it is 0, but the events for single games are left out, and the
    // scan still ends with the closing event and one save.
    EXPECT_TRUE(messages().contains(QStringLiteral("Trovati 0 file ROM — elaborazione...")));
    EXPECT_FALSE(messages().join(QLatin1Char('\n')).contains(QStringLiteral("Elaborazione")));
    EXPECT_EQ(messages().last(), QStringLiteral("Completa"));
    EXPECT_TRUE(logTexts(log).contains(
        QStringLiteral("❌ Structured library present but no games found under expected "
                       "subfolders at: %1. Strict mode: no generic scan.")
            .arg(root())));
    EXPECT_EQ(m_hashing.saves, 1);
}

TEST_F(ScanDriver, ASecondScanOfAnUnchangedTreeKeepsEveryIdAndReadsNoFile)
{
    // A mix of cases: a pair of the same name in the two Neo Geo folders, a zip, a game in a
    // subfolder and single files. Each file holds its own path as content.
    for (const char* file : {"NeoGeoAES/kof98.zip", "NeoGeoCD/kof98.chd", "SNES/Zelda (USA).sfc",
                             "PSX/Track 01.bin", "Amiga/Monkey Island/Disk1.adf", "GameBoy/Tetris.gb"})
        m_tree.file(QStringLiteral("roms/") + QString::fromLatin1(file), QByteArray(file));
    configureRoot(root());

    int fileReads = 0;
    int archiveReads = 0;
    const auto hashingThrough = [&](ROMHashCache& cache) {
        return ScanHashing::cached(
            cache,
            [&fileReads](const QString& path, std::optional<qint64>) -> std::optional<QString> {
                ++fileReads;
                return QStringLiteral("digest of ") + path;
            },
            [&archiveReads](const QString& path) -> std::optional<QStringList> {
                ++archiveReads;
                return QStringList{QStringLiteral("member of ") + path};
            });
    };
    const QString cacheFile = m_tree.path(QStringLiteral("ROMHashCache.json"));
    // `later`: the library is handed over while the folders are listed, as a rescan indexes it.
    const auto scanWith = [&](ROMHashCache& cache, const ROMScanner::GamesByPath& existing, bool later) {
        ROMScanner::ScanEnvironment environment;
        environment.hashing = hashingThrough(cache);
        environment.mountTable = [] { return MountTable::fromText({}, {}); };
        if (!later)
            return QCoro::waitFor(ROMScanner::scanForROMsWithReportAsync(existing, environment));
        QPromise<ROMScanner::ExistingGames> indexed;
        indexed.start();
        ROMScanner::ScanOptions options;
        options.existingLater = indexed.future();
        // A timer of 0 ms fires only once an event loop runs, which here is the one inside waitFor
        // below. So the scan has already begun without a library when the result is delivered.
        QTimer::singleShot(0, [&] {
            indexed.addResult(ROMScanner::ExistingGames{existing, {}});
            indexed.finish();
        });
        return QCoro::waitFor(ROMScanner::scanForROMsWithReportAsync({}, environment, std::move(options)));
    };

    ROMHashCache firstCache(cacheFile);
    const ROMScanner::ROMScanResult first = scanWith(firstCache, {}, false);
    ASSERT_EQ(first.games.size(), 6);
    // Six whole-file digests, the zip among them, and one member list for the only zip. These
    // counts show that the counters work, which the zeros of the second run depend on.
    EXPECT_EQ(fileReads, 6);
    EXPECT_EQ(archiveReads, 1);
    ASSERT_TRUE(QFile::exists(cacheFile));
    QHash<QString, QUuid> firstIds;
    for (const Game& game : first.games)
        firstIds.insert(game.rom, game.id);

    // Next run: the library in its normal form, the cache read back from its file.
    const QList<Game> library = LibraryNormalizer::deduplicateAESCD(first.games.toList());
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "library handed over while the folders are listed"
                           : "library given at the start");
        // A new cache object per round has nothing in memory, so its answers can only come from
        // the file saved earlier.
        ROMHashCache secondCache(cacheFile);
        fileReads = archiveReads = 0;
        const ROMScanner::ROMScanResult second =
            scanWith(secondCache, ROMScanner::reusableGamesByPath(library), later);
        EXPECT_EQ(fileReads, 0);
        EXPECT_EQ(archiveReads, 0);
        ASSERT_EQ(second.games.size(), 6);
        for (const Game& game : second.games) {
            // The Neo Geo pair is one merged game in the library and is built again (its digests
            // come from the cache); the rescan merge matches it with its record. Every other game
            // is taken over with its id.
            if (game.system.startsWith(QLatin1String("Neo Geo"))) {
                EXPECT_TRUE(game.romSHA1.has_value()) << game.rom.toStdString();
            } else {
                EXPECT_EQ(game.id, firstIds.value(game.rom)) << game.rom.toStdString();
            }
        }
    }
}

} // namespace

// A rescan after one ROM was added, with a hash cache large enough to be read in parts: the known
// files, more than one block of them, are looked up side by side while the cache loads.
TEST_F(ScanDriver, ARescanWithALargeHashCacheEnds)
{
    constexpr int kGames = 2500;
    for (int i = 0; i < kGames; ++i)
        m_tree.file(QStringLiteral("roms/SNES/Game %1.sfc").arg(i), QByteArray::number(i));
    configureRoot(root());
    const QString cacheFile = m_tree.path(QStringLiteral("ROMHashCache.json"));
    // Atomic because the hash function may be called from several pool threads at once.
    std::atomic<int> hashed = 0;
    const auto scanWith = [&](ROMHashCache& cache, const ROMScanner::GamesByPath& existing) {
        ROMScanner::ScanEnvironment environment;
        environment.hashing = ScanHashing::cached(
            cache,
            [&hashed](const QString& path, std::optional<qint64>) -> std::optional<QString> {
                ++hashed;
                return QStringLiteral("digest of ") + path;
            },
            [](const QString&) -> std::optional<QStringList> { return QStringList{}; });
        environment.mountTable = [] { return MountTable::fromText({}, {}); };
        return QCoro::waitFor(ROMScanner::scanForROMsWithReportAsync(existing, environment));
    };
    QList<Game> library;
    {
        // The block ends this cache's life before its file is rewritten below, so it cannot save
        // over the new text.
        ROMHashCache cache(cacheFile);
        library = LibraryNormalizer::deduplicateAESCD(scanWith(cache, {}).games.toList());
    }
    ASSERT_EQ(library.size(), kGames);

    // Entries for files elsewhere bring the saved cache past the size read in parts.
    QFile saved(cacheFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QByteArray text = saved.readAll();
    saved.close();
    // The new entries are added as text: the closing brace is cut off and put back at the end.
    // Each entry begins with a comma, which is valid because the object already holds the scanned
    // games.
    ASSERT_TRUE(text.endsWith('}'));
    text.chop(1);
    // Grows the text to at least 5 MiB, 5242880 bytes. The first arg() fills both places of %1,
    // the number in the path and the size, so each key is unique; the second fills %2 with a
    // 40-character digest.
    for (int i = 0; text.size() < 5 * 1024 * 1024; ++i)
        text += QStringLiteral(",\"/elsewhere/Game %1.sfc\":{\"modificationDate\":1700000000.5,\"sha1\":"
                               "\"%2\",\"size\":%1}")
                    .arg(i)
                    .arg(QString(40, QLatin1Char('a')))
                    .toUtf8();
    text += '}';
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(saved.write(text), text.size());
    saved.close();
    // Created after the cache was written, so this is the one file without an entry in the first
    // round.
    m_tree.file(QStringLiteral("roms/SNES/Added.sfc"), QByteArray("added"));

    // The pool is shared by the whole process, so its thread count is noted here and put back
    // after the loop; otherwise later tests would run with 8.
    QThreadPool& pool = ParallelPool::shared();
    const int threads = pool.maxThreadCount();
    // With a single thread, a lookup that blocks on work queued behind it in the same pool would
    // wait for ever. Two and eight threads let lookups and loading overlap.
    for (const int count : {1, 2, 8}) {
        SCOPED_TRACE(count);
        pool.setMaxThreadCount(count);
        ROMHashCache cache(cacheFile);
        hashed = 0;
        const Watchdog watchdog;
        const ROMScanner::ROMScanResult result = scanWith(cache, ROMScanner::reusableGamesByPath(library));
        EXPECT_EQ(result.games.size(), kGames + 1);
        // From the second round on, the added file may be in the cache as well, saved by the round
        // before, so 0 is possible too.
        EXPECT_LE(hashed.load(), 1); // at most the added file: the known ones are found in the cache
    }
    pool.setMaxThreadCount(threads);
}
