/*
 * Runs ROMScanner::scanFiles over made-up ROM paths and checks the records, their order, the
 * progress events, the media found and how often files are hashed. The fixture gives each test a
 * temporary ROM root and a counting hasher that stands in for reading files, so the ROMs
 * themselves need not exist on disk; media files do, since folders are really listed. A scan takes
 * paths plus a map from path to known game, keeps the known record when the hasher calls the file
 * unchanged, and builds a new one otherwise. That map holds plain pointers, so the list behind it
 * must be complete before the map is filled and must outlive the scan.
 */
#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppPrefs.h"
#include "library/LibraryNormalizer.h"
#include "scanning/ROMScanner.h"

#include "scanning/CountingHashing.h"
#include "support/EventLoop.h"
#include "support/GameBuilder.h"
#include "support/LogRecorder.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

namespace {

class ScanFiles : public ::testing::Test {
  protected:
    // The settings file is redirected before the root is stored, so the value lands in the
    // temporary directory and not in the settings used before.
    void SetUp() override
    {
        AppPrefs::useSettingsFile(m_dir.filePath(QStringLiteral("settings.ini")));
        m_root = m_dir.filePath(QStringLiteral("roms"));
        QDir().mkpath(m_root);
        AppPrefs::setValue(AppPrefs::romRootKey, m_root);
    }
    // Runs while m_dir still exists, so the preferences have let go of the temporary settings path
    // before the directory is deleted with the fixture.
    void TearDown() override { AppPrefs::useSettingsFile({}); }

    // Only joins strings. Most tests scan paths that were never created, which also allows names
    // that differ in case alone on any file system.
    QString rom(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }
    // Creates a (media) file under the root and returns its path.
    QString touch(const QString& relative) const
    {
        const QString path = rom(relative);
        QDir().mkpath(QFileInfo(path).path());
        // Opening for writing is enough to create an empty file, and the destructor closes it. The
        // parent folder has to be made first, as QFile does not create folders.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        return path;
    }

    // Paths are given relative to the root. Without known games every path counts as new;
    // otherwise the keys of the map must be absolute paths as made by rom().
    QList<Game> scan(const QStringList& relativePaths, const ROMScanner::GamesByPath& existing = {})
    {
        QStringList paths;
        for (const QString& relative : relativePaths)
            paths.append(rom(relative));
        return ROMScanner::scanFiles(paths, existing, m_hashing.hashing()).toList();
    }
    Game scanOne(const QString& relative)
    {
        const QList<Game> games = scan({relative});
        // EXPECT is needed here because the ASSERT macros return without a value and cannot be
        // used in a function that returns a Game. With an empty result value(0) gives a default
        // Game, so the caller's checks fail without reading out of range.
        EXPECT_EQ(games.size(), 1) << relative.toStdString();
        return games.value(0);
    }

