/*
 * Checks how ROMScanner judges a library root, finds system folders, collects the files below them
 * and reports progress, using real folders in a temporary tree. The fixture points the preferences
 * at a settings file in that tree and invalidates the root bookmark before and after a test, since
 * both affect classification. Read errors are injected through FaultyFileSystem and mounts come
 * from a fixed text, so the results do not hang on the disks of the machine. Tests that watch
 * events must drain the event loop before they look at what arrived.
 */
#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppPrefs.h"
#include "core/SecurityScopedBookmarkManager.h"
#include "scanning/ROMScanner.h"

#include "support/EventLoop.h"
#include "support/FaultyFileSystem.h"
#include "support/QStringPrinter.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cerrno>

namespace {

namespace Bookmarks = SecurityScopedBookmarkManager;

// Two mounts: the root file system and /media/tester/Mounted. A path under /media/tester/Games
// therefore lies on a volume that is not mounted, while /media/tester/Mounted/ROMs is on a mounted
// one and merely missing.
const QByteArray kMountinfo = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                              "40 22 8:17 / /media/tester/Mounted rw shared:2 - vfat /dev/sdb1 rw\n";

class ROMRootStructure : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Keeps the test off the user's own settings, where a stored ROM root would change what
        // classifyRoot returns.
        AppPrefs::useSettingsFile(m_tree.path(QStringLiteral("settings.ini")));
        Bookmarks::invalidate(Bookmarks::romRootBookmarkKey);
        // Events left queued by an earlier test could otherwise reach an observer registered by
        // this one.
        drainEvents();
    }
    void TearDown() override
    {
        Bookmarks::invalidate(Bookmarks::romRootBookmarkKey);
        AppPrefs::useSettingsFile({});
    }

    // Builds the path and creates nothing: the folder exists once a test makes something under
    // roms.
    QString root() const { return m_tree.path(QStringLiteral("roms")); }
    QString rom(const QString& relative) const { return root() + QLatin1Char('/') + relative; }

    // Runs the collecting coroutine to its end, so the tests stay synchronous. With files null,
    // the environment keeps its default file system. The environment can be a local because
    // waitFor does not return until the coroutine is done.
    ROMScanner::ROMCollection collect(bool postsProgress, const FileSystem* files = nullptr)
    {
        ROMScanner::ScanEnvironment environment;
        if (files)
            environment.files = files;
        return QCoro::waitFor(ROMScanner::collectSystemROMURLs(root(), postsProgress, environment));
    }

    TempTree m_tree;
};

