/*
 * Runs the media installer on a temporary folder and checks what is left on disk after success,
 * failure, concurrent installs and cleanup. The fixture provides an old and a new cover, a source
 * holding the new one and a destination whose folder is not there at first; a test that needs an
 * old file writes it itself. Faults come from a function given to FaultyFileSystem, which sees the
 * operation and its paths and returns an errno to make it fail or nothing to let it run. Leftovers
 * are found by their leading dot, which staging and backup names share.
 */
#include "support/MediaPrinters.h"
#include "support/MediaSamples.h"

#include "media/MediaInstaller.h"
#include "platform/LocalFileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/FileTree.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <thread>
#include <vector>

using MediaSamples::image;
using Op = FaultyFileSystem::Op;

namespace {

const MediaKinds images{MediaKind::image};

// Looks at the file name alone, so a fault can hit the staging file and spare the destination in
// the same folder.
bool isStaging(const QString& path)
{
    return QFileInfo(path).fileName().startsWith(MediaInstaller::stagingPrefix);
}

// An empty list means that neither a staging file nor a backup was left behind. This relies on
// FileTree::names listing dot files too.
QStringList hiddenNames(const QString& folder)
{
    QStringList hidden;
    for (const QString& name : FileTree::names(folder)) {
        if (name.startsWith(u'.'))
            hidden.append(name);
    }
    return hidden;
}

// Null when the install failed. The pointer leads into the outcome, so keep the outcome in a
// variable to read the result; a temporary will do only for a null check.
const MediaInstallResult* succeeded(const MediaInstallOutcome& outcome)
{
    return std::get_if<MediaInstallResult>(&outcome);
}

class MediaInstallerTest : public ::testing::Test {
  protected:
    MediaInstallOutcome install(FileSystem& fileSystem, const QStringList& staleVariants = {})
    {
        return MediaInstaller::install(source, images, destination, staleVariants, fileSystem);
    }

    // Keep the order of these fields: they are initialised as declared, `source` needs `tree` and
    // `newCover`, and `destination` needs `folder`.
    TempTree tree;
    // The covers differ only in the last argument, so comparing contents tells which of them is in
    // place.
    const QByteArray oldCover = image("png", 32, 32, 7);
    const QByteArray newCover = image("png", 32, 32, 8);
    const QString source = tree.file(QStringLiteral("download/cover.tmp"), newCover);
    const QString folder = tree.path(QStringLiteral("Covers/Megadrive"));
    const QString destination = folder + QStringLiteral("/Sonic.png");
};

} // namespace

TEST_F(MediaInstallerTest, InstallsIntoAMissingFolderWithTheModeOfANewFile)
{
    const MediaInstallOutcome outcome = install(LocalFileSystem::shared());

    const MediaInstallResult* result = succeeded(outcome);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->installedPath, destination);
    EXPECT_TRUE(result->removedVariants.isEmpty());
    EXPECT_TRUE(result->leftVariants.isEmpty());
    EXPECT_EQ(FileTree::read(destination), newCover);
    // The download is copied, not moved: it must still be there, unchanged.
    EXPECT_EQ(FileTree::read(source), newCover);
    EXPECT_EQ(hiddenNames(folder), QStringList());
    // Not the download's private 0600: what any new file in the folder would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &status), 0);
    // With a umask of 022 this expects 0666 & ~022 = 0644. The mask can be read only by setting
    // it, hence the two calls above, the second of which puts it back.
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST_F(MediaInstallerTest, ReplacesAnExistingFileLeavingNoHiddenFile)
{
    FileTree::write(destination, oldCover);
    FaultyFileSystem fileSystem;

    ASSERT_NE(succeeded(install(fileSystem)), nullptr);

    EXPECT_EQ(FileTree::read(destination), newCover);
    EXPECT_EQ(hiddenNames(folder), QStringList());
    // The single hard link is the backup: it holds the old content under a hidden name while the
    // destination stays in place until the new file is renamed over it.
    EXPECT_EQ(fileSystem.calls(Op::link), 1);
}

TEST_F(MediaInstallerTest, WithoutHardLinksTheOldFileIsRenamedAside)
{
    FileTree::write(destination, oldCover);
    // EPERM is how a file system without hard links refuses one. The installer must then go on by
    // renaming the old file aside instead of giving up.
    FaultyFileSystem fileSystem([](Op op, const QString&, const QString&) -> std::optional<int> {
        if (op == Op::link)
            return EPERM;
        return std::nullopt;
    });

    ASSERT_NE(succeeded(install(fileSystem)), nullptr);

    EXPECT_EQ(FileTree::read(destination), newCover);
    EXPECT_EQ(hiddenNames(folder), QStringList());
}

