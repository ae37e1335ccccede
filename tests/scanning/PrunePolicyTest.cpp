/*
 * Checks when a game whose ROM is not found may be dropped from the library.
 * ROMAvailabilityChecker sorts a path into present, missing or unknown, and LibraryPrunePolicy
 * joins those answers with a scan's results to split the library into kept and removed games. A
 * temporary tree and a file system that fails on chosen paths supply the awkward cases, while a
 * fixed mount table keeps the real mounts of the machine out of the results. In these tables doubt
 * keeps a game: a full disk folder that lacks the file is evidence, an unreadable or unmounted one
 * is not.
 */
#include "scanning/DirectoryScanner.h"
#include "scanning/LibraryPrunePolicy.h"
#include "scanning/ROMAvailabilityChecker.h"
#include "scanning/WalkedFiles.h"
#include "support/FaultyFileSystem.h"
#include "support/GameBuilder.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>

namespace {

using A = ROMAvailability;

// Only the USB disk of this table is mounted.
const QByteArray kMountinfo = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "40 22 8:17 / /media/anna/USB rw - vfat /dev/sdb1 rw\n";

// The text has the layout of Linux's mountinfo, where the fifth field is the mount point. A path
// below /media/anna/Backup therefore has no mount of its own here.
MountTable mounts()
{
    return MountTable::fromText(kMountinfo, {});
}

// "R/" stands for the ROM root of the test tree.
QString resolve(const TempTree& tree, const QString& path)
{
    // "R/NES/a.nes" becomes roms/NES/a.nes inside the tree. Other paths pass unchanged, so tables
    // can name mounts and relative paths; "OUT/" is not handled here and must be translated by the
    // caller first.
    return path.startsWith("R/") ? tree.path("roms/" + path.mid(2)) : path;
}

Game game(const QString& rom, const QStringList& variantRoms = {})
{
    Game g = GameBuilder().titolo(rom.section('/', -1)).rom(rom);
    // Variants are assigned just when there are some, so a game without them keeps what the
    // builder gave it.
    if (!variantRoms.isEmpty()) {
        QList<GameVariant> variants;
        for (const QString& v : variantRoms)
            variants.append(GameVariant{QUuid::createUuid(), QStringLiteral("CD"), v, "fbneo", "Neo Geo CD"});
        g.variants = variants;
    }
    return g;
}

// The files every case sees: present ROMs, readable folders, a dangling link, and two
// folders the fake file manager makes unreadable or invisible.
struct Fixture {
    TempTree tree;
    FaultyFileSystem files;

    Fixture()
    {
        // NES needs six present files for the case of exactly 25 %: six kept beside two gone makes
        // 2 of 8. Loose/unlisted.nes exists on disk but is left out of the scan set that names it
        // as removed.
        for (const char* f : {"NES/a.nes", "NES/b.nes", "NES/c.nes", "NES/d.nes", "NES/e.nes", "NES/f.nes",
                              "SNES/a.sfc", "Loose/unlisted.nes"})
            tree.file(QStringLiteral("roms/") + f);
        // A sibling of roms: inside the temporary tree, yet not under the ROM root.
        tree.file("outside/kept.nes");
        // Empty but readable, so a file check alone would call a ROM in it missing. That lets a
        // case show that listing the folder as unreliable protects its games by itself.
        tree.mkdir("roms/PSX");
        tree.mkdir("roms/Locked");
        tree.mkdir("roms/Hidden");
        // The link's name exists while its target does not, which must give unknown rather than
        // missing.
        tree.link("roms/NES/dangling.nes", "/nonexistent/zorvane/x.nes");
        files.failListing(tree.path("roms/Locked"), EACCES);
        // A folder without search permission: its names list, its files cannot be examined.
        files.failInfo(tree.path("roms/Hidden/h.nes"), EACCES);
        // Both folders exist for the checker, but the mount table has just USB. Backup thus looks
        // like the mount point left behind by an unplugged disk, and a file absent from it proves
        // nothing.
        files.addFolder("/media/anna/USB");
        files.addFolder("/media/anna/Backup");
    }
};

} // namespace