TEST_F(ROMRootStructure, ClassifyRoot)
{
    const MountTable mounts = MountTable::fromText(kMountinfo, {});
    // setUp runs just before classification: it may create real folders, inject faults into the
    // file system it is given, or simply name a path.
    struct Case {
        const char* name;
        std::function<std::optional<QString>(FaultyFileSystem&)> setUp; // returns the path to classify
        ScanRootStatus expected;
    };
    const std::vector<Case> cases{
        {"no path", [](FaultyFileSystem&) { return std::nullopt; }, ScanRootStatus::notConfigured},
        {"empty path", [](FaultyFileSystem&) { return QString(); }, ScanRootStatus::notConfigured},
        {"lower-case system folder",
         [this](FaultyFileSystem&) {
             m_tree.mkdir(QStringLiteral("roms/psx"));
             return root();
         },
         ScanRootStatus::ok},
        {"alias folder only",
         [this](FaultyFileSystem&) {
             // An alias of the Megadrive system; one alias folder is enough to make the root
             // valid.
             m_tree.mkdir(QStringLiteral("roms/Sega Genesis"));
             return root();
         },
         ScanRootStatus::ok},
        {"only unrelated folders and files",
         [this](FaultyFileSystem&) {
             m_tree.mkdir(QStringLiteral("roms/Docs"));
             // A near miss: written with the space, this matches no system name.
             m_tree.mkdir(QStringLiteral("roms/Mega Drive"));
             // Bears a system's name but is a file, so it does not count as a system folder.
             m_tree.file(QStringLiteral("roms/SNES"));
             m_tree.file(QStringLiteral("roms/game.sfc"));
             return root();
         },
         ScanRootStatus::invalidStructure},
        {"a file at the path", [this](FaultyFileSystem&) { return m_tree.file(QStringLiteral("roms")); },
         ScanRootStatus::missing},
        {"nothing at the path", [this](FaultyFileSystem&) { return root(); }, ScanRootStatus::missing},
        {"root cannot be read",
         [this](FaultyFileSystem& files) {
             // With a readable PSX folder the root would be ok, so the errno of the failed listing
             // alone decides the status, here and in the next three cases.
             m_tree.mkdir(QStringLiteral("roms/PSX"));
             files.failListing(root(), EACCES);
             return root();
         },
         ScanRootStatus::permissionDenied},
        {"root on a stale network share",
         [this](FaultyFileSystem& files) {
             m_tree.mkdir(QStringLiteral("roms/PSX"));
             files.failListing(root(), ESTALE);
             return root();
         },
         ScanRootStatus::unavailable},
        {"root read error",
         [this](FaultyFileSystem& files) {
             m_tree.mkdir(QStringLiteral("roms/PSX"));
             files.failListing(root(), EIO);
             return root();
         },
         ScanRootStatus::ioError},
        {"root gone while listed",
         [this](FaultyFileSystem& files) {
             m_tree.mkdir(QStringLiteral("roms/PSX"));
             // The folder is still on disk; ENOENT from the listing is enough to make the root
             // missing instead of an I/O error.
             files.failListing(root(), ENOENT);
             return root();
         },
         ScanRootStatus::missing},
        // Unplugged disks: the volume's mount root is not mounted.
        {"unmounted volume", [](FaultyFileSystem&) { return QStringLiteral("/media/tester/Games/ROMs"); },
         ScanRootStatus::unavailable},
        {"mounted volume, folder deleted",
         [](FaultyFileSystem&) { return QStringLiteral("/media/tester/Mounted/ROMs"); },
         ScanRootStatus::missing},
        {"unmounted /Volumes", [](FaultyFileSystem&) { return QStringLiteral("/Volumes/Games/ROMs"); },
         ScanRootStatus::unavailable},
        {"/volumes is no volume", [](FaultyFileSystem&) { return QStringLiteral("/volumes/Games/ROMs"); },
         ScanRootStatus::missing},
        {"empty mount point left by an unmounted disk",
         [](FaultyFileSystem& files) {
             // The folder exists but the mount table has no entry for it, so the result is
             // unavailable and not invalidStructure.
             files.addFolder(QStringLiteral("/media/tester/Games"));
             return QStringLiteral("/media/tester/Games");
         },
         ScanRootStatus::unavailable},
    };
    for (const Case& c : cases) {
        // The cases share the roms path. removeRecursively clears a folder there, QFile::remove
        // the plain file that one case leaves behind.
        QDir(root()).removeRecursively();
        QFile::remove(root());
        // New for each case, so injected listing failures do not carry over.
        FaultyFileSystem files;
        const std::optional<QString> path = c.setUp(files);
        EXPECT_EQ(ROMScanner::classifyRoot(path, files, mounts), c.expected)
            << c.name << ": " << caseName(ROMScanner::classifyRoot(path, files, mounts)).toStdString();
    }
}

TEST_F(ROMRootStructure, AVanishedRootIsUnresolvedOnlyWithoutABookmark)
{
    const MountTable mounts = MountTable::fromText(kMountinfo, {});
    const QString gone = m_tree.path(QStringLiteral("gone"));
    // A stored root without a bookmark turns a vanished path into bookmarkUnresolved. The second
    // path below would be unavailable without this preference, and it shows that the classified
    // path need not equal the stored one.
    AppPrefs::setValue(AppPrefs::romRootKey, gone);
    for (const QString& path : {gone, QStringLiteral("/media/tester/Games/ROMs")})
        EXPECT_EQ(ROMScanner::classifyRoot(path, LocalFileSystem::shared(), mounts),
                  ScanRootStatus::bookmarkUnresolved)
            << path.toStdString();

    // The folder has to exist while its bookmark is saved, so it is made here and removed right
    // after. With the bookmark stored, the same path is plainly missing.
    ASSERT_TRUE(Bookmarks::saveBookmark(m_tree.mkdir(QStringLiteral("gone")), Bookmarks::romRootBookmarkKey));
    QDir(gone).removeRecursively();
    EXPECT_EQ(ROMScanner::classifyRoot(gone, LocalFileSystem::shared(), mounts), ScanRootStatus::missing);
}