    QTemporaryDir m_dir;
    QString m_root;
    // Its records add up over all scans of one test. A test that looks at a second scan alone has
    // to clear them in between.
    CountingHashing m_hashing;
};

TEST_F(ScanFiles, NewGameTakesItsValuesFromTheFolderSystem)
{
    // The folder name is an alias: "Sega Genesis" leads to the system "Megadrive". In the title
    // the underscores become spaces and the "(USA)" tag is dropped.
    const Game game = scanOne(QStringLiteral("Sega Genesis/Sonic_The_Hedgehog (USA).md"));
    EXPECT_FALSE(game.id.isNull());
    EXPECT_EQ(game.titolo, QStringLiteral("Sonic The Hedgehog"));
    EXPECT_EQ(game.anno, 1990);
    EXPECT_EQ(game.voto, 7);
    EXPECT_EQ(game.sviluppatore, QStringLiteral("Sega"));
    EXPECT_EQ(game.system, QStringLiteral("Megadrive"));
    EXPECT_EQ(game.core, QStringLiteral("genesis_plus_gx"));
    EXPECT_EQ(game.rom, rom(QStringLiteral("Sega Genesis/Sonic_The_Hedgehog (USA).md")));
    EXPECT_EQ(game.romSHA1, QStringLiteral("sha1:") + game.rom);
    // Fields without a value must be absent, not present and empty. This holds for the member
    // digests too, since an .md file is no archive.
    EXPECT_FALSE(game.romSHA1s.has_value());
    EXPECT_FALSE(game.immagine.has_value());
    EXPECT_FALSE(game.video.has_value());
    EXPECT_FALSE(game.variants.has_value());
    EXPECT_FALSE(game.favorite.has_value());
    EXPECT_FALSE(game.openCount.has_value());
}

TEST_F(ScanFiles, TitlesFromFileAndFolderNames)
{
    // The path is relative to the ROM root, and its last folder is the one the title and system
    // rules look at.
    struct Case {
        const char* path;
        const char* title;
        const char* system;
    };
    // The pairs show where a rule stops. "kof98.zip" becomes a full title in NeoGeoAES but only
    // "Kof98" in Arcade, and "mslug6.zip" falls back to its capitalised file name even in
    // NeoGeoAES. With "kof98.hdf" the extension outranks the folder, so the game is an Amiga one
    // and the set name is not looked up.
    const std::vector<Case> cases{
        // A bare disc or track name takes the folder's name, unless that is a short system name.
        {"PSX/Track 01.bin", "Track 01", "PSX"},
        {"Saturn/Track 01.bin", "Saturn", "Saturn"},
        {"Sega Saturn/Disc 2.cue", "Sega Saturn", "Saturn"},
        {"Dreamcast/CD1.chd", "Dreamcast", "Dreamcast"},
        {"Arcade/Game 3.zip", "Arcade", "Arcade"},
        // Real titles that merely start like one stay.
        {"Arcade/Track & Field.zip", "Track & Field", "Arcade"},
        {"Saturn/Discworld (Europe).cue", "Discworld", "Saturn"},
        {"Nintendo/Game Over.nes", "Game Over", "NES"},
        {"Dreamcast/Cdrom Explorer.cdi", "Cdrom Explorer", "Dreamcast"},
        // Neo Geo set names, only in the Neo Geo folders.
        {"NeoGeoAES/kof98.zip", "The King of Fighters '98", "Neo Geo"},
        {"NeoGeoAES/KOF98.ZIP", "The King of Fighters '98", "Neo Geo"},
        {"Neo Geo AES/garoup.7z", "Garou: Mark of the Wolves", "Neo Geo"},
        {"NeoGeoCD/pulstar.chd", "Pulstar", "Neo Geo CD"},
        {"NeoGeoAES/mslug6.zip", "Mslug6", "Neo Geo"},
        {"Arcade/kof98.zip", "Kof98", "Arcade"},
        // Amiga disk images become Amiga games in any folder, titled after a game folder.
        {"Amiga/Monkey Island/Disk1.adf", "Monkey Island", "Amiga"},
        {"Amiga/Lemmings.lha", "Lemmings", "Amiga"},
        {"NeoGeoAES/kof98.hdf", "Kof98", "Amiga"},
        {"SNES/Dr. Mario.sfc", "Dr. Mario", "SNES"},
    };
    for (const Case& c : cases) {
        const Game game = scanOne(QString::fromUtf8(c.path));
        EXPECT_EQ(game.titolo, QString::fromUtf8(c.title)) << c.path;
        EXPECT_EQ(game.system, QString::fromUtf8(c.system)) << c.path;
    }
    // "Monkey Island" is not a system folder, so core and developer can only come from the Amiga
    // system that the .adf extension selects.
    const Game amiga = scanOne(QStringLiteral("Amiga/Monkey Island/Disk1.adf"));
    EXPECT_EQ(amiga.core, QStringLiteral("puae2021"));
    EXPECT_EQ(amiga.sviluppatore, QStringLiteral("Various"));
}

TEST_F(ScanFiles, FilesInFoldersWithoutASystemAreSkippedWithAWarning)
{
    // The recorder has to exist before the scan to catch the warning that the scan logs.
    LogRecorder log;
    // Only the folder directly above the file decides. The first file is dropped although PSX lies
    // further up, while the second sits in PSX itself and stays.
    const QList<Game> games = scan({QStringLiteral("PSX/Final Fantasy VII/FF7 (Disc 1).bin"),
                                    QStringLiteral("PSX/Crash Bandicoot.bin")});
    ASSERT_EQ(games.size(), 1);
    EXPECT_EQ(games[0].titolo, QStringLiteral("Crash Bandicoot"));
    EXPECT_TRUE(
        log.contains(QStringLiteral("⚠️ Sistema non riconosciuto per cartella: Final Fantasy VII")));
    // A sub-folder named after a system makes its files that system's games.
    EXPECT_EQ(scanOne(QStringLiteral("PSX/SNES/Zelda.sfc")).system, QStringLiteral("SNES"));
}

TEST_F(ScanFiles, OnlyZipArchivesGetMemberDigests)
{
    // "b.ZIP" shows that the extension is matched without regard to case, and "c.7z" that other
    // archives get only the digest of the whole file.
    const QList<Game> games =
        scan({QStringLiteral("Arcade/a.zip"), QStringLiteral("Arcade/b.ZIP"), QStringLiteral("Arcade/c.7z")});
    ASSERT_EQ(games.size(), 3);
    for (const Game& game : games) {
        EXPECT_TRUE(game.romSHA1.has_value()) << game.rom.toStdString();
        // Compares two truth values, so it fails both when a zip lacks member digests and when the
        // 7z has them.
        EXPECT_EQ(game.romSHA1s.has_value(), !game.rom.endsWith(QLatin1String("c.7z")))
            << game.rom.toStdString();
    }
    EXPECT_EQ(m_hashing.zipHashed.size(), 2);
}

TEST_F(ScanFiles, HashFailuresLeaveTheDigestsAbsent)
{
    // The first callback calls no file unchanged, and the two digest callbacks return empty
    // optionals, which is how a failed read is reported.
    const ScanHashing failing{
        [](const QString&, const ScanHashing::Stamp&, const std::optional<QString>&) { return false; },
        [](const QString&, const ScanHashing::Stamp&) { return std::optional<QString>(); },
        [](const QString&, const ScanHashing::Stamp&) { return std::optional<QStringList>(); },
        [] {},
        {},
        {}};
    const QList<Game> games =
        ROMScanner::scanFiles({rom(QStringLiteral("Arcade/a.zip"))}, {}, failing).toList();
    // A failed hash must not cost the game its place in the list; only the digest fields stay
    // empty.
    ASSERT_EQ(games.size(), 1);
    EXPECT_FALSE(games[0].romSHA1.has_value());
    EXPECT_FALSE(games[0].romSHA1s.has_value());
}

TEST_F(ScanFiles, UnchangedKnownFilesKeepTheirRecordWithoutHashing)
{
    // The folder of this game names no system, so as a new file it would be skipped. That it
    // survives shows that the known record is taken before the system is looked up.
    Game known =
        GameBuilder()
            .titolo(QStringLiteral("My Own Title"))
            .rom(rom(QStringLiteral("PSX/Final Fantasy VII/FF7 (Disc 1).bin"))) // not a system folder
            .romSHA1(QStringLiteral("old"));
    // Starts as a copy with the old title and digest but under its own id and path, so any of the
    // old values left after the scan would be noticed.
    Game changed = known;
    changed.id = QUuid::createUuid();
    changed.rom = rom(QStringLiteral("SNES/Zelda.sfc"));
    // Only the first path is reported as unchanged. The second has a record too, but it must be
    // built again.
    m_hashing.unchanged = {known.rom};

    const QList<Game> games = scan({QStringLiteral("PSX/Final Fantasy VII/FF7 (Disc 1).bin"),
                                    QStringLiteral("SNES/Zelda.sfc"), QStringLiteral("SNES/Mario.sfc")},
                                   {{known.rom, &known}, {changed.rom, &changed}});
    // The result is sorted by title: "Mario", "My Own Title", "Zelda". That is why the kept game
    // is at index 1 and the rebuilt one at index 2.
    ASSERT_EQ(games.size(), 3);
    EXPECT_EQ(games[1].id, known.id);
    EXPECT_EQ(games[1].titolo, known.titolo);
    EXPECT_EQ(games[1].romSHA1, QStringLiteral("old"));
    // A changed file is built again with a new id; unknown files are never asked about.
    EXPECT_EQ(games[2].rom, changed.rom);
    EXPECT_NE(games[2].id, changed.id);
    EXPECT_EQ(games[2].titolo, QStringLiteral("Zelda"));
    EXPECT_EQ(m_hashing.unchangedChecks, 2);
    EXPECT_EQ(m_hashing.hashed, (QStringList{changed.rom, rom(QStringLiteral("SNES/Mario.sfc"))}));
}

// Many new files are made side by side in blocks: each record still gets its own file's digests
// and thumbnail, known files between them keep their record, every new file is read once, and
// the list and its progress come in the usual order.
TEST_F(ScanFiles, ManyNewFilesEachGetTheirOwnDigestsAndThumbnail)
{
    constexpr int count = 1500;
    QList<Game> known;
    known.reserve(count);
    QStringList relative;
    // The remainders by 3, 5 and 7 mix independently, so every combination of zip, thumbnail and
    // known game occurs. For example 5 is a new .sfc with a thumbnail, 21 a known zip without one,
    // and 105 a known zip with one.
    for (int i = 0; i < count; ++i) {
        const bool zip = i % 3 == 0;
        const QString folder = zip ? QStringLiteral("Arcade") : QStringLiteral("SNES");
        // The number is padded to four digits and stands at the end of the name, so the checks
        // below can read it back from the ROM path.
        const QString name = QStringLiteral("Game %1").arg(i, 4, 10, QLatin1Char('0'));
        relative.append(folder + QLatin1Char('/') + name +
                        (zip ? QStringLiteral(".zip") : QStringLiteral(".sfc")));
        if (i % 5 == 0)
            touch(QStringLiteral("Thumbs/%1/%2.png").arg(folder, name));
        if (i % 7 == 0) {
            known.append(GameBuilder().titolo(QStringLiteral("Kept %1").arg(i)).rom(rom(relative.last())));
            m_hashing.unchanged.insert(known.last().rom);
        }
    }
    // Filled only after the loop above is done, because the map stores addresses of elements in
    // the list. as_const lets the loop run without detaching the list.
    ROMScanner::GamesByPath byPath;
    for (const Game& game : std::as_const(known))
        byPath.insert(game.rom, &game);
    // Delivers what earlier steps left in the queue before the observer is added, so that only
    // this scan's events are counted.
    drainEvents();
    QList<double> progress;
    const ObservationToken token =
        AppEventBus::observe(AppEvent::scanProgressUpdate, [&progress](const QVariantMap& payload) {
            progress.append(payload.value(AppEventKey::progress).toDouble());
        });

    const QList<Game> games = scan(relative, byPath);
    // Progress events can still be queued when the scan returns; without this the list could be
    // incomplete when it is checked.
    drainEvents();

    ASSERT_EQ(games.size(), count);
    QStringList expectedHashed;
    for (const Game& game : games) {
        const QString name = QFileInfo(game.rom).completeBaseName();
        // The result is sorted, so its index says nothing about the loop index. It is read from
        // the name instead: "Game 0005" gives "0005", and toInt in base 10 makes that 5.
        const int i = name.mid(name.lastIndexOf(QLatin1Char(' ')) + 1).toInt();
        if (byPath.contains(game.rom)) {
            EXPECT_EQ(game.titolo, QStringLiteral("Kept %1").arg(i));
            continue;
        }
        expectedHashed.append(game.rom);
        EXPECT_EQ(game.romSHA1, QStringLiteral("sha1:") + game.rom);
        if (game.rom.endsWith(QLatin1String(".zip")))
            EXPECT_EQ(game.romSHA1s, QStringList{QStringLiteral("member:") + game.rom});
        else
            EXPECT_FALSE(game.romSHA1s.has_value());
        // The thumbnail folder carries the same name as the ROM folder. Game 5 is SNES/Game
        // 0005.sfc and expects Thumbs/SNES/Game 0005.png; a game whose number is no multiple of 5
        // expects none.
        const QString thumb =
            QFileInfo(game.rom).dir().dirName() + QLatin1Char('/') + name + QStringLiteral(".png");
        EXPECT_EQ(game.immagine,
                  i % 5 == 0 ? std::optional(rom(QStringLiteral("Thumbs/") + thumb)) : std::nullopt)
            << game.rom.toStdString();
    }
    // Files hashed side by side may be recorded in any order, so both lists are sorted first.
    // Comparing lists and not sets also catches a file that was hashed twice.
    QStringList hashed = m_hashing.hashed;
    hashed.sort();
    expectedHashed.sort();
    EXPECT_EQ(hashed, expectedHashed);
    // 1500 files in 20 steps make one event per 75 files, the last of them falling on the final
    // file.
    EXPECT_EQ(progress.size(), 20);
    EXPECT_TRUE(std::is_sorted(progress.cbegin(), progress.cend()));
}

TEST_F(ScanFiles, ReusableGamesIncludeThoseWhoseOnlyVariantIsTheirOwnROM)
{
    const auto game = [](const char* rom, std::optional<QList<GameVariant>> variants) -> Game {
        return GameBuilder().rom(QString::fromLatin1(rom)).variants(std::move(variants));
    };
    const auto variant = [](const char* rom) {
        return GameVariant{QUuid::createUuid(), {}, QString::fromLatin1(rom), {}, {}};
    };
    const Game plain = game("/r/SNES/a.sfc", std::nullopt);
    const Game emptyVariants = game("/r/SNES/b.sfc", QList<GameVariant>{});
    const Game ownVariant = game("/r/SNES/c.sfc", QList<GameVariant>{variant("/r/SNES/c.sfc")});
    // This record stands for two ROM files, so it may not be handed back for either path alone.
    // Both of its paths must be missing from the map.
    const Game merged = game("/r/NeoGeoAES/kof98.zip", QList<GameVariant>{variant("/r/NeoGeoAES/kof98.zip"),
                                                                          variant("/r/NeoGeoCD/kof98.chd")});
    // One variant is not enough to be reusable: it must also name the game's own ROM, and this one
    // names e.sfc for d.sfc.
    const Game otherVariant = game("/r/SNES/d.sfc", QList<GameVariant>{variant("/r/SNES/e.sfc")});
    const Game laterTwin = game("/r/SNES/a.sfc", std::nullopt);

    // The map will point into this list, which is therefore a named constant that lives until the
    // last check.
    const QList<Game> library{plain, emptyVariants, ownVariant, merged, otherVariant, laterTwin};
    const auto byPath = ROMScanner::reusableGamesByPath(library);
    EXPECT_EQ(QSet<QString>(byPath.keyBegin(), byPath.keyEnd()),
              (QSet<QString>{"/r/SNES/a.sfc", "/r/SNES/b.sfc", "/r/SNES/c.sfc"}));
    // When two games share a path, the later one in the list takes the entry.
    EXPECT_EQ(byPath.value(QStringLiteral("/r/SNES/a.sfc"))->id, laterTwin.id);
}

TEST_F(ScanFiles, ASecondScanOfAnUnchangedTreeKeepsEveryIdAndHashesNothing)
{
    // One file for each naming rule: a Neo Geo set, a plain name, a bare track name and a disk in
    // a game folder. No two of them are versions of the same game, so nothing is merged.
    const QStringList files{QStringLiteral("NeoGeoAES/kof98.zip"), QStringLiteral("SNES/Zelda.sfc"),
                            QStringLiteral("PSX/Track 01.bin"),
                            QStringLiteral("Amiga/Monkey Island/Disk1.adf")};
    const QList<Game> first = scan(files);
    ASSERT_EQ(first.size(), 4);
    // The library holds its normal form: every game names its own ROM as its one variant.
    const QList<Game> library = LibraryNormalizer::deduplicateAESCD(first);
    // Guards the premise of the test: with a second variant a game would not be reusable and would
    // get a new id below.
    for (const Game& game : library)
        ASSERT_EQ(game.variants.value_or(QList<GameVariant>()).size(), 1) << game.rom.toStdString();
    for (const QString& file : files)
        m_hashing.unchanged.insert(rom(file));
    // The first scan had to hash everything. Clearing the records leaves only what the second scan
    // does.
    m_hashing.hashed.clear();
    m_hashing.zipHashed.clear();

    const QList<Game> second = scan(files, ROMScanner::reusableGamesByPath(library));
    EXPECT_TRUE(m_hashing.hashed.isEmpty()) << m_hashing.hashed.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(m_hashing.zipHashed.isEmpty());
    // Ids are matched by ROM path, so the check does not depend on the library and the scan having
    // the same order.
    QHash<QString, QUuid> libraryIds;
    for (const Game& game : library)
        libraryIds.insert(game.rom, game.id);
    ASSERT_EQ(second.size(), library.size());
    for (const Game& game : second)
        EXPECT_EQ(game.id, libraryIds.value(game.rom)) << game.rom.toStdString();
}

TEST_F(ScanFiles, OneGamePerPathSortedByTitleThenPath)
{
    // Marks each path as unchanged, so the scan keeps the title given here and does not derive one
    // from the file name. That makes it possible to choose titles for the sort.
    const auto known = [this](const char* title, const char* path) {
        Game g = GameBuilder().titolo(QString::fromUtf8(title)).rom(rom(QString::fromUtf8(path)));
        m_hashing.unchanged.insert(g.rom);
        return g;
    };
    const QList<Game> existing{known("beta", "SNES/1.sfc"),    known("Zeta", "SNES/2.sfc"),
                               known("Alpha", "SNES/3.sfc"),   known("\u00c9lan", "SNES/4.sfc"),
                               known("Same", "SNES/b.sfc"),    known("Same", "SNES/B.sfc"),
                               known("Same", "Megadrive/z.md")};
    ROMScanner::GamesByPath byPath;
    for (const Game& g : existing)
        byPath.insert(g.rom, &g);

    // SNES/1.sfc appears twice, yet "beta" must come out once.
    const QList<Game> games =
        scan({QStringLiteral("SNES/1.sfc"), QStringLiteral("SNES/2.sfc"), QStringLiteral("SNES/3.sfc"),
              QStringLiteral("SNES/4.sfc"), QStringLiteral("SNES/b.sfc"), QStringLiteral("SNES/B.sfc"),
              QStringLiteral("Megadrive/z.md"), QStringLiteral("SNES/1.sfc")},
             byPath);
    QStringList order;
    for (const Game& g : games)
        order.append(g.titolo + QLatin1Char('|') + QFileInfo(g.rom).dir().dirName() + QLatin1Char('/') +
                     QFileInfo(g.rom).fileName());
    // Titles are compared by code point, not by language rules: capitals come before small
    // letters, so "Zeta" precedes "beta", and U+00C9 follows all of ASCII. The three games called
    // "Same" fall back to their paths, where "Megadrive" precedes "SNES" and "B" precedes "b".
    EXPECT_EQ(order,
              (QStringList{"Alpha|SNES/3.sfc", "Same|Megadrive/z.md", "Same|SNES/B.sfc", "Same|SNES/b.sfc",
                           "Zeta|SNES/2.sfc", "beta|SNES/1.sfc", "\u00c9lan|SNES/4.sfc"}));

    // The same path twice yields the first game built.
    const QList<Game> twice = scan({QStringLiteral("SNES/Mario.sfc"), QStringLiteral("SNES/Mario.sfc")});
    ASSERT_EQ(twice.size(), 1);
    // The scan before had only known files and hashed nothing. A count of 2 means that both
    // mentions of Mario.sfc were hashed and the extra record was dropped afterwards.
    EXPECT_EQ(m_hashing.hashed.size(), 2);
}

TEST_F(ScanFiles, TheOrderOfTheKnownGamesFoundAheadGivesTheSameList)
{
    // Titles that tie, differ only in case or in composition, or sit beyond the BMP.
    const QStringList titles{QStringLiteral("Same"),       QStringLiteral("same"),
                             QStringLiteral("\u00c9lan"),  QStringLiteral("E\u0301lan"),
                             QStringLiteral("\U0001F600"), QStringLiteral("Alpha")};
    QList<Game> library;
    // 104729 shares no factor with 9000, so the multiplication only shuffles the numbers and every
    // path is distinct. Game 1, for example, gets SNES/5729.sfc and title index 5, "Alpha".
    for (int i = 0; i < 9000; ++i) {
        Game g = GameBuilder()
                     .titolo(titles[(i * 7919) % titles.size()])
                     .rom(rom(QStringLiteral("SNES/%1.sfc").arg((i * 104729) % 9000)));
        library.append(g);
    }
    // Copying through iterators builds new elements. A plain copy of a QList would share its
    // storage, and the games would have the same addresses as those in the library.
    const QList<Game> otherList(library.cbegin(), library.cend()); // games of its own
    const ROMScanner::GamesByPath byPath = ROMScanner::reusableGamesByPath(library);
    const ROMScanner::KnownOrder order = ROMScanner::knownOrder(library, byPath);
    // An order whose games are not the ones in the map. Scanning with it must still give the right
    // list, so a stale order may cost time but not correctness.
    const ROMScanner::KnownOrder orderOfAnotherList =
        ROMScanner::knownOrder(otherList, ROMScanner::reusableGamesByPath(otherList));

    // The integers are indexes into the library, not the numbers in the file names.
    struct Case {
        const char* name;
        QStringList newFiles;    // made by the scan
        QList<int> changed;      // library games whose file changed: made again
        QList<int> scannedTwice; // library games whose path the walk gave twice
        QList<int> gone;         // library games whose file is no longer there
        const ROMScanner::KnownOrder* order;
    };
    const QList<Case> cases{
        {"unchanged", {}, {}, {}, {}, &order},
        {"one new file", {QStringLiteral("SNES/Elan.sfc")}, {}, {}, {}, &order},
        {"new files with tied titles",
         {QStringLiteral("SNES/Same.sfc"), QStringLiteral("SNES/same (2).sfc"),
          QStringLiteral("SNES/000.sfc"), QStringLiteral("SNES/zzz.sfc"), QStringLiteral("SNES/Alpha.sfc"),
          QStringLiteral("SNES/Same.sfc")},
         {},
         {},
         {},
         &order},
        {"changed, repeated and removed files", {}, {3, 17, 8000}, {5, 6000}, {0, 1, 4500}, &order},
        {"an order of another list", {QStringLiteral("SNES/Elan.sfc")}, {3}, {5}, {0}, &orderOfAnotherList},
    };
    for (const Case& c : cases) {
        // Each case decides anew which files are unchanged, so marks from the previous case must
        // not remain.
        m_hashing.unchanged.clear();
        QStringList paths;
        for (int i = 0; i < library.size(); ++i) {
            if (c.gone.contains(i))
                continue;
            paths.append(library[i].rom);
            if (c.scannedTwice.contains(i))
                paths.append(library[i].rom);
            if (!c.changed.contains(i))
                m_hashing.unchanged.insert(library[i].rom);
        }
        // New files go into the middle of the walk, so they are not simply found at its end. A
        // path listed twice in a case is also scanned twice.
        for (const QString& file : c.newFiles)
            paths.insert(paths.size() / 2, rom(file));

        // The plain scan, which gets no prepared order, serves as the reference for the one below.
        const ScannedGames sorted = ROMScanner::scanFiles(paths, byPath, m_hashing.hashing());
        // The lister and the empty argument are passed only to reach the last parameter, so the
        // order is the one thing in which the two scans differ.
        const ScannedGames placed =
            ROMScanner::scanFiles(paths, byPath, m_hashing.hashing(), FolderIndex::listFolder, {}, c.order);
        ASSERT_EQ(placed.size(), sorted.size()) << c.name;
        // Compares paths and whether each element is the library's own object. Ids would not do
        // for games made by the scan, as each scan gives them new ones; for paths the map lacks,
        // value() is null and matches no element.
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            ASSERT_EQ(placed[i].rom, sorted[i].rom) << c.name << " at " << i;
            // A known game is the library's own record in both; a made one is made in both.
            ASSERT_EQ(&placed[i] == byPath.value(placed[i].rom), &sorted[i] == byPath.value(sorted[i].rom))
                << c.name << " at " << i;
        }
    }
}

