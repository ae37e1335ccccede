/*
 * Checks that a rescan which handles only what changed ends with the same library as one that
 * processes every game. The first test puts both through the same change, each from its own copy
 * of the library file and hash cache, and compares the lists field by field; the second checks
 * that a changed ROM leaves the other records as they were. The IncrementalRescanParts tests call
 * the two steps directly on lists made in memory. There split finds which library games can be
 * kept and where they stand in the scan, and assemble joins them with the merged games, either as
 * a splice of the old list or as a whole new one.
 */
#include "library/IncrementalRescan.h"
#include "LibraryManagerFixture.h"
#include "library/GameFields.h"
#include "support/GameBuilder.h"
#include "support/LogRecorder.h"
#include "support/SonicCatalogue.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <numeric>

namespace {

// One library, rescanned after a change to its ROM root: by the rescan that handles only what
// changed, and by the rescan that merges, enriches and normalises every game.
class IncrementalRescanTest : public LibraryManagerFixture {
  public:
    // The files every case starts from. The SNES folder carries a per-folder metadata file.
    static void writeTree(const TempTree& tree)
    {
        // The files are chosen for the cases below: Tetris is there on two systems so that a third
        // can join, mslug.zip waits for its CD twin, and Sonic is the game the new catalogue
        // changes.
        tree.file(QStringLiteral("SNES/Alpha.sfc"), "alpha");
        tree.file(QStringLiteral("SNES/Beta (USA).sfc"), "beta-usa");
        tree.file(QStringLiteral("SNES/Beta (Europe).sfc"), "beta-europe");
        tree.file(QStringLiteral("SNES/gamemetadata.json"), R"({"description": "From the folder"})");
        tree.file(QStringLiteral("PSX/Gamma.cue"), "gamma");
        tree.file(QStringLiteral("NeoGeoAES/mslug.zip"), "mslug");
        tree.file(QStringLiteral("MasterSystem/Sonic.sms"), "sonic");
        tree.file(QStringLiteral("MasterSystem/Tetris.sms"), "tetris-sms");
        tree.file(QStringLiteral("PSX/Tetris.cue"), "tetris-psx");
    }

    // The library files, hash cache and rescan kind of one run, under `folder`.
    void useRun(const QString& folder, ROMHashCache& cache, bool incremental)
    {
        env.libraryPath = folder + QStringLiteral("/Library.json");
        env.backupsDirectory = folder + QStringLiteral("/Backups");
        env.manifestPath = folder + QStringLiteral("/LibraryCache.json");
        env.scanEnvironment.hashing = ScanHashing::cached(cache);
        env.hashing = ScanHashing::cached(cache);
        env.incrementalRescan = incremental;
    }

    void scanAndSettle()
    {
        scan();
        settle();
    }

    // Comparing the JSON covers whatever the library file stores of a game, without naming the
    // fields one by one.
    static QString encoded(const Game& game) { return QString::fromUtf8(LibraryJsonFile::encode({game})); }
};

// The same records in the same order. Games the library had before keep their ids; new games
// and variants get fresh ids on each side, so those are not compared.
void expectSameList(const QList<Game>& incremental, const QList<Game>& full, const QSet<QUuid>& known)
{
    // A failed ASSERT leaves this helper and not the calling test. It keeps the loop from indexing
    // past the end of the shorter list.
    ASSERT_EQ(incremental.size(), full.size());
    for (qsizetype i = 0; i < full.size(); ++i) {
        const Game& a = incremental[i];
        const Game& b = full[i];
        // Goes through the field table, so a field added there is compared without a change to
        // this test.
        for (const GameFields::Field& field : GameFields::all()) {
            EXPECT_FALSE(field.differs(a, b)) << i << " " << b.titolo.toStdString() << ": " << field.name;
        }
        if (known.contains(b.id)) {
            EXPECT_EQ(a.id, b.id) << b.titolo.toStdString();
        }
    }
}

} // namespace