TEST_F(ROMRootStructure, SystemFoldersInEveryLetterCaseAndAlias)
{
    // snes, SNES and the file sNES below are separate entries, so this test needs a case-sensitive
    // file system.
    m_tree.mkdir(QStringLiteral("roms/snes"));
    m_tree.mkdir(QStringLiteral("roms/SNES"));
    m_tree.mkdir(QStringLiteral("roms/super nintendo"));
    // The whole name has to match: a longer name that begins with an alias is left out.
    m_tree.mkdir(QStringLiteral("roms/Super Nintendo 2"));
    m_tree.file(QStringLiteral("roms/sNES"));
    // A link to a folder is listed under its own name, even though its target is in the result
    // too.
    m_tree.link(QStringLiteral("roms/SUPER NINTENDO"), root() + QStringLiteral("/SNES"));
    EXPECT_EQ(ROMScanner::findAllFoldersCaseInsensitive(root(), QStringLiteral("SNES")),
              (QStringList{"SNES", "SUPER NINTENDO", "snes", "super nintendo"}));
    EXPECT_TRUE(ROMScanner::findAllFoldersCaseInsensitive(root(), QStringLiteral("PSX")).isEmpty());
    EXPECT_TRUE(ROMScanner::validateLibraryStructure(root()));

    FaultyFileSystem unreadable;
    // An unreadable root gives the same empty list as a root without a match, so the list alone
    // cannot tell the two apart.
    unreadable.failListing(root(), EACCES);
    EXPECT_TRUE(
        ROMScanner::findAllFoldersCaseInsensitive(root(), QStringLiteral("SNES"), unreadable).isEmpty());
    EXPECT_FALSE(ROMScanner::validateLibraryStructure(root(), unreadable));
}

TEST_F(ROMRootStructure, CollectsAcceptedFilesAtAnyDepth)
{
    // Four files must be left out: NEOGEO.ZIP, whose name is barred under NeoGeoAES in any letter
    // case and depth but allowed in Arcade, readme.txt and Game.gba for their extensions, and
    // manual.sfc because Docs is no system folder.
    for (const char* file :
         {"NeoGeoAES/kof98.zip", "NeoGeoAES/BIOS/NEOGEO.ZIP", "NeoGeoAES/readme.txt", "Arcade/neogeo.zip",
          "psx/.hidden.bin", "SNES/a.sfc", "snes/b.SFC", "Super Nintendo/sub/deeper/c.smc",
          "Sega Genesis/sonic.md", "GameBoy/Game.GBC", "GameBoy/Game.gba", "Docs/manual.sfc"})
        m_tree.file(QStringLiteral("roms/") + QString::fromLatin1(file));

    const ROMScanner::ROMCollection collection = collect(false);
    // The order is that of the systems, then of the folders within a system by character code:
    // SNES, Super Nintendo, snes.
    EXPECT_EQ(collection.urls,
              (QStringList{rom("NeoGeoAES/kof98.zip"), rom("Arcade/neogeo.zip"), rom("psx/.hidden.bin"),
                           rom("SNES/a.sfc"), rom("Super Nintendo/sub/deeper/c.smc"), rom("snes/b.SFC"),
                           rom("Sega Genesis/sonic.md"), rom("GameBoy/Game.GBC")}));
    // Systems without files are counted too, with 0, which is why OpenBOR is a key below.
    EXPECT_EQ(collection.systemCounts.size(), 29);
    // a.sfc, b.SFC and c.smc, summed over three folders.
    EXPECT_EQ(collection.systemCounts.value(QStringLiteral("SNES")), 3);
    EXPECT_EQ(collection.systemCounts.value(QStringLiteral("NeoGeoAES")), 1);
    EXPECT_EQ(collection.systemCounts.value(QStringLiteral("Megadrive")), 1);
    EXPECT_EQ(collection.systemCounts.value(QStringLiteral("GameBoyAdvance")), 0);
    EXPECT_TRUE(collection.systemCounts.contains(QStringLiteral("OpenBOR")));

    // One walk per folder found, and the canonical folder of every system without one.
    QStringList walked;
    for (const auto& entry : collection.enumerations)
        walked.append(entry.folder);
    // 28 systems with one walk each plus three for SNES make 31. Seven walks come before SNES, so
    // its folders sit at 7 to 9 and the Megadrive alias follows at 10.
    EXPECT_EQ(walked.size(), 31);
    EXPECT_EQ(walked.mid(7, 3), (QStringList{rom("SNES"), rom("Super Nintendo"), rom("snes")}));
    EXPECT_EQ(walked.at(10), rom("Sega Genesis"));
    EXPECT_EQ(walked.last(), rom("OpenBOR"));
    const auto& openBOR = collection.enumerations.last().enumeration;
    EXPECT_EQ(openBOR.status, ScanFolderStatus::absent);
    EXPECT_EQ(openBOR.failures,
              (QList<DirectoryFailure>{{rom("OpenBOR"), ScanFolderStatus::absent, rom("OpenBOR")}}));
}