TEST_F(ScanFiles, ALargeScanIsOrderedByTitleThenPathThroughout)
{
    // Enough games for the order to be made in parts; few titles, so paths decide often.
    const QStringList titles{QStringLiteral("Same"),
                             QStringLiteral("same"),
                             QStringLiteral("\u00c9lan"),
                             QStringLiteral("E\u0301lan"),
                             QStringLiteral("\U0001F600 Smile"),
                             QStringLiteral("\uFF21 Wide"),
                             QStringLiteral("Alpha")};
    QList<Game> existing;
    QStringList paths;
    // As above, the multiplier shares no factor with the count, so all paths differ. The largest
    // product, 19999 * 104729 = 2094475271, still fits a 32-bit int, but a count much above 20000
    // would overflow.
    for (int i = 0; i < 20000; ++i) {
        Game g = GameBuilder()
                     .titolo(titles[(i * 7919) % titles.size()])
                     .rom(rom(QStringLiteral("SNES/%1.sfc").arg((i * 104729) % 20000)));
        m_hashing.unchanged.insert(g.rom);
        paths.append(g.rom);
        existing.append(g);
    }
    ROMScanner::GamesByPath byPath;
    for (const Game& g : std::as_const(existing))
        byPath.insert(g.rom, &g);

    const ScannedGames games = ROMScanner::scanFiles(paths, byPath, m_hashing.hashing());
    ASSERT_EQ(games.size(), existing.size());
    QSet<QString> seen;
    for (qsizetype i = 0; i < games.size(); ++i) {
        seen.insert(games[i].rom);
        if (i == 0)
            continue;
        // The composed and the decomposed spelling of the same title are equal in form C. Without
        // normalizing, games that tie and are ordered by path would look wrongly ordered.
        const QString before = games[i - 1].titolo.normalized(QString::NormalizationForm_C);
        const QString after = games[i].titolo.normalized(QString::NormalizationForm_C);
        // The comparison is strict, so two equal neighbours fail as well. It goes by code points
        // and not UTF-16 units: U+FF21 comes before U+1F600, although the surrogates of the latter
        // have smaller values.
        ASSERT_TRUE(FolderIndex::codePointLess(before, after) ||
                    (before == after && FolderIndex::codePointLess(games[i - 1].rom, games[i].rom)))
            << i << ": " << games[i - 1].rom.toStdString() << " before " << games[i].rom.toStdString();
    }
    // Together with the size check this shows that every path is there once and none was lost or
    // repeated when the parts were put together.
    EXPECT_EQ(seen.size(), existing.size());
}