TEST_F(IncrementalRescanTest, GivesTheListTheWholePipelineGives)
{
    using Change = std::function<void(const TempTree& tree, MetadataCatalog& catalog)>;
    using Shown = std::function<QString(const Game&)>;
    struct Case {
        const char* name;
        Change change;
        // The game that shows the change: its title, and what `shown` gives for it (none for
        // "no such game left").
        const char* title;
        Shown shown;
        const char* expected;
        // Left out in most rows, where true applies.
        bool keepsUnchangedGames = true; // false: every game is enriched again
    };
    const Shown variants = [](const Game& g) { return QString::number(g.variants ? g.variants->size() : 0); };
    const Shown genre = [](const Game& g) { return g.genere.value_or(QString()); };
    const Shown system = [](const Game& g) { return g.system; };
    const Shown sha1 = [](const Game& g) { return g.romSHA1.value_or(QString()); };
    // Several games can share a title, so the title alone may not show the change: Tetris is there
    // before the new SNES file, and only its system tells the new one. A changed ROM keeps the
    // title Alpha and is recognised by its hash. For the removed ROM, `shown` is null and the
    // title by itself must no longer be found.
    const Case cases[] = {
        {"a new ROM",
         [](const TempTree& t, MetadataCatalog&) { t.file(QStringLiteral("SNES/Delta.sfc"), "d"); }, "Delta",
         variants, "1"},
        {"a new ROM with the title of another system's game",
         [](const TempTree& t, MetadataCatalog&) {
             t.file(QStringLiteral("SNES/Tetris.sfc"), "tetris-snes");
         },
         "Tetris", system, "SNES"},
        {"the CD twin of a cartridge game",
         [](const TempTree& t, MetadataCatalog&) {
             t.file(QStringLiteral("NeoGeoCD/mslug.chd"), "mslug-cd");
         },
         "Metal Slug", variants, "2"},
        {"a removed ROM",
         [](const TempTree& t, MetadataCatalog&) { QFile::remove(t.path(QStringLiteral("PSX/Gamma.cue"))); },
         "Gamma", nullptr, nullptr},
        {"a changed ROM",
         [](const TempTree& t, MetadataCatalog&) {
             t.file(QStringLiteral("SNES/Alpha.sfc"), "alpha, second dump");
         },
         "Alpha", sha1, "88b0d6e60c43152af2c737472c6885af00d3dab8"},
        {"an edited gamemetadata.json",
         [](const TempTree& t, MetadataCatalog&) {
             t.file(QStringLiteral("SNES/gamemetadata.json"),
                    R"({"description": "From the folder", "genre": "Platform"})");
         },
         "Beta", genre, "Platform"},
        {"a new catalogue and a new ROM",
         [](const TempTree& t, MetadataCatalog& catalog) {
             catalog.updateCatalog(sonicCatalogue(QStringLiteral("Shooter")));
             t.file(QStringLiteral("SNES/Delta.sfc"), "d");
         },
         "Sonic", genre, "Shooter", false},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, since the last one replaces the catalogue's contents and would
        // otherwise affect any case put after it.
        MetadataCatalog caseCatalog{[] { return MetadataCatalog::Contents{}; }, std::chrono::milliseconds(0)};
        env.catalog = &caseCatalog;
        const TempTree tree;
        writeTree(tree);
        AppPrefs::setValue(AppPrefs::romRootKey, tree.root());
        const QTemporaryDir runs;
        const QString incrementalRun = runs.filePath(QStringLiteral("incremental"));
        const QString fullRun = runs.filePath(QStringLiteral("full"));

        // The library before the change, and the state both rescans start from.
        auto cache = std::make_unique<ROMHashCache>(incrementalRun + QStringLiteral("/ROMHashCache.json"));
        useRun(incrementalRun, *cache, true);
        makeManager();
        scanAndSettle();
        // Writes the hashes to disk now, because the file is copied for the full run a few lines
        // further down.
        cache->saveIfNeeded();
        const QList<Game> before = manager->games();
        ASSERT_FALSE(before.isEmpty());
        QSet<QUuid> known;
        for (const Game& g : before)
            known.insert(g.id);
        // QFile::copy does not create missing folders.
        QDir().mkpath(fullRun);
        // The file at manifestPath, LibraryCache.json, is not copied, so the full run starts with
        // just the library and the hashes.
        for (const char* name : {"/Library.json", "/ROMHashCache.json"})
            ASSERT_TRUE(QFile::copy(incrementalRun + QLatin1String(name), fullRun + QLatin1String(name)));

        // Comes after the first scan and after the copy, so both rescans start from the old
        // library and meet the same changed tree.
        c.change(tree, caseCatalog);

        // Made after the first scan, so the message looked for below is about the rescan.
        LogRecorder log;
        scanAndSettle();
        const QList<Game> incremental = manager->games();
        const bool shows = std::any_of(incremental.begin(), incremental.end(), [&](const Game& g) {
            return g.titolo == QLatin1String(c.title) &&
                   (!c.shown || c.shown(g) == QLatin1String(c.expected));
        });
        // Guards against a change that has no effect: two rescans that both missed it would still
        // give equal lists. With a null `expected`, the game must not be found.
        EXPECT_EQ(shows, c.expected != nullptr) << "the change does not show";
        // Equal lists would also result if the incremental rescan quietly did all the work again.
        // The message with a count of 0 must therefore appear in the case that enriches every game
        // again, and in no other.
        EXPECT_EQ(!log.contains(QStringLiteral("♻️ 0 unchanged games kept")), c.keepsUnchangedGames);
        // The first manager goes before the environment is pointed at the other run's files.
        // `incremental` is a list of its own and stays valid.
        manager.reset();

        auto fullCache = std::make_unique<ROMHashCache>(fullRun + QStringLiteral("/ROMHashCache.json"));
        useRun(fullRun, *fullCache, false);
        makeManager();
        scanAndSettle();
        expectSameList(incremental, manager->games(), known);
        // Released while the catalogue, the tree and the caches of this case still exist;
        // env.catalog points at a local of this loop.
        manager.reset();
    }
}