TEST_F(MediaInstallerTest, EveryFailureLeavesTheOldFileAndNoHiddenFile)
{
    using Case = MediaInstallError::Case;
    const QString dest = destination;
    const qint64 size = newCover.size();
    // The cases follow the install step by step: make the folder, copy to staging, check size and
    // format, back up, replace, check the installed file. The last three repeat the end of that
    // path without hard links.
    const struct {
        const char* name;
        // An empty function means no fault, for the case where the download itself is wrong.
        std::function<std::optional<int>(Op, const QString&, const QString&)> fault;
        // Written to the source before the install. The web page has 2006 bytes, of which the
        // message shows the first 80: the 6 of "<html>" and 74 spaces.
        QByteArray download;
        Case kind;
        QString message;
    } cases[] = {
        {"folder cannot be created",
         [](Op op, const QString&, const QString&) -> std::optional<int> {
             // The folder already exists, since the old cover is in it; the fault still strikes
             // because the installer asks for the folder anyway.
             return op == Op::createFolder ? std::optional(EACCES) : std::nullopt;
         },
         newCover, Case::stagingFailed,
         QStringLiteral("cannot create ") + folder + QStringLiteral(": Permission denied")},
        {"copy into the staging file fails",
         [](Op op, const QString&, const QString&) -> std::optional<int> {
             return op == Op::copyNewFile ? std::optional(ENOSPC) : std::nullopt;
         },
         newCover, Case::stagingFailed, QStringLiteral("No space left on device")},
        {"staged size unreadable",
         [](Op op, const QString& path, const QString&) -> std::optional<int> {
             // A failed info shows as -2 bytes in the message, a size no real copy can have.
             return op == Op::info && isStaging(path) ? std::optional(EIO) : std::nullopt;
         },
         newCover, Case::verificationFailed,
         QStringLiteral("staged copy is -2 bytes, expected %1").arg(size)},
        {"download is a web page",
         {},
         QByteArray("<html>") + QByteArray(2000, ' '),
         Case::validationFailed,
         QStringLiteral("unrecognizedFormat(preview: \"<html>") + QString(74, u' ') + QStringLiteral("\")")},
        {"backup link refused",
         [](Op op, const QString&, const QString&) -> std::optional<int> {
             // EACCES does not count as a lack of hard links, as EPERM and EOPNOTSUPP do below, so
             // the install stops here rather than renaming the old file aside.
             return op == Op::link ? std::optional(EACCES) : std::nullopt;
         },
         newCover, Case::replaceFailed, QStringLiteral("Permission denied")},
        {"rename over the destination fails",
         [](Op op, const QString&, const QString&) -> std::optional<int> {
             return op == Op::moveReplacing ? std::optional(EIO) : std::nullopt;
         },
         newCover, Case::replaceFailed, QStringLiteral("Input/output error")},
        {"installed file unreadable",
         [dest](Op op, const QString& path, const QString&) -> std::optional<int> {
             // The new cover is already in place when this read fails, so the old one has to come
             // back from its backup. The read error itself is reported as fileMissing.
             return op == Op::read && path == dest ? std::optional(EIO) : std::nullopt;
         },
         newCover, Case::verificationFailed, QStringLiteral("installed file failed validation: fileMissing")},
        {"no links: old file cannot be renamed aside",
         [dest](Op op, const QString& path, const QString&) -> std::optional<int> {
             if (op == Op::link)
                 return EPERM;
             // Only a move that starts from the destination fails, which is the step that sets the
             // old file aside.
             return op == Op::move && path == dest ? std::optional(EACCES) : std::nullopt;
         },
         newCover, Case::replaceFailed, QStringLiteral("Permission denied")},
        {"no links: staging file cannot be renamed in",
         [](Op op, const QString& path, const QString&) -> std::optional<int> {
             if (op == Op::link)
                 return EOPNOTSUPP;
             // By now the old file is aside and the destination name is free. The fault matches
             // the staging file alone, so the move that brings the old file back can still
             // succeed.
             return op == Op::move && isStaging(path) ? std::optional(EIO) : std::nullopt;
         },
         newCover, Case::replaceFailed, QStringLiteral("Input/output error")},
        {"no links: installed file unreadable",
         [dest](Op op, const QString& path, const QString&) -> std::optional<int> {
             if (op == Op::link)
                 return EPERM;
             return op == Op::read && path == dest ? std::optional(EIO) : std::nullopt;
         },
         newCover, Case::verificationFailed, QStringLiteral("installed file failed validation: fileMissing")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are written afresh because the cases share one tree, and the web page case
        // changes the source.
        FileTree::write(destination, oldCover);
        FileTree::write(source, c.download);
        FaultyFileSystem fileSystem(c.fault);

        const MediaInstallOutcome outcome = install(fileSystem);

        const auto* error = std::get_if<MediaInstallError>(&outcome);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind, c.kind);
        EXPECT_EQ(error->text(), c.message);
        EXPECT_EQ(FileTree::read(destination), oldCover);
        EXPECT_EQ(FileTree::read(source), c.download);
        EXPECT_EQ(hiddenNames(folder), QStringList());
    }
}