TEST_F(ScanFiles, ProgressAfterEveryStepOfFiles)
{
    // Scans the given number of new files and returns the payloads of the progress events in the
    // order they arrived.
    const auto progressOf = [this](int count) {
        drainEvents(); // events of earlier scans
        QList<QVariantMap> events;
        const ObservationToken token = AppEventBus::observe(
            AppEvent::scanProgressUpdate, [&events](const QVariantMap& payload) { events.append(payload); });
        QStringList files;
        for (int i = 0; i < count; ++i)
            files.append(QStringLiteral("SNES/Game%1.sfc").arg(i));
        scan(files);
        // Must come before the return, since events still queued would otherwise miss the local
        // list that the observer fills.
        drainEvents();
        return events;
    };

    EXPECT_TRUE(progressOf(0).isEmpty());

    const QList<QVariantMap> seven = progressOf(7);
    ASSERT_EQ(seven.size(), 7);
    // The file phase covers the range from 0.5 to 0.9. With 7 files each one is its own step, so
    // the first event stands at 0.5 + 0.4 / 7, about 0.557.
    EXPECT_DOUBLE_EQ(seven.first().value(AppEventKey::progress).toDouble(), 0.5 + 0.4 / 7);
    EXPECT_EQ(seven.first().value(AppEventKey::message).toString(),
              QStringLiteral("Elaborazione 1/7 giochi..."));
    EXPECT_DOUBLE_EQ(seven.last().value(AppEventKey::progress).toDouble(), 0.9);
    EXPECT_EQ(seven.last().value(AppEventKey::message).toString(),
              QStringLiteral("Elaborazione 7/7 giochi..."));

    const QList<QVariantMap> hundred = progressOf(100);
    ASSERT_EQ(hundred.size(), 20);
    for (int i = 0; i < 20; ++i) {
        // 100 files give steps of 5. The first event comes after 5 files at 0.52, the last after
        // all 100 at 0.9.
        const int k = 5 * (i + 1);
        EXPECT_DOUBLE_EQ(hundred[i].value(AppEventKey::progress).toDouble(),
                         std::min(0.5 + 0.4 * k / 100.0, 0.9));
        EXPECT_EQ(hundred[i].value(AppEventKey::message).toString(),
                  QStringLiteral("Elaborazione %1/100 giochi...").arg(k));
    }
    // 41 files: step 2, so events after 2, 4, ..., 40 and after the last.
    EXPECT_EQ(progressOf(41).size(), 21);
}

