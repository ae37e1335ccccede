/*
 * Lays out small trees of real files, folders and links, walks them with the directory scanner,
 * and compares the status, files, failures and stamps with what each tree must give. Errors that
 * are hard to produce on disk are injected through a FaultyFileSystem handed to the walk; without
 * one, the scanner uses its own disk listing. The last tests cover path resolution, on which many
 * expected values above rest, and the texts that a scan report builds from the root's status and
 * the unreadable folders.
 */
#include "scanning/DirectoryScanner.h"
#include "scanning/PathResolver.h"
#include "scanning/ScanReport.h"
#include "support/FaultyFileSystem.h"
#include "support/LogRecorder.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <functional>
#include <sys/stat.h>

namespace {

using S = ScanFolderStatus;
using Op = FaultyFileSystem::Op;

// Takes a copy, so a result can be compared without regard to the order of the walk while the
// original keeps its order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

TEST(DirectoryScanner, ClassifiesBySymbolicErrno)
{
    // Symbols are used because the numbers differ between systems: ENOTCONN is 107 on Linux and 57
    // on macOS. Zero, which is no error at all, still has to map to something and counts as an I/O
    // error.
    const std::vector<std::pair<int, S>> cases{
        {EPERM, S::permissionDenied},
        {EACCES, S::permissionDenied},
        {ENOENT, S::absent},
        {ENOTDIR, S::absent},
        {ENXIO, S::unavailable},
        {ENODEV, S::unavailable},
        {ENOMEDIUM, S::unavailable},
        {ENETDOWN, S::unavailable},
        {ENETUNREACH, S::unavailable},
        {ECONNABORTED, S::unavailable},
        {ECONNRESET, S::unavailable},
        {ENOTCONN, S::unavailable},
        {ETIMEDOUT, S::unavailable},
        {EHOSTDOWN, S::unavailable},
        {EHOSTUNREACH, S::unavailable},
        {ESTALE, S::unavailable},
        {EIO, S::ioError},
        {ELOOP, S::ioError},
        {ENOMEM, S::ioError},
        {EINVAL, S::ioError},
        {0, S::ioError},
    };
    for (const auto& [error, expected] : cases)
        EXPECT_EQ(DirectoryScanner::classify(error), expected) << "errno " << error;
}

// One case: a tree, optional listing failures by relative folder, and what the walk must
// report (files and failures relative to the tree's root).
struct EnumerateCase {
    const char* name;
    // Runs on a fresh tree for each case and before any error is injected, so it creates files
    // even in folders that are later reported as unreadable.
    std::function<void(const TempTree&)> build;
    QString top;
    // Maps a folder to the errno its listing fails with. The paths are relative because the
    // temporary root is not known when the table is written.
    QHash<QString, int> listingErrors;
    // Describes the walk as a whole. An error on the top folder becomes the status itself, while
    // one further down gives partial and leaves the details to the failures.
    S status;
    QStringList files;
    QList<QPair<QString, S>> failures;
};

TEST(DirectoryScanner, EnumerateTable)
{
    // Empty is meant for a top folder without entries: one that holds just an empty subfolder is
    // completed, although neither gives a file. A top folder that cannot be read is also listed
    // among the failures.
    const std::vector<EnumerateCase> cases{
        {"top folder missing", [](const TempTree&) {}, "NES", {}, S::absent, {}, {{"NES", S::absent}}},
        {"top folder is a file",
         [](const TempTree& t) { t.file("NES"); },
         "NES",
         {},
         S::absent,
         {},
         {{"NES", S::absent}}},
        {"top folder unreadable",
         [](const TempTree& t) { t.file("NES/a.nes"); },
         "NES",
         {{"NES", EACCES}},
         S::permissionDenied,
         {},
         {{"NES", S::permissionDenied}}},
        {"network share gone",
         [](const TempTree& t) { t.mkdir("NES"); },
         "NES",
         {{"NES", ENOTCONN}},
         S::unavailable,
         {},
         {{"NES", S::unavailable}}},
        {"share timing out",
         [](const TempTree& t) { t.mkdir("NES"); },
         "NES",
         {{"NES", ETIMEDOUT}},
         S::unavailable,
         {},
         {{"NES", S::unavailable}}},
        {"empty folder", [](const TempTree& t) { t.mkdir("NES"); }, "NES", {}, S::empty, {}, {}},
        {"only an empty subfolder",
         [](const TempTree& t) { t.mkdir("NES/sub"); },
         "NES",
         {},
         S::completed,
         {},
         {}},
        {"one unreadable subfolder among readable ones",
         [](const TempTree& t) {
             // The locked folder's own file exists but must be missing from the result, while its
             // readable siblings are kept. Injecting the error also works for a user whom
             // permission bits would not stop.
             t.file("SNES/a.sfc");
             t.file("SNES/good/b.sfc");
             t.file("SNES/locked/c.sfc");
         },
         "SNES",
         {{"SNES/locked", EACCES}},
         S::partial,
         {"SNES/a.sfc", "SNES/good/b.sfc"},
         {{"SNES/locked", S::permissionDenied}}},
        {"hidden files are files",
         [](const TempTree& t) {
             // Hidden folders are entered as well, so the game inside one is expected next to the
             // hidden file.
             t.file("PSX/.DS_Store");
             t.file("PSX/.hidden/game.cue");
         },
         "PSX",
         {},
         S::completed,
         {"PSX/.DS_Store", "PSX/.hidden/game.cue"},
         {}},
        {"dangling link is neither file nor failure",
         [](const TempTree& t) {
             t.file("GB/a.gb");
             t.link("GB/gone.gb", "/nonexistent/zorvane/gone.gb");
             // A link to itself fails with ELOOP, which the classification above counts as an I/O
             // error. If it were treated as a failure, the walk would be partial instead of
             // completed.
             t.link("GB/self", "self");
         },
         "GB",
         {},
         S::completed,
         {"GB/a.gb"},
         {}},
        {"only regular files are files",
         [](const TempTree& t) {
             // The other entries have a game's suffix but are a pipe and devices. Reading them
             // could block without a writer or, for /dev/zero, go on without end.
             t.file("GBA/a.gba");
             ::mkfifo(QFile::encodeName(t.path("GBA/pipe.gba")).constData(), 0600);
             t.link("GBA/zero.gba", "/dev/zero");
             t.link("GBA/null.gba", "/dev/null");
         },
         "GBA",
         {},
         S::completed,
         {"GBA/a.gba"},
         {}},
        {"link to a file keeps the link's spelling",
         [](const TempTree& t) {
             // The target lies outside the walked folder, so the file can only be found through
             // the link and has to be listed under the link's name.
             t.file("elsewhere/real.md");
             t.link("Megadrive/alias.md", "../elsewhere/real.md");
         },
         "Megadrive",
         {},
         S::completed,
         {"Megadrive/alias.md"},
         {}},
    };

    for (const EnumerateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TempTree tree;
        c.build(tree);
        FaultyFileSystem files;
        // The table's relative folders become absolute here, because the tree's place is known
        // only now.
        for (auto it = c.listingErrors.constBegin(); it != c.listingErrors.constEnd(); ++it)
            files.failListing(tree.path(it.key()), it.value());

        const DirectoryEnumeration result = DirectoryScanner::enumerate(tree.path(c.top), files);

        EXPECT_EQ(result.status, c.status) << caseName(result.status).toStdString();
        QStringList expectedFiles;
        for (const QString& f : c.files)
            expectedFiles.append(tree.path(f));
        EXPECT_EQ(sorted(result.files), sorted(expectedFiles));
        QList<DirectoryFailure> expectedFailures;
        // A failure carries the path as the walk spelled it and also its resolved location. The
        // two can differ when the temporary folder itself is reached through a link.
        for (const auto& [path, status] : c.failures)
            expectedFailures.append({tree.path(path), status, PathResolver::real(tree.path(path))});
        EXPECT_EQ(result.failures, expectedFailures);
    }
}

TEST(DirectoryScanner, LinkCyclesListEveryRealFolderOnce)
{
    const TempTree tree;
    tree.file("Arcade/a.zip");
    tree.file("Arcade/sub/b.zip");
    tree.link("Arcade/sub/up", "..");                     // back to an ancestor
    tree.link("Arcade/ring1", tree.path("Arcade/ring2")); // two links into one folder
    tree.file("Arcade/loop/c.zip");
    tree.link("Arcade/ring2", "loop");
    // This closes the ring: again leads to ring1, ring1 to ring2, and ring2 to loop, the folder
    // that holds again. Three spellings thus end in one real folder.
    tree.link("Arcade/loop/again", "../ring1");

    QHash<QString, int> listed;
    const FaultyFileSystem files([&](Op op, const QString& path, const QString&) -> std::optional<int> {
        // Counting by resolved path adds different spellings of a folder to one entry, so a second
        // visit through a link shows as a count of two. The empty result below injects no error.
        if (op == Op::list)
            ++listed[PathResolver::real(path)];
        return std::nullopt;
    });
    const DirectoryEnumeration result = DirectoryScanner::enumerate(tree.path("Arcade"), files);

    EXPECT_EQ(result.status, S::completed);
    EXPECT_TRUE(result.failures.isEmpty());
    // The keys of the count are resolved paths, so the expected ones need a resolved root too.
    const QString real = PathResolver::real(tree.root());
    EXPECT_EQ(QSet<QString>(listed.keyBegin(), listed.keyEnd()),
              (QSet<QString>{real + "/Arcade", real + "/Arcade/sub", real + "/Arcade/loop"}));
    for (auto it = listed.constBegin(); it != listed.constEnd(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    // c.zip is reached once, through whichever spelling the walk met first.
    ASSERT_EQ(result.files.size(), 3);
    EXPECT_EQ(result.files.filter("c.zip").size(), 1);
}

TEST(DirectoryScanner, LinksToTheRootOrAboveAreNotEnteredAndLoggedOnce)
{
    const TempTree tree;
    tree.file("roms/NES/a.nes");
    tree.file("roms/NES/more/b.nes");
    // Four links lead out of the walk to three places: the disk's root twice, the parent folder
    // roms, and the tree's root. Each place contains the walked folder, so following the link
    // would pull in everything around it.
    tree.link("roms/NES/disk", "/");
    tree.link("roms/NES/more/disk again", "/");
    tree.link("roms/NES/root", "..");
    tree.link("roms/NES/outside", tree.root());
    tree.file("elsewhere/c.nes");
    // This folder is outside the walk too, but does not contain it, so the link is followed and
    // c.nes is listed.
    tree.link("roms/NES/other", tree.path("elsewhere"));

    // Has to exist before the walk starts, since the warnings are read from it afterwards.
    const LogRecorder log;
    const FaultyFileSystem files;
    const DirectoryEnumeration result = DirectoryScanner::enumerate(tree.path("roms/NES"), files);

    EXPECT_EQ(result.status, S::completed);
    EXPECT_EQ(sorted(result.files), sorted({tree.path("roms/NES/a.nes"), tree.path("roms/NES/more/b.nes"),
                                            tree.path("roms/NES/other/c.nes")}));
    QStringList warnings;
    for (const LogRecorder::Entry& entry : log.entries()) {
        if (entry.text.contains("Link not followed"))
            warnings.append(entry.text);
    }
    EXPECT_EQ(warnings.size(), 3) << warnings.join('\n').toStdString(); // "/", the ROM root, the tree
    // The comma ends the target's path, so this matches the disk's root alone and not the other
    // two targets, which also begin with a slash.
    EXPECT_EQ(warnings.filter(" leads to /,").size(), 1);
}

TEST(DirectoryScanner, TopReachedThroughLinkKeepsTheLinkSpelling)
{
    const TempTree tree;
    tree.file("disk/PSX/game.chd");
    tree.link("roms", tree.path("disk"));

    const FaultyFileSystem files;
    const DirectoryEnumeration result = DirectoryScanner::enumerate(tree.path("roms/PSX"), files);

    // One listing is enough because the folder has no subfolders; more would mean that it was also
    // read under its real path.
    EXPECT_EQ(files.calls(Op::list), 1);
    // The file keeps the roms spelling the caller used, although it lies in disk.
    EXPECT_EQ(result.files, QStringList{tree.path("roms/PSX/game.chd")});
}

TEST(DirectoryScanner, EntryThatCannotBeExaminedMakesTheWalkPartial)
{
    // A folder without search permission lists its names but cannot stat them: its games
    // must not look deleted.
    const TempTree tree;
    tree.file("N64/a.z64");
    tree.mkdir("N64/locked");
    FaultyFileSystem files;
    // Here examining the entry fails, not listing it, so the walk cannot tell whether it is a file
    // or a folder. It still has to be reported as a failure.
    files.failInfo(tree.path("N64/locked"), EACCES);

    const DirectoryEnumeration result = DirectoryScanner::enumerate(tree.path("N64"), files);

    EXPECT_EQ(result.status, S::partial);
    EXPECT_EQ(result.files, QStringList{tree.path("N64/a.z64")});
    EXPECT_EQ(result.failures, (QList<DirectoryFailure>{
                                   {tree.path("N64/locked"), S::permissionDenied, tree.path("N64/locked")}}));
}

TEST(DirectoryScanner, TheDiskListingWalksLikeOneThroughListingAndInfo)
{
    // The disk's own listing skips the examination of folders and resolves only linked ones.
    const TempTree tree;
    tree.file("roms/SNES/a.sfc");
    tree.file("roms/SNES/sub/deeper/b.sfc");
    tree.link("roms/SNES/sub/up", "..");
    tree.link("roms/SNES/disk", "/");
    tree.link("roms/SNES/root", "..");
    tree.file("elsewhere/c.sfc");
    tree.link("roms/SNES/other", tree.path("elsewhere"));
    tree.link("roms/SNES/again", tree.path("elsewhere"));
    tree.link("roms/SNES/linked.sfc", tree.path("elsewhere/c.sfc"));
    tree.link("roms/SNES/gone.sfc", tree.path("nowhere"));
    tree.link("elsewhere/back", tree.path("roms/SNES/sub"));

    const LogRecorder log;
    // No failures are set, so this walk reads the same disk but goes through the general listing
    // and examination calls. Its result is the measure for the direct listing.
    const FaultyFileSystem generic;
    const DirectoryEnumeration expected = DirectoryScanner::enumerate(tree.path("roms/SNES"), generic);
    const DirectoryEnumeration result = DirectoryScanner::enumerate(tree.path("roms/SNES"));

    EXPECT_EQ(result.status, expected.status);
    EXPECT_EQ(result.failures, expected.failures);
    // Compared without sorting: both walks have to agree on the order too, and so on which of two
    // links to the same folder is met first.
    EXPECT_EQ(result.files, expected.files);
    EXPECT_EQ(result.stamps, expected.stamps);
    // The four are a.sfc, b.sfc, linked.sfc and c.sfc. The folder elsewhere has two links but is
    // entered once, whereas a link to a file counts as a file of its own; the dangling link adds
    // nothing.
    EXPECT_EQ(result.files.size(), 4);
    ASSERT_EQ(result.stamps.size(), result.files.size());
    // Stamps and files are matched by index, so equal sizes are required before this loop.
    // QFileInfo follows links, so the stamp of linked.sfc must hold its target's size.
    for (qsizetype i = 0; i < result.files.size(); ++i) {
        const QFileInfo file(result.files[i]);
        EXPECT_EQ(result.stamps[i].size, file.size()) << result.files[i].toStdString();
    }
}

TEST(DirectoryScanner, DefaultListingReadsTheRealFolder)
{
    const TempTree tree;
    tree.file("NES/.hidden.nes");
    tree.file("NES/deep/er/a.nes");
    // The slash at the end must not show up doubled in the listed paths.
    const DirectoryEnumeration result = DirectoryScanner::enumerate(tree.path("NES") + "/");
    EXPECT_EQ(result.status, S::completed);
    EXPECT_EQ(sorted(result.files), sorted({tree.path("NES/.hidden.nes"), tree.path("NES/deep/er/a.nes")}));
}

TEST(PathResolver, ResolvesLinksAndDotsOrKeepsTheInput)
{
    const TempTree tree;
    tree.mkdir("real/inner");
    tree.link("alias", tree.path("real"));
    const QString base = PathResolver::real(tree.root());
    // The link is followed before the dots are applied: alias/inner is real/inner, and its parent
    // is real. Shortening the text first would give alias, which still has to be resolved.
    EXPECT_EQ(PathResolver::real(tree.path("alias/inner/..")), base + "/real");
    EXPECT_EQ(PathResolver::real(tree.path("alias")), base + "/real");
    // A path that does not exist comes back as it was given, without even its existing part being
    // resolved; that is why base is not used here.
    EXPECT_EQ(PathResolver::real(tree.path("missing/x")), tree.path("missing/x"));
    EXPECT_EQ(PathResolver::real(QString()), QString());
}

TEST(ScanReport, IssueSummary)
{
    struct Case {
        // A root that is not ok decides the summary alone: the first case has two unreadable
        // folders as well, but their number is left out.
        ScanRootStatus root;
        QStringList unreliable;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {ScanRootStatus::missing, {"/r/a", "/r/b"}, QStringLiteral("root: missing")},
        {ScanRootStatus::permissionDenied, {}, QStringLiteral("root: permissionDenied")},
        {ScanRootStatus::bookmarkUnresolved, {}, QStringLiteral("root: bookmarkUnresolved")},
        {ScanRootStatus::ok, {"/r/a", "/r/b", "/r/c"}, QStringLiteral("3 unreadable folder(s)")},
        {ScanRootStatus::ok, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        ScanReport report;
        report.rootStatus = c.root;
        report.unreadableFolders = c.unreliable;
        // Set in every case and expected in none of the texts: a vanished folder is no issue by
        // itself, so the last case still gives no summary.
        report.vanishedFolders = {"/r/gone"};
        EXPECT_EQ(report.issueSummary(), c.expected);
    }
}

TEST(ScanReport, UnreadableFoldersAreNamedBelowTheRootAndTheRestCounted)
{
    struct Case {
        // Without a root there is nothing to shorten by, and the folders are named by their full
        // paths.
        std::optional<QString> root;
        QStringList unreliable;
        // No value stands for an empty list of folders. Up to five are named; with seven, the
        // first five are followed by the count of the other two.
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {QStringLiteral("/r"), {}, std::nullopt},
        {QStringLiteral("/r"), {"/r/SNES", "/r/PSX/Locked"}, QStringLiteral("SNES, PSX/Locked")},
        // Only a path inside the root is shortened; "/rx" is not inside "/r".
        {QStringLiteral("/r"), {"/rx/SNES", "/other/NES"}, QStringLiteral("/rx/SNES, /other/NES")},
        {std::nullopt, {"/r/SNES"}, QStringLiteral("/r/SNES")},
        // Where the root lies when it is a link.
        {QStringLiteral("/r"), {"/real/r/SNES", "/real/rx"}, QStringLiteral("SNES, /real/rx")},
        {QStringLiteral("/r"),
         {"/r/a", "/r/b", "/r/c", "/r/d", "/r/e", "/r/f", "/r/g"},
         QStringLiteral("a, b, c, d, e … (+2)")},
    };
    for (const Case& c : cases) {
        ScanReport report;
        report.rootPath = c.root;
        // The same second root for all cases. A folder below either root is shortened, so
        // /real/r/SNES becomes SNES, while /real/rx only shares the beginning of the text and
        // stays whole.
        report.rootLocation = QStringLiteral("/real/r");
        report.unreadableFolders = c.unreliable;
        EXPECT_EQ(report.unreadableFolderList(), c.expected) << c.unreliable.join(u' ').toStdString();
    }
}