TEST(ROMAvailabilityChecker, CheckTable)
{
    const Fixture fx;
    const ROMAvailabilityChecker checker(fx.tree.path("roms"), fx.files, mounts());
    // Missing needs a readable folder that lacks the next name: NES has no "deeper", so the whole
    // path below it is missing. A path that runs through a file, is relative, or has an absent top
    // folder stays unknown.
    const std::vector<std::pair<QString, A>> cases{
        {"R/NES/a.nes", A::present},
        {"R/NES/gone.nes", A::missing},
        {"R/NES/deeper/gone/x.nes", A::missing},
        {"R/Locked/x.nes", A::unknown},
        {"R/Hidden/h.nes", A::unknown},
        {"R/NES/dangling.nes", A::unknown},
        {"R/NES/a.nes/inside.bin", A::unknown},
        {"/media/anna/USB/roms/x.zip", A::missing},
        {"/media/anna/Backup/roms/x.zip", A::unknown},
        {"/Volumes/External/roms/x.zip", A::unknown},
        {"relative/x.nes", A::unknown},
        {"/nonexistent-zorvane-top/x.nes", A::unknown},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(checker.check(resolve(fx.tree, path)), expected) << path.toStdString();
}

TEST(ROMAvailabilityChecker, UnreadableRootMakesEveryMissingROMUnderItUnknown)
{
    const Fixture fx;
    // A fresh fake without the fixture's faults, so the unreadable root is the one failure at
    // work.
    FaultyFileSystem files;
    files.failListing(fx.tree.path("roms"), EIO);
    const ROMAvailabilityChecker checker(fx.tree.path("roms"), files, mounts());
    // NES itself could be listed, yet the doubt about the root extends to everything missing below
    // it. A file that is found stays present, and a path outside the root is judged as usual.
    EXPECT_EQ(checker.check(fx.tree.path("roms/NES/gone.nes")), A::unknown);
    EXPECT_EQ(checker.check(fx.tree.path("roms/NES/a.nes")), A::present);
    EXPECT_EQ(checker.check(fx.tree.path("outside/gone.nes")), A::missing);
}

TEST(ROMAvailabilityChecker, ListsEachFolderOnce)
{
    const Fixture fx;
    const ROMAvailabilityChecker checker(fx.tree.path("roms"), fx.files, mounts());
    // Fifty different names in one folder: remembering answers by path would not be enough, the
    // folder's listing itself must be kept between checks.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(checker.check(fx.tree.path("roms/NES/gone%1.nes").arg(i)), A::missing);
    EXPECT_EQ(fx.files.calls(FaultyFileSystem::Op::list, fx.tree.path("roms/NES")), 1);
    EXPECT_EQ(fx.files.calls(FaultyFileSystem::Op::list, fx.tree.path("roms")), 1);
}

TEST(ROMAvailabilityChecker, RootSpellings)
{
    const TempTree tree;
    tree.mkdir("disk/roms");
    tree.link("link", tree.path("disk/roms"));
    // Computed rather than written out, because the temporary folder may itself be reached through
    // a link.
    const QString real = QDir(tree.path("disk/roms")).canonicalPath();

    // The trailing "/./" must be cleaned away, but the link must not be resolved: root() keeps the
    // spelling given, and rootSpellings() adds the resolved one after it.
    const ROMAvailabilityChecker viaLink(tree.path("link") + "/./", LocalFileSystem::shared(), mounts());
    EXPECT_EQ(viaLink.root(), tree.path("link"));
    EXPECT_EQ(viaLink.rootSpellings(), (QStringList{tree.path("link"), real}));
    // "link2" begins with the text "link" but is another folder, so a plain prefix comparison
    // would wrongly accept it. The root itself counts as under the root.
    const std::vector<std::pair<QString, bool>> cases{
        {tree.path("link/NES/a.nes"), true},
        {real + "/NES/a.nes", true},
        {tree.path("link"), true},
        {tree.path("link2/NES/a.nes"), false},
        {tree.path("disk/other/a.nes"), false},
    };
    for (const auto& [path, under] : cases)
        EXPECT_EQ(viaLink.isUnderRoot(path), under) << path.toStdString();

    // The tilde is expanded and "roms/../roms" folds to "roms".
    const ROMAvailabilityChecker home(QStringLiteral("~/roms/../roms"), LocalFileSystem::shared(), mounts());
    EXPECT_EQ(home.root(), QDir::homePath() + "/roms");

    // An absent root and a null string must both mean no root, with no spellings and nothing under
    // it.
    for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>(QString())}) {
        const ROMAvailabilityChecker noRoot(none, LocalFileSystem::shared(), mounts());
        EXPECT_FALSE(noRoot.root());
        EXPECT_TRUE(noRoot.rootSpellings().isEmpty());
        EXPECT_FALSE(noRoot.isUnderRoot("/anything"));
    }
}