TEST_F(ROMRootStructure, CollectionProgressNamesEachSystemAndTheFoldersWithFiles)
{
    m_tree.file(QStringLiteral("roms/PSX/a.chd"));
    m_tree.file(QStringLiteral("roms/PSX/b.chd"));
    // Declared before the token, so the list outlives the token whose handler appends to it.
    QList<QPair<double, QString>> events;
    const ObservationToken token =
        AppEventBus::observe(AppEvent::scanProgressUpdate, [&events](const QVariantMap& payload) {
            events.append({payload.value(AppEventKey::progress).toDouble(),
                           payload.value(AppEventKey::message).toString()});
        });

    collect(false);
    // Progress is delivered through the event loop; without draining, the empty list would prove
    // nothing.
    drainEvents();
    EXPECT_TRUE(events.isEmpty());

    collect(true);
    drainEvents();
    QList<QPair<double, QString>> expected;
    const QList<SystemEntry>& systems = ROMScanner::systemTable();
    for (int i = 0; i < 29; ++i) {
        // Collection covers the range from 0.05 towards 0.45, in steps of 0.4 / 29 per system.
        expected.append({0.05 + 0.4 * i / 29.0, QStringLiteral("Scansione ") + systems[i].folder + "..."});
        // A system with files posts a second event at the fraction where the next system starts,
        // giving 30 events here: 29 starts and one result.
        if (systems[i].folder == QLatin1String("PSX"))
            expected.append({0.05 + 0.4 * (i + 1) / 29.0, QStringLiteral("Trovati 2 file PSX")});
    }
    ASSERT_EQ(events.size(), expected.size());
    for (qsizetype i = 0; i < events.size(); ++i) {
        EXPECT_DOUBLE_EQ(events[i].first, expected[i].first) << i;
        EXPECT_EQ(events[i].second, expected[i].second);
    }
    // Checks the table built above, not the scanner: entry 7 is about 0.1466, which would be off
    // by a step if PSX were among the first six systems.
    EXPECT_DOUBLE_EQ(expected[7].first, 0.05 + 0.4 * 7 / 29.0);
}

} // namespace

// The rule the scan applies to a file, asked by path alone (a rename asks it of the new name).
TEST(ROMScannerPaths, AFileIsTakenInASystemFolderUnderANameItsSystemScans)
{
    // The extension list depends on the folder alone, so Game.txt in SNES is refused yet still
    // gets the SNES list. It is empty where no system folder applies: directly in the root, in an
    // unknown folder, or under /rx, which shares letters with /r but is not inside it.
    const struct {
        const char* path;
        bool taken;
        QStringList extensions;
    } cases[] = {
        {"/r/SNES/Game.sfc", true, {"sfc", "smc", "zip"}},
        {"/r/snes/deep/er/Game.SMC", true, {"sfc", "smc", "zip"}},
        {"/r/Super Nintendo/Game.zip", true, {"sfc", "smc", "zip"}},
        {"/r/SNES/Game.txt", false, {"sfc", "smc", "zip"}},
        {"/r/SNES/Game", false, {"sfc", "smc", "zip"}},
        {"/r/NeoGeoAES/mslug.zip", true, {"zip", "7z"}},
        {"/r/NeoGeoAES/neogeo.zip", false, {"zip", "7z"}}, // the BIOS beside the games
        {"/r/Game.sfc", false, {}},
        {"/r/Unknown/Game.sfc", false, {}},
        {"/rx/SNES/Game.sfc", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ROMScanner::scanTakes(QStringLiteral("/r"), QString::fromUtf8(c.path)), c.taken);
        EXPECT_EQ(ROMScanner::scannedExtensions(QStringLiteral("/r"), QString::fromUtf8(c.path)),
                  c.extensions);
    }
}