TEST_F(MediaInstallerTest, AFailedVerificationWithoutAnOldFileLeavesNoFile)
{
    // A local copy, because a lambda can capture a variable by name but not a field.
    const QString dest = destination;
    FaultyFileSystem fileSystem([dest](Op op, const QString& path, const QString&) -> std::optional<int> {
        return op == Op::read && path == dest ? std::optional(EIO) : std::nullopt;
    });

    const MediaInstallOutcome outcome = install(fileSystem);

    ASSERT_TRUE(std::holds_alternative<MediaInstallError>(outcome));
    EXPECT_EQ(std::get<MediaInstallError>(outcome).kind, MediaInstallError::Case::verificationFailed);
    // All names are checked, not just hidden ones: with no old cover to bring back, the rejected
    // new one must be gone from the destination too.
    EXPECT_EQ(FileTree::names(folder), QStringList());
}

TEST_F(MediaInstallerTest, ConcurrentInstallsToOneDestinationEndWithOneWholeFile)
{
    constexpr int threadCount = 8;
    constexpr int installsPerThread = 50;
    FileTree::write(destination, oldCover);
    QList<QByteArray> contents{oldCover};
    QStringList sources;
    for (int i = 0; i < threadCount; ++i) {
        contents.append(image("png", 32, 32, quint32(100 + i)));
        sources.append(tree.file(QStringLiteral("download/%1.tmp").arg(i), contents.last()));
    }

    // `contents` and `sources` are complete before the first thread starts and must not change
    // while threads run, as no lock guards them.
    std::atomic<bool> done = false;
    std::atomic<int> torn = 0;
    std::atomic<int> reads = 0;
    std::thread reader([&] {
        // The destination is whole at every instant: never missing, never a mix.
        while (!done) {
            // Nine contents are allowed here: the old cover, which stays until the first install
            // lands, and the eight new ones.
            if (!contents.contains(FileTree::read(destination)))
                ++torn;
            ++reads;
        }
    });
    std::atomic<int> installed = 0;
    std::vector<std::thread> writers;
    for (int i = 0; i < threadCount; ++i) {
        writers.emplace_back([&, i] {
            for (int n = 0; n < installsPerThread; ++n) {
                if (succeeded(MediaInstaller::install(sources[i], images, destination, {},
                                                      LocalFileSystem::shared())))
                    ++installed;
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    // Set only after the writers have ended, so that the reader watches through the last install.
    // Without it the join below would never return.
    done = true;
    reader.join();

    // All 8 * 50 = 400 installs must succeed; losing a race to another writer is no reason to
    // fail.
    EXPECT_EQ(installed, threadCount * installsPerThread);
    // Without a single read, a count of no torn files would prove nothing.
    EXPECT_GE(reads, 1);
    EXPECT_EQ(torn, 0);
    // The old cover, first in the list, is left out: after the installs it may no longer be there.
    EXPECT_TRUE(contents.mid(1).contains(FileTree::read(destination)));
    EXPECT_EQ(hiddenNames(folder), QStringList());
}

TEST_F(MediaInstallerTest, FirstInstallIntoAFolderSweepsOldOrphansWithTheInstallersNames)
{
    // One fixed time serves as the installer's clock, so the ages do not depend on how long the
    // test takes.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto aged = [&](const QString& name, qint64 seconds) {
        const QString path = FileSystem::childPath(folder, name);
        FileTree::makeOlder(path, seconds);
        return path;
    };
    // Two hours is beyond the age limit and the ten minutes below are within it. The entries with
    // a wrong name or type get two hours as well, so it is not their age that saves them.
    constexpr qint64 twoHours = 2 * 3600;
    tree.file(QStringLiteral("Covers/Megadrive/.incoming-0123ABCD"), "old");
    tree.file(QStringLiteral("Covers/Megadrive/.previous-89ABCDEF"), "old");
    tree.file(QStringLiteral("Covers/Megadrive/.incoming-0000000A"), "young");
    tree.file(QStringLiteral("Covers/Megadrive/.incoming-0123abcd"), "lower case");
    tree.file(QStringLiteral("Covers/Megadrive/.incoming-0123ABCD.png"), "longer name");
    tree.file(QStringLiteral("Covers/Megadrive/.incoming-"), "no token");
    // The names of this folder and the link below fit the pattern; they stay because only plain
    // files are swept.
    tree.mkdir(QStringLiteral("Covers/Megadrive/.previous-FFFFFFFF"));
    tree.link(QStringLiteral("Covers/Megadrive/.previous-EEEEEEEE"), QStringLiteral("Sonic.png"));
    for (const char* name :
         {".incoming-0123ABCD", ".previous-89ABCDEF", ".incoming-0123abcd", ".incoming-0123ABCD.png",
          ".incoming-", ".previous-FFFFFFFF", ".previous-EEEEEEEE"})
        aged(QString::fromLatin1(name), twoHours);
    aged(QStringLiteral(".incoming-0000000A"), 10 * 60);

    ASSERT_NE(succeeded(MediaInstaller::install(source, images, destination, {}, LocalFileSystem::shared(),
                                                [&] { return now; })),
              nullptr);

    // Of the eight hidden entries two are gone, .incoming-0123ABCD and .previous-89ABCDEF. The
    // comparison depends on order, with capitals before lower case.
    const QStringList kept{QStringLiteral(".incoming-"),
                           QStringLiteral(".incoming-0000000A"),
                           QStringLiteral(".incoming-0123ABCD.png"),
                           QStringLiteral(".incoming-0123abcd"),
                           QStringLiteral(".previous-EEEEEEEE"),
                           QStringLiteral(".previous-FFFFFFFF"),
                           QStringLiteral("Sonic.png")};
    EXPECT_EQ(FileTree::names(folder), kept);

    // Once per folder: a later install, a day on, sweeps nothing.
    ASSERT_NE(succeeded(MediaInstaller::install(source, images, destination, {}, LocalFileSystem::shared(),
                                                [&] { return now.addDays(1); })),
              nullptr);
    // By the later clock .incoming-0000000A is a day and ten minutes old, so a second sweep would
    // have taken it.
    EXPECT_EQ(FileTree::names(folder), kept);
}

TEST_F(MediaInstallerTest, AnUndatedOrphanCountsAsNew)
{
    const QString orphan = tree.file(QStringLiteral("Covers/Megadrive/.incoming-0123ABCD"), "old");
    // Five hours is far beyond the one-hour limit passed below, so only the missing date can save
    // the file. The sweep is called directly, with no install around it.
    FileTree::makeOlder(orphan, 5 * 3600);
    FaultyFileSystem fileSystem;
    fileSystem.undated.insert(orphan);

    MediaInstaller::sweepOrphans(folder, 3600, fileSystem, QDateTime::currentDateTimeUtc());

    EXPECT_TRUE(QFileInfo::exists(orphan));
}

TEST_F(MediaInstallerTest, StaleVariantsGoToTheTrashExceptTheInstalledFileUnderAnyName)
{
    // The user's Trash, inside the test's private data folder.
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files");
    QDir().mkpath(qEnvironmentVariable("XDG_DATA_HOME"));
    FileTree::write(destination, oldCover);
    // Another spelling of the system folder that leads to the same folder, hence the same file.
    tree.link(QStringLiteral("Covers/MegaDrive"), QStringLiteral("Megadrive"));
    // This path differs from the destination but leads to the same file through the linked folder.
    // Comparing paths alone would send the cover just installed to the trash.
    const QString sameFile = tree.path(QStringLiteral("Covers/MegaDrive/Sonic.png"));
    const QString jpeg = tree.file(QStringLiteral("Covers/Megadrive/Sonic.jpg"), "jpeg");
    const QString otherFolder = tree.file(QStringLiteral("Covers/Sega Mega Drive/Sonic.png"), "png");
    const QString folderVariant = tree.mkdir(QStringLiteral("Covers/Megadrive/Sonic.webp"));
    const QString linkVariant =
        tree.link(QStringLiteral("Covers/Megadrive/Sonic.jpeg"), QStringLiteral("/dev/null"));
    const QString missing = tree.path(QStringLiteral("Covers/Megadrive/Sonic.mov"));
    // The trash refuses this file and the next. This one is then deleted outright, while `stuck`
    // cannot be removed either and is reported as left.
    const QString untrashable = tree.file(QStringLiteral("Covers/Genesis/Sonic.png"), "deleted instead");
    const QString stuck = tree.file(QStringLiteral("Covers/SegaGenesis/Sonic.png"), "stays");
    const QString unknowable = tree.file(QStringLiteral("Covers/MD/Sonic.png"), "identity unreadable");
    FaultyFileSystem fileSystem([&](Op op, const QString& path, const QString&) -> std::optional<int> {
        if (op == Op::trash && (path == untrashable || path == stuck))
            return EACCES;
        return std::nullopt;
    });
    fileSystem.unremovable.insert(stuck);
    // Without its info nobody can tell whether this is the installed file under another name, so
    // it must be left alone.
    fileSystem.failInfo(unknowable, EIO);

    const MediaInstallOutcome outcome =
        install(fileSystem, {destination, sameFile, jpeg, otherFolder, folderVariant, linkVariant, missing,
                             untrashable, stuck, unknowable});

    const MediaInstallResult* result = succeeded(outcome);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->removedVariants, QStringList({jpeg, otherFolder, untrashable}));
    // Of the ten paths, three are removed and one is left. The other six appear in neither list:
    // the destination, its second spelling, the folder, the link, the missing file and the one
    // whose identity is unreadable.
    EXPECT_EQ(result->leftVariants, QStringList({stuck}));
    EXPECT_EQ(FileTree::read(destination), newCover);
    EXPECT_EQ(FileTree::read(sameFile), newCover);
    for (const QString& gone : {jpeg, otherFolder, untrashable})
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    // exists() follows a link to its target, so isSymLink() makes the link itself count.
    for (const QString& kept : {folderVariant, linkVariant, stuck, unknowable})
        EXPECT_TRUE(QFileInfo(kept).exists() || QFileInfo(kept).isSymLink()) << kept.toStdString();
    // Shows that the file was moved to the trash rather than deleted, which the check for its
    // absence cannot tell.
    EXPECT_TRUE(FileTree::names(trash).contains(QStringLiteral("Sonic.jpg")));
}

TEST(MediaInstallerNamesTest, HiddenNamesAreExactlyPrefixAndToken)
{
    // The token is exactly eight hex digits in capitals: 0123ABC has seven, 0123ABCDE has nine,
    // and G is not a hex digit.
    const struct {
        const char* name;
        bool hidden;
    } cases[] = {
        {".incoming-0123ABCD", true}, {".previous-89ABCDEF", true},   {".incoming-0123abcd", false},
        {".incoming-0123ABC", false}, {".incoming-0123ABCDE", false}, {".previous-0123ABCG", false},
        {".incoming-", false},        {"incoming-0123ABCD", false},   {".other-0123ABCD", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaInstaller::isInstallerHiddenName(QString::fromLatin1(c.name)), c.hidden) << c.name;
}

TEST(MediaInstallerNamesTest, StaleVariantsFolderByFolderThenExtensionByExtension)
{
    // The slash at the end of the second folder must not be doubled in the paths. The order shows
    // in the result: both extensions for A come before those for B.
    EXPECT_EQ(
        MediaInstaller::staleVariantPaths(QStringLiteral("Sonic"),
                                          {QStringLiteral("/r/Covers/A"), QStringLiteral("/r/Covers/B/")},
                                          {QStringLiteral("jpg"), QStringLiteral("webp")}),
        QStringList({QStringLiteral("/r/Covers/A/Sonic.jpg"), QStringLiteral("/r/Covers/A/Sonic.webp"),
                     QStringLiteral("/r/Covers/B/Sonic.jpg"), QStringLiteral("/r/Covers/B/Sonic.webp")}));
    // With no folder there is nothing to combine, whatever the extensions.
    EXPECT_EQ(MediaInstaller::staleVariantPaths(QStringLiteral("Sonic"), {}, {QStringLiteral("png")}),
              QStringList());
}