TEST_F(ScanFiles, NeoGeoCDCoversComeOnlyFromTheirOwnFolder)
{
    struct Case {
        QStringList covers;
        std::optional<QString> expected;
    };
    // A "_covercd" name beats the plain one whatever the extension, and among plain names .jpeg
    // beats .gif. Letter case is ignored, but the path returned keeps the spelling on disk.
    const std::vector<Case> cases{
        {{"Pulstar_covercd.png", "Pulstar.png"}, QStringLiteral("Pulstar_covercd.png")},
        {{"Pulstar_covercd.jpg", "Pulstar.png"}, QStringLiteral("Pulstar_covercd.jpg")},
        {{"Pulstar.jpeg", "Pulstar.gif"}, QStringLiteral("Pulstar.jpeg")},
        {{"PULSTAR.PNG"}, QStringLiteral("PULSTAR.PNG")},
        {{"Blazing Star.png"}, std::nullopt},
        {{}, std::nullopt},
    };
    // The general thumbnail lookup is not asked for this system.
    touch(QStringLiteral("Thumbs/NeoGeo/Pulstar.png"));
    for (const Case& c : cases) {
        // Removes the covers of the previous case, then makes the folder again so that the case
        // without covers looks into an existing, empty folder.
        QDir(rom(QStringLiteral("covers"))).removeRecursively();
        QDir().mkpath(rom(QStringLiteral("covers/neogeocd")));
        for (const QString& cover : c.covers)
            touch(QStringLiteral("covers/neogeocd/") + cover);
        const Game game = scanOne(QStringLiteral("NeoGeoCD/Pulstar.chd"));
        const std::optional<QString> expected =
            c.expected ? std::optional<QString>(rom(QStringLiteral("covers/neogeocd/") + *c.expected))
                       : std::nullopt;
        EXPECT_EQ(game.immagine, expected) << c.covers.join(QLatin1Char(',')).toStdString();
        // The lookup called directly must agree with what the scan stored in the record.
        EXPECT_EQ(ROMScanner::neoGeoCDCover(rom(QStringLiteral("NeoGeoCD/Pulstar.chd"))), expected);
    }
}