// A walk's listing answers "present" as a look at the time of the walk would have; what it did
// not list is looked at as before. A walk not ended when the checks begin is not waited for, and
// a listing is taken once, so a file removed after the walk is found missing by the next look.
TEST(ROMAvailabilityChecker, WalkListingTable)
{
    struct Case {
        const char* path;
        // The expected answer when the walk's listing was there to be taken; the next field is the
        // answer when it came too late.
        A walkEnded;
        A walkNotEnded;
    };
    // b.nes shows which source answers: the listing still has it, the disk no longer does. l.nes
    // lies in a folder that cannot be listed, but a direct look finds it, so it is present either
    // way.
    const std::vector<Case> cases{
        {"R/NES/a.nes", A::present, A::present},
        {"R/NES/b.nes", A::present, A::missing},   // removed after the walk
        {"R/NES/new.nes", A::present, A::present}, // added after the walk
        {"R/NES/gone.nes", A::missing, A::missing},
        {"R/Locked/l.nes", A::present, A::present}, // in a folder the walk could not list
        {"R/Locked/x.nes", A::unknown, A::unknown},
        {"R/NES/dangling.nes", A::unknown, A::unknown},
        {"OUT/kept.nes", A::present, A::present},
    };
    for (const bool walkEnded : {true, false}) {
        SCOPED_TRACE(walkEnded ? "walk ended" : "walk not ended");
        // Built anew for each pass, because the pass removes and adds files.
        const Fixture fx;
        fx.tree.file("roms/Locked/l.nes");
        const auto path = [&](const QString& p) {
            return p.startsWith("OUT/") ? fx.tree.path("outside/" + p.mid(4)) : resolve(fx.tree, p);
        };
        WalkedFiles walked;
        const auto walk = [&] {
            QList<ROMScanner::FolderEnumeration> walks;
            for (const char* folder : {"roms/NES", "roms/Locked"})
                walks.append(
                    {fx.tree.path(folder), DirectoryScanner::enumerate(fx.tree.path(folder), fx.files)});
            walked.offer(walks);
        };
        if (walkEnded)
            walk();
        // What take() returns here settles the pass. If the walk has not been offered yet it gives
        // nothing, and the offer made afterwards must not reach a later take() either, as checked
        // at the end of the pass.
        std::optional<QSet<QString>> listed = walked.take();
        if (!walkEnded)
            walk();
        EXPECT_EQ(listed.has_value(), walkEnded);
        // The disk changes only after the walk, so that listing and disk disagree from here on.
        ASSERT_TRUE(QFile::remove(fx.tree.path("roms/NES/b.nes")));
        fx.tree.file("roms/NES/new.nes");

        ROMAvailabilityChecker checker(fx.tree.path("roms"), fx.files, mounts());
        // An empty set stands for having no listing, which leaves the checker to look at the disk.
        checker.setListedFiles(std::move(listed).value_or(QSet<QString>()));
        // The walk went through the same fake file system and may have looked at this file, so the
        // count before the checks is subtracted.
        const int looksBefore = fx.files.calls(FaultyFileSystem::Op::info, path("R/NES/a.nes"));
        for (const Case& c : cases)
            EXPECT_EQ(checker.check(path(c.path)), walkEnded ? c.walkEnded : c.walkNotEnded) << c.path;
        // A listed file costs no look at the disk.
        EXPECT_EQ(fx.files.calls(FaultyFileSystem::Op::info, path("R/NES/a.nes")) - looksBefore,
                  walkEnded ? 0 : 1);

        // The next start gets nothing from this walk and looks again.
        EXPECT_FALSE(walked.take());
        // This checker is given no listing, so b.nes, present a moment ago by the listing, is now
        // missing.
        const ROMAvailabilityChecker next(fx.tree.path("roms"), fx.files, mounts());
        EXPECT_EQ(next.check(path("R/NES/b.nes")), A::missing);
    }
}