TEST_F(IncrementalRescanTest, AChangedROMChangesOnlyItsOwnRecord)
{
    writeTree(roms);
    configureRoot();
    GameLibraryManager& m = makeManager();
    scan();
    settle();
    // A copy, because the manager's list is compared with it after the second scan.
    const QList<Game> before = m.games();
    const QString alpha = roms.path(QStringLiteral("SNES/Alpha.sfc"));

    roms.file(QStringLiteral("SNES/Alpha.sfc"), "alpha, second dump");
    scan();
    settle();
    const QList<Game>& after = m.games();
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        // The records are compared by position, so each id has to be at its old place first.
        ASSERT_EQ(after[i].id, before[i].id) << "the order changed";
        if (before[i].rom != alpha) {
            EXPECT_EQ(encoded(after[i]), encoded(before[i]));
            continue;
        }
        EXPECT_NE(after[i].romSHA1, before[i].romSHA1);
        // Takes the old record and puts in the new hash alone. If the rescan had touched any other
        // stored field of Alpha, the two encodings would differ.
        Game expected = before[i];
        expected.romSHA1 = after[i].romSHA1;
        EXPECT_EQ(encoded(after[i]), encoded(expected));
    }
    // The saved file has to hold the same records as the list in memory.
    EXPECT_EQ(LibraryJsonFile::encode(onDisk()), LibraryJsonFile::encode(after));
}