TEST_F(ScanFiles, VideosAreFoundByNamePrefixInTheSystemVideoFolder)
{
    struct Case {
        const char* rom;
        QStringList videos; // under Videos/
        std::optional<QString> expected;
    };
    // The full name is tried as well as the name without its tags, and "_video" wins over a plain
    // name: sonic_video.mkv is chosen before sonic.mp4. What follows the name matters too, since
    // "Sonicx" and "Sonic 2" are no match for "Sonic".
    const std::vector<Case> cases{
        {"Megadrive/Sonic (USA).md",
         {"Megadrive/sonic (usa)_video.mp4", "Megadrive/sonic.mp4"},
         "Megadrive/sonic (usa)_video.mp4"},
        {"Megadrive/Sonic (USA).md",
         {"Megadrive/sonic.mp4", "Megadrive/sonic_video.mkv"},
         "Megadrive/sonic_video.mkv"},
        {"Megadrive/Sonic (USA).md", {"Megadrive/Sonic (USA).webm"}, "Megadrive/Sonic (USA).webm"},
        {"Megadrive/Sonic [!] (USA).md", {"megadrive/SONIC.mp4"}, "megadrive/SONIC.mp4"},
        // The exact letter case wins, then code-point order.
        {"Megadrive/Sonic.md", {"Megadrive/sonic.mp4", "Megadrive/Sonic.mp4"}, "Megadrive/Sonic.mp4"},
        {"Megadrive/Sonic.md", {"Megadrive/SONIC.mp4", "Megadrive/sonic.avi"}, "Megadrive/SONIC.mp4"},
        {"Megadrive/Sonic.md", {"Megadrive/Sonic 2.mp4", "Megadrive/Sonicx.mp4"}, std::nullopt},
        {"Megadrive/Sonic.md", {"SNES/Sonic.mp4"}, std::nullopt},
        // An alias folder looks in its canonical system's folder; Neo Geo systems share one.
        {"Sega Genesis/Sonic.md", {"Megadrive/Sonic.mp4"}, "Megadrive/Sonic.mp4"},
        {"NeoGeoAES/kof98.zip", {"NeoGeo/kof98.mp4", "NeoGeoAES/kof98.mp4"}, "NeoGeo/kof98.mp4"},
        {"NeoGeoCD/kof98.chd", {"NeoGeo/kof98.mp4"}, "NeoGeo/kof98.mp4"},
        {"Amiga/Monkey Island/Disk1.adf",
         {"Monkey Island/Disk1.mp4", "Amiga/Disk1.mp4"},
         "Monkey Island/Disk1.mp4"},
    };
    for (const Case& c : cases) {
        // Both spellings are cleared so that no video of the previous case can be found by the
        // next one.
        QDir(rom(QStringLiteral("Videos"))).removeRecursively();
        QDir(rom(QStringLiteral("videos"))).removeRecursively();
        for (const QString& video : c.videos)
            touch(QStringLiteral("Videos/") + video);
        const Game game = scanOne(QString::fromUtf8(c.rom));
        const std::optional<QString> expected =
            c.expected ? std::optional<QString>(rom(QStringLiteral("Videos/") + *c.expected)) : std::nullopt;
        EXPECT_EQ(game.video, expected) << c.rom << " with " << c.videos.join(QLatin1Char(',')).toStdString();
    }
    // Relies on the files that the last case left in place, so that case has to stay last. The
    // folder passed as second argument decides, even though Videos/Amiga/Disk1.mp4 exists for the
    // ROM's own folder.
    EXPECT_EQ(
        ROMScanner::resolveVideoPath(rom(QStringLiteral("Amiga/Disk1.adf")), QStringLiteral("Monkey Island")),
        rom(QStringLiteral("Videos/Monkey Island/Disk1.mp4")));
}