// Rows are filled by position, so moving or inserting a field shifts the values of each row that
// reaches it.
struct PruneCase {
    const char* name;
    QList<QStringList> games; // each: rom, then variant roms
    // Absent means no scan set at all; an empty list means a scan that found nothing. The policy
    // treats the two differently.
    std::optional<QStringList> scanned;
    ScanRootStatus rootStatus = ScanRootStatus::ok;
    QStringList unreliable;
    QStringList vanished;
    QStringList removed; // roms of the removed games
    // Games kept out of doubt or because removal was refused. A game kept because its ROM was
    // found is not counted.
    qsizetype protectedCount = 0;
    std::optional<QString> reason;
};

TEST(LibraryPrunePolicy, EvaluateTable)
{
    // The dangling link is one of the 5 games but not of the 2 gone ones: 2 / 5 = 40 %. Once
    // removal is refused, the 2 gone games are protected along with the doubtful one, which gives
    // a protectedCount of 3.
    const QString refused2of5 =
        "refused to remove 2 of 5 games (> 25%): likely an unreachable, moved or misread "
        "folder, not a real deletion";
    // The guard needs both a library of more than 4 games and a share above 25 %: 4 of 4 and 2 of
    // 8 pass, 2 of 5 does not. Under the root a good scan outweighs the disk, so unlisted.nes goes
    // although it exists. Outside the root the scan says nothing, and a present file stays. One
    // variant that is scanned or present is enough to keep its game.
    const std::vector<PruneCase> cases{
        {"empty library", {}, QStringList{}, ScanRootStatus::ok, {}, {}, {}, 0, std::nullopt},
        {"failed scan removes nothing",
         {{"R/NES/gone1.nes"}, {"R/NES/a.nes"}, {"R/Locked/x.nes"}},
         QStringList{},
         ScanRootStatus::permissionDenied,
         {},
         {},
         {},
         3,
         QStringLiteral("the ROM folder could not be scanned (permissionDenied); nothing was removed")},
        {"without a scan set a bad root status blocks nothing",
         {{"R/NES/gone1.nes"}, {"R/NES/a.nes"}},
         std::nullopt,
         ScanRootStatus::missing,
         {},
         {},
         {"R/NES/gone1.nes"},
         0,
         std::nullopt},
        {"4 of 4 gone: the guard needs more than 4 games",
         {{"R/NES/g1.nes"}, {"R/NES/g2.nes"}, {"R/NES/g3.nes"}, {"R/NES/g4.nes"}},
         std::nullopt,
         ScanRootStatus::ok,
         {},
         {},
         {"R/NES/g1.nes", "R/NES/g2.nes", "R/NES/g3.nes", "R/NES/g4.nes"},
         0,
         std::nullopt},
        {"2 of 5 gone (40 %) is refused",
         {{"R/NES/a.nes"}, {"R/NES/g1.nes"}, {"R/NES/b.nes"}, {"R/NES/g2.nes"}, {"R/NES/dangling.nes"}},
         std::nullopt,
         ScanRootStatus::ok,
         {},
         {},
         {},
         3,
         refused2of5},
        {"2 of 8 gone (exactly 25 %) is allowed",
         {{"R/NES/a.nes"},
          {"R/NES/b.nes"},
          {"R/NES/c.nes"},
          {"R/NES/d.nes"},
          {"R/NES/e.nes"},
          {"R/NES/f.nes"},
          {"R/NES/g1.nes"},
          {"R/NES/g2.nes"}},
         std::nullopt,
         ScanRootStatus::ok,
         {},
         {},
         {"R/NES/g1.nes", "R/NES/g2.nes"},
         0,
         std::nullopt},
        {"unmounted volume keeps everything",
         {{"/media/anna/Backup/NES/a.nes"}, {"/media/anna/Backup/NES/b.nes"}, {"/run/media/anna/X/c.nes"}},
         QStringList{},
         ScanRootStatus::ok,
         {},
         {},
         {},
         3,
         std::nullopt},
        {"games in unreliable or vanished folders are protected without a file check",
         {{"R/Locked/x.nes"}, {"R/PSX/gone.chd"}, {"R/PSXGone/y.chd"}},
         QStringList{},
         ScanRootStatus::ok,
         {"R/Locked", "R/PSX"},
         {"R/PSXGone"},
         {},
         3,
         std::nullopt},
        {"a variant in the scan set keeps the game",
         {{"R/NES/gone.nes", "R/SNES/a.sfc"}},
         QStringList{"R/SNES/a.sfc"},
         ScanRootStatus::ok,
         {},
         {},
         {},
         0,
         std::nullopt},
        {"a variant still present keeps the game without a scan",
         {{"R/NES/gone.nes", "R/SNES/a.sfc"}},
         std::nullopt,
         ScanRootStatus::ok,
         {},
         {},
         {},
         0,
         std::nullopt},
        {"present under the root but not scanned is removed",
         {{"R/Loose/unlisted.nes"}, {"R/NES/a.nes"}},
         QStringList{"R/NES/a.nes"},
         ScanRootStatus::ok,
         {},
         {},
         {"R/Loose/unlisted.nes"},
         0,
         std::nullopt},
        {"present outside the root is kept after a scan",
         {{"OUT/kept.nes"}},
         QStringList{},
         ScanRootStatus::ok,
         {},
         {},
         {},
         0,
         std::nullopt},
        {"present outside the root is kept without a scan",
         {{"OUT/kept.nes"}},
         std::nullopt,
         ScanRootStatus::ok,
         {},
         {},
         {},
         0,
         std::nullopt},
        {"dangling link is protected",
         {{"R/NES/dangling.nes"}},
         QStringList{},
         ScanRootStatus::ok,
         {},
         {},
         {},
         1,
         std::nullopt},
        {"a file in a folder without search permission is not taken for gone",
         {{"R/Hidden/h.nes"}},
         QStringList{},
         ScanRootStatus::ok,
         {},
         {},
         {},
         1,
         std::nullopt},
    };

    for (const PruneCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Fixture fx;
        auto path = [&](const QString& p) {
            return p.startsWith("OUT/") ? fx.tree.path("outside/" + p.mid(4)) : resolve(fx.tree, p);
        };
        QList<Game> existing;
        for (const QStringList& roms : c.games) {
            // The first path is the game's own ROM; with no others the list stays empty and game()
            // sets no variants.
            QStringList variants;
            for (const QString& v : roms.mid(1))
                variants.append(path(v));
            existing.append(game(path(roms.first()), variants));
        }
        std::optional<QSet<QString>> scanned;
        if (c.scanned) {
            // Makes the set exist before anything is inserted, so that a scan that found nothing
            // does not turn into no scan.
            scanned.emplace();
            for (const QString& p : *c.scanned)
                scanned->insert(path(p));
        }
        ScanReport report;
        report.rootPath = fx.tree.path("roms");
        report.rootStatus = c.rootStatus;
        for (const QString& p : c.unreliable)
            report.unreliablePaths.append(path(p));
        for (const QString& p : c.vanished)
            report.vanishedFolders.append(path(p));
        // Built from the report's own root, so the checker and the policy judge paths against the
        // same folder.
        const ROMAvailabilityChecker checker(report.rootPath, fx.files, mounts());

        const PruneDecision decision = LibraryPrunePolicy::evaluate(existing, scanned, report, checker);

        QStringList removed;
        for (const Game& g : decision.removed)
            removed.append(g.rom);
        // Paths are compared as a list, so the removed games must also come in the order of the
        // case.
        QStringList expectedRemoved;
        for (const QString& p : c.removed)
            expectedRemoved.append(path(p));
        EXPECT_EQ(removed, expectedRemoved);
        EXPECT_EQ(decision.protectedCount, c.protectedCount);
        EXPECT_EQ(decision.blockedReason, c.reason);
        // Kept and removed partition the library, each in library order.
        QList<Game> rebuilt;
        for (const Game& g : existing) {
            if (decision.kept.contains(g) || decision.removed.contains(g))
                rebuilt.append(g);
        }
        // The sum alone could hide one game lost and another listed twice; the rebuilt list
        // catches the lost one.
        EXPECT_EQ(decision.kept.size() + decision.removed.size(), existing.size());
        EXPECT_EQ(rebuilt.size(), existing.size());
        // The library without its removed games must equal the kept list, order included, which
        // the size checks cannot show.
        QList<Game> keptInOrder;
        for (const Game& g : existing) {
            if (!decision.removed.contains(g))
                keptInOrder.append(g);
        }
        EXPECT_EQ(decision.kept, keptInOrder);
    }
}