TEST(IncrementalRescanParts, ALargeScanIsSplitAndAssembledInItsOrder)
{
    // Large enough for the split and the copy to run in parts.
    constexpr int count = 20000;
    // Makes a record with its flags and counters filled in and one variant that carries the game's
    // own ROM, so the games can pass as already processed.
    const auto settled = [](const QString& title, const QString& rom) {
        Game g = GameBuilder()
                     .titolo(title)
                     .rom(rom)
                     .system(QStringLiteral("SNES"))
                     .core(QStringLiteral("snes9x"))
                     .favorite(false)
                     .completato(false)
                     .openCount(0)
                     .totalPlayTimeSeconds(0);
        g.variants = QList<GameVariant>{GameVariant{QUuid(), QStringLiteral("AES"), g.rom, g.core, g.system}};
        return g;
    };
    // "Game 12345 Plus" sorts after "Game 12345", which stands at index 12345, and before "Game
    // 12346", so its place in the new list is 12346.
    const qsizetype addedAt = 12346;
    const qsizetype staleAt = 777; // its folder's metadata changed: merged again
    const QString staleFolder = QStringLiteral("/roms/SNES/Stale");
    QList<Game> library;
    // The numbers are padded to five digits so that title order equals index order; as plain text,
    // "Game 10" would come before "Game 2".
    for (int i = 0; i < count; ++i)
        library.append(settled(QStringLiteral("Game %1").arg(i, 5, 10, QLatin1Char('0')),
                               QStringLiteral("%1/%2.sfc")
                                   .arg(i == staleAt ? staleFolder : QStringLiteral("/roms/SNES"))
                                   .arg(i)));
    const Game added = settled(QStringLiteral("Game 12345 Plus"), QStringLiteral("/roms/SNES/plus.sfc"));
    ScannedGames scanned;
    // The added game goes in just before library game 12346. The scan then has 20001 entries, and
    // library games from 12346 on stand one place later in it than in the library.
    for (qsizetype i = 0; i < count; ++i) {
        if (i == addedAt)
            scanned.appendMade(added);
        scanned.appendKnown(library[i]);
    }

    // Notes the ROM of each game the folder check is called with, to show how often split asks.
    QStringList asked;
    const IncrementalRescan::Split split = IncrementalRescan::split(
        scanned, library, IncrementalRescan::recordsByRom(library), [](const Game&) { return true; },
        [&](const Game& g) {
            asked.append(g.rom);
            return !g.rom.startsWith(staleFolder);
        });
    // The 20001 games lie in two folders, so two questions are enough: game 0 answers for
    // /roms/SNES and game 777 for the stale folder.
    EXPECT_EQ(asked, (QStringList{library[0].rom, library[staleAt].rom}))
        << "each folder once, with its first game in scan order";
    EXPECT_EQ(split.keptCount, count - 1);
    for (qsizetype i = 0; i < count; ++i) {
        // Library game 12345 is at scan place 12345, but 12346 is at 12347, behind the added game.
        // The stale game has the place -1, since it is not kept, and its entry in keptScanned is
        // false.
        const qsizetype place = i < addedAt ? i : i + 1;
        ASSERT_EQ(split.placeOfLibrary[i], i == staleAt ? -1 : place) << i;
        ASSERT_EQ(split.keptScanned[std::size_t(place)], i != staleAt) << i;
    }

    // The kept games stand as in the library: the list comes as an edit of it, which names only
    // the added game.
    const IncrementalRescan::Assembled assembled =
        IncrementalRescan::assemble(library, split, {library[staleAt], added}, {staleAt, addedAt});
    ASSERT_TRUE(assembled.splice);
    // `dropped` counts positions in the old library and `at` positions in the finished list. The
    // stale game is taken out at 777 and put back at 777, as nothing is inserted before it.
    EXPECT_EQ(assembled.splice->dropped, QList<qsizetype>{staleAt});
    EXPECT_EQ(assembled.splice->at, (QList<qsizetype>{staleAt, addedAt}));
    // The stale game was merged again but came out equal, so it is replaced in the list without
    // being named as changed.
    EXPECT_EQ(assembled.change.added, QList<QUuid>{added.id});
    EXPECT_TRUE(assembled.change.removed.isEmpty() && assembled.change.changed.isEmpty());
    EXPECT_FALSE(assembled.change.reordered);
    const QList<Game> made = assembled.splice->appliedTo(library);
    QList<Game> expected = library;
    expected.insert(addedAt, added);
    ASSERT_EQ(made.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(made[i].id, expected[i].id) << i;
        ASSERT_EQ(made[i].rom, expected[i].rom) << i;
    }

    // Touched games another list shares are copied, not moved: that list stays whole.
    const QList<Game> touched{library[staleAt], added};
    const IncrementalRescan::Assembled fromShared =
        IncrementalRescan::assemble(library, split, touched, {staleAt, addedAt});
    EXPECT_EQ(touched[0].rom, library[staleAt].rom);
    EXPECT_EQ(touched[1].titolo, added.titolo);
    ASSERT_TRUE(fromShared.splice);
    const QList<Game> madeFromShared = fromShared.splice->appliedTo(library);
    ASSERT_EQ(madeFromShared.size(), made.size());
    for (qsizetype i = 0; i < made.size(); ++i)
        ASSERT_EQ(madeFromShared[i].rom, made[i].rom) << i;

    // A library out of title order is made whole, in order.
    QList<Game> shuffled = library;
    // Swapping the first two games is enough: the kept games no longer stand in title order, so
    // the new list cannot be had by just dropping and inserting.
    shuffled.swapItemsAt(0, 1);
    const IncrementalRescan::Split shuffledSplit = IncrementalRescan::split(
        scanned, shuffled, IncrementalRescan::recordsByRom(shuffled), [](const Game&) { return true; },
        [&](const Game& g) { return !g.rom.startsWith(staleFolder); });
    const IncrementalRescan::Assembled whole =
        IncrementalRescan::assemble(shuffled, shuffledSplit, {library[staleAt], added}, {staleAt, addedAt});
    EXPECT_FALSE(whole.splice);
    ASSERT_EQ(whole.games.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_EQ(whole.games[i].id, expected[i].id) << i;
    // For a list made whole, `rebuilt` gives the positions in the new list of the games that were
    // not kept.
    EXPECT_EQ(whole.rebuilt, (QList<qsizetype>{staleAt, addedAt}));
}

TEST(IncrementalRescanParts, WithNothingKeptTheMergedGamesAreTheListInOrder)
{
    const auto game = [](const char* title, const char* rom, const char* system) {
        return Game(GameBuilder()
                        .titolo(QString::fromUtf8(title))
                        .rom(QString::fromUtf8(rom))
                        .system(QString::fromUtf8(system))
                        .core(QStringLiteral("core")));
    };
    const Game aes = game("Tetris", "/roms/NeoGeoAES/tetris.zip", "Neo Geo");
    const Game cd = game("Tetris", "/roms/NeoGeoCD/tetris.chd", "Neo Geo CD");
    const Game sms = game("Tetris", "/roms/MasterSystem/tetris.sms", "Master System");
    const Game alpha = game("Alpha", "/roms/SNES/alpha.sfc", "SNES");
    const Game zeta = game("zeta", "/roms/SNES/zeta.sfc", "SNES");
    struct Case {
        const char* name;
        QList<Game> touched;
        // Scan places, parallel to `touched`. They need not be consecutive, as only their order
        // matters for games with equal titles.
        QList<qsizetype> places;
        QStringList roms; // of the games, in order
    };
    // In the third case Alpha comes first by title, then the equal Tetris titles go by scan place.
    // The cartridge game at 2 and its CD twin at 5 become one game that stands at 2, behind the
    // Master System game at 1. That game has the same title but stays separate.
    const Case cases[] = {
        {"titles in order, not in list order", {zeta, sms, alpha}, {0, 1, 2}, {alpha.rom, sms.rom, zeta.rom}},
        {"twins merged at their first member's place", {aes, sms, cd}, {0, 4, 9}, {aes.rom, sms.rom}},
        {"a merged game after an equal title met first",
         {sms, aes, alpha, cd},
         {1, 2, 3, 5},
         {alpha.rom, sms.rom, aes.rom}},
        {"nothing", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool shared : {false, true}) {
            SCOPED_TRACE(shared ? "shared list" : "own list");
            // This copy shares its data with c.touched until detach() gives it its own. Assemble
            // may take the strings out of an unshared list but must leave a shared one whole, so
            // both ways are tried.
            QList<Game> touched = c.touched;
            if (!shared)
                touched.detach();
            const IncrementalRescan::Assembled assembled =
                IncrementalRescan::assemble({}, IncrementalRescan::Split{}, std::move(touched), c.places);
            QStringList roms;
            for (const Game& g : assembled.games) {
                roms.append(g.rom);
                const QList<GameVariant> variants = g.variants.value_or(QList<GameVariant>{});
                EXPECT_TRUE(std::any_of(variants.begin(), variants.end(),
                                        [&](const GameVariant& v) { return v.rom == g.rom; }))
                    << "its own ROM among its variants: " << g.rom.toStdString();
            }
            EXPECT_EQ(roms, c.roms);
            // An empty Split means that no game was kept, so each position of the result has to be
            // listed as rebuilt: {0, 1} for two games.
            QList<qsizetype> all(assembled.games.size());
            std::iota(all.begin(), all.end(), qsizetype{0});
            EXPECT_EQ(assembled.rebuilt, all);
            // Looks at the case's own list after the call. An empty ROM path would mean that a
            // game was moved out of data this list still shared.
            for (const Game& g : c.touched)
                EXPECT_FALSE(g.rom.isEmpty()) << "the shared list stays whole";
        }
    }
    // The twins are one game with both ROMs.
    const IncrementalRescan::Assembled twins =
        IncrementalRescan::assemble({}, IncrementalRescan::Split{}, {aes, cd}, {0, 1});
    // Stops the test before games[0] is read if the list is empty.
    ASSERT_EQ(twins.games.size(), 1);
    EXPECT_EQ(twins.games[0].variants->size(), 2);
}