TEST_F(ScanFiles, EachMediaFolderIsListedOncePerScan)
{
    touch(QStringLiteral("Videos/Megadrive/Sonic.mp4"));
    touch(QStringLiteral("Covers/NeoGeoCD/Pulstar.png"));
    QHash<QString, int> listings;
    // Lists folders for real and counts the calls per path, so the scan behaves as usual while it
    // is being watched.
    const FolderIndex::Lister counting = [&listings](const QString& path) {
        ++listings[path];
        return FolderIndex::listFolder(path);
    };
    QStringList paths;
    // Thirty games in each of two systems, so a lookup that listed folders per game would be
    // counted many times.
    for (int i = 0; i < 30; ++i) {
        paths.append(rom(QStringLiteral("Megadrive/Game %1.md").arg(i)));
        paths.append(rom(QStringLiteral("NeoGeoCD/Game %1.chd").arg(i)));
    }
    const QList<Game> games = ROMScanner::scanFiles(paths, {}, m_hashing.hashing(), counting).toList();
    EXPECT_EQ(games.size(), 60);
    // Without this check the loop below would pass without testing anything if the scan never used
    // the lister.
    ASSERT_FALSE(listings.isEmpty());
    for (auto it = listings.cbegin(); it != listings.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
}

TEST_F(ScanFiles, WithoutARootNoMediaIsLookedUp)
{
    touch(QStringLiteral("Videos/Megadrive/Sonic.mp4"));
    touch(QStringLiteral("Covers/NeoGeoCD/Pulstar.png"));
    // Only the preference goes; rom() still builds paths from m_root, and the media files stay
    // where a scan with a root would look. The absent fields are therefore due to the missing root
    // alone.
    AppPrefs::remove(AppPrefs::romRootKey);
    EXPECT_FALSE(scanOne(QStringLiteral("Megadrive/Sonic.md")).video.has_value());
    EXPECT_FALSE(scanOne(QStringLiteral("NeoGeoCD/Pulstar.chd")).immagine.has_value());
}

} // namespace
