/*
 * Runs LocalFileSystem against real files, links, pipes and devices, and checks both the outcome
 * on disk and the exact FileError of a failure. The fixture gives each of its tests a temporary
 * folder and a file system object; a test builds its starting state with FileTree or raw system
 * calls, makes the call, then reads the disk back. Behaviour that depends on the machine is forced
 * through seams: one flag turns unnamed temporary files off, and a clock function lets time jump.
 * One case needs a process that really dies, so the test program starts itself again in a child
 * role and then examines what that child left behind.
 */
#include "platform/LocalFileSystem.h"
#include "platform/FileDescriptor.h"
#include "platform/TemporaryName.h"
#include "support/ChildRole.h"
#include "support/FileTree.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"
#include "support/RemoveTree.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

// GoogleTest finds this overload through the argument's type, so a failed comparison of errors
// shows the errno and the path instead of raw bytes.
void PrintTo(const FileError& error, std::ostream* out)
{
    *out << error.code << " at " << error.path.toStdString();
}

namespace {

using Links = FileSystem::Links;
using Kind = FileError::Kind;

// GoogleTest builds a new fixture for each test, so the tests share no files and may reuse names
// such as "tree" or "copy".
class LocalFileSystemTest : public ::testing::Test {
  protected:
    // The body of a destructor runs before the members are destroyed, so the tree is removed while
    // `dir` still exists and knows its path.
    ~LocalFileSystemTest() override { removeTree(dir.path()); }

    QString path(const QString& name) const { return dir.filePath(name); }
    // Gives the permission bits with the set-id and sticky bits, without the file type. It uses
    // stat, so a link yields the mode of the file it points at. A failed stat is recorded as a
    // test failure and the zeroed struct makes the result 0.
    static mode_t modeOf(const QString& path)
    {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return info.st_mode & 07777;
    }

    QTemporaryDir dir;
    LocalFileSystem files;
};

// What lies at `to` before a move, and what the move must do.
enum class Target { nothing, file, folder, danglingLink };

// One row of the move table. With `movesFolder` the source is a folder holding a file named
// "inside", otherwise it is a plain file.
struct MoveCase {
    const char* name;
    bool movesFolder;
    Target target;
};

} // namespace

// Runs the same seven cases through both ways of moving, so the fallback has to give the same
// results and the same errors as the main path.
TEST_F(LocalFileSystemTest, MovesNeverReplaceWithOrWithoutRenameat2)
{
    const std::vector<MoveCase> cases{
        {"file to a free name", false, Target::nothing},
        {"file onto a file", false, Target::file},
        {"file onto a folder", false, Target::folder},
        {"file onto a dangling link", false, Target::danglingLink},
        {"folder to a free name", true, Target::nothing},
        {"folder onto a folder", true, Target::folder},
        {"folder onto a file", true, Target::file},
    };
    using Move = std::function<FileResult<>(const QString&, const QString&)>;
    // The first entry needs this fixture's object and so is a lambda; moveByLinking is called
    // without one. Wrapping both in Move lets a single loop drive them.
    const std::vector<std::pair<const char*, Move>> moves{
        {"renameat2", [&](const QString& a, const QString& b) { return files.moveNoReplace(a, b); }},
        {"link fallback", &LocalFileSystem::moveByLinking},
    };
    // Counts on across both ways and is not reset, so what one case leaves behind can't be in the
    // way of another: the first way uses from-0 to from-6, the second from-7 to from-13.
    int round = 0;
    for (const auto& [how, move] : moves) {
        for (const MoveCase& c : cases) {
            SCOPED_TRACE(std::string(how) + ": " + c.name);
            const QString from = path(QStringLiteral("from-%1").arg(round));
            // The increment belongs here, after `from` has been named, so that both names of a
            // round carry the same number.
            const QString to = path(QStringLiteral("to-%1").arg(round++));
            // For a folder, the file inside stands for the whole: it is written before the move
            // and looked for under the new name afterwards. No folder is made beforehand;
            // FileTree::write is relied on to create it.
            const QString movedFile = c.movesFolder ? from + QStringLiteral("/inside") : from;
            FileTree::write(movedFile, "moved");
            switch (c.target) {
            case Target::nothing:
                break;
            case Target::file:
                FileTree::write(to, "kept");
                break;
            case Target::folder:
                FileTree::write(to + QStringLiteral("/kept"), "kept");
                break;
            case Target::danglingLink:
                // The link is made but "nowhere" is not. A check that followed links would take
                // the name for free, yet the move must treat it as taken.
                ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), to));
                break;
            }

            const FileResult<> result = move(from, to);

            if (c.target == Target::nothing) {
                EXPECT_TRUE(result.ok());
                // Without following links, so that even a link left at the old name would count as
                // something left behind.
                EXPECT_FALSE(files.exists(from, Links::noFollow));
                EXPECT_EQ(FileTree::read(c.movesFolder ? to + QStringLiteral("/inside") : to), "moved");
            } else {
                ASSERT_FALSE(result.ok());
                // The error names the destination, since that is the item in the way, and not the
                // source.
                EXPECT_EQ(result.error(), (FileError{EEXIST, to}));
                EXPECT_EQ(FileTree::read(movedFile), "moved");
                // noFollow is needed for the dangling link: following it leads to "nowhere", which
                // doesn't exist, and the check would fail although the link is still there.
                EXPECT_TRUE(files.exists(to, Links::noFollow));
                if (c.target == Target::file) {
                    EXPECT_EQ(FileTree::read(to), "kept");
                }
            }
        }
    }
}

// Takes the one-call write through four situations in turn: an existing file, a link to it, a new
// name, and a folder that doesn't exist. The steps build on each other, as the listing near the
// end expects the files of the first three.
TEST_F(LocalFileSystemTest, AtomicWriteReplacesInPlaceAndLeavesNothingElse)
{
    const QString target = path(QStringLiteral("data/store.json"));
    FileTree::write(target, "old");
    // 0640 is a mode that a new file doesn't get under the common umask of 022, which gives 0644,
    // so a replacement that forgot to carry the mode over would show.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    const QString link = path(QStringLiteral("data/link.json"));
    // The link holds the bare name "store.json", which is resolved from the link's own folder and
    // not from the working directory of the test.
    ASSERT_TRUE(QFile::link(QStringLiteral("store.json"), link));

    ASSERT_TRUE(files.writeAtomically(target, "new").ok());
    EXPECT_EQ(FileTree::read(target), "new");
    EXPECT_EQ(modeOf(target), mode_t(0640)) << "an existing file keeps its permissions";

    // Through a link the file it points at is replaced; the link stays a link.
    ASSERT_TRUE(files.writeAtomically(link, "through the link").ok());
    EXPECT_EQ(FileTree::read(target), "through the link");
    // Had the write renamed its new file over the link itself, the content check above could not
    // tell where the bytes went, but the type here would be a plain file.
    EXPECT_EQ(files.info(link, Links::noFollow)->type, FileSystem::Info::Type::link);

    ASSERT_TRUE(files.writeAtomically(path(QStringLiteral("data/new.json")), "fresh").ok());
    EXPECT_EQ(FileTree::read(path(QStringLiteral("data/new.json"))), "fresh");
    // The list is exact and FileTree::names includes hidden names, so a temporary left by one of
    // the three writes would make it longer.
    EXPECT_EQ(
        FileTree::names(path(QStringLiteral("data"))),
        (QStringList{QStringLiteral("link.json"), QStringLiteral("new.json"), QStringLiteral("store.json")}));

    // The folder is missing, so no temporary can be made there either. The error must still carry
    // the target's path, which the caller knows, and not the name of a temporary.
    const QString inMissingFolder = path(QStringLiteral("absent/store.json"));
    const FileResult<> failed = files.writeAtomically(inMissingFolder, "lost");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), (FileError{ENOENT, inMissingFolder}));
    EXPECT_EQ(failed.error().kind(), Kind::absent);
}

// A write handed its pieces as they come: nothing changes until it is committed, a dropped one
// leaves nothing behind, and a reader of the replaced file keeps reading the old bytes.
TEST_F(LocalFileSystemTest, AWriteInPiecesIsPutInPlaceOnlyWhenCommitted)
{
    const QString target = path(QStringLiteral("data/Library.json"));
    const QByteArray large(3 * 1024 * 1024, 'o'); // large enough to be let go of later
    FileTree::write(target, large);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);

    {
        // Leaving the block destroys the write without a commit, which must discard what was
        // appended and leave the folder listing as it was.
        const std::unique_ptr<FileSystem::AtomicWrite> dropped = files.beginAtomicWrite(target);
        dropped->append("dropped");
    }
    EXPECT_EQ(FileTree::read(target), large);
    EXPECT_EQ(FileTree::names(path(QStringLiteral("data"))), QStringList{QStringLiteral("Library.json")});

    // Opened before the replacement, this descriptor stays tied to the old file even after the
    // name leads to a new one. It must therefore come before the commit below.
    FileDescriptor reader(::open(QFile::encodeName(target).constData(), O_RDONLY));
    ASSERT_GE(reader.get(), 0);
    const std::unique_ptr<FileSystem::AtomicWrite> write = files.beginAtomicWrite(target);
    // Two mebibytes, nothing, one byte and 70000 bytes: 2167153 bytes in all. The mix covers a
    // piece that is large by itself, an empty one that must change nothing, and small ones that
    // follow it.
    const QByteArray pieces[] = {QByteArray(2 * 1024 * 1024, 'a'), "", "b", QByteArray(70000, 'c')};
    for (const QByteArray& piece : pieces)
        write->append(piece);
    // Reads through the name, which must still lead to the old content however much has been
    // appended.
    EXPECT_EQ(FileTree::read(target), large) << "not in place before the commit";
    ASSERT_TRUE(write->commit().ok());
    EXPECT_EQ(FileTree::read(target), pieces[0] + pieces[1] + pieces[2] + pieces[3]);
    EXPECT_EQ(modeOf(target), mode_t(0640)) << "an existing file keeps its permissions";
    EXPECT_EQ(FileTree::names(path(QStringLiteral("data"))), QStringList{QStringLiteral("Library.json")});
    // One byte more than the old content, so that pread returning exactly large.size() also proves
    // the old file ends there. The spare byte is never filled and is chopped off before the
    // comparison.
    QByteArray old(large.size() + 1, Qt::Uninitialized);
    EXPECT_EQ(::pread(reader.get(), old.data(), size_t(old.size()), 0), ssize_t(large.size()));
    old.chop(1);
    EXPECT_EQ(old, large);

    const QString inMissingFolder = path(QStringLiteral("absent/Library.json"));
    // A failed start doesn't give a null pointer: the object can still be used, append does
    // nothing visible, and the error is handed over by commit.
    const std::unique_ptr<FileSystem::AtomicWrite> lost = files.beginAtomicWrite(inMissingFolder);
    // Empty bytes would equal a write that has begun and received nothing, so this asks for false
    // in the one case where a plain comparison of contents could say true.
    EXPECT_FALSE(lost->holds("")) << "a write that could not begin holds nothing";
    lost->append("lost");
    const FileResult<> failed = lost->commit();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), (FileError{ENOENT, inMissingFolder}));
    // The failed write must not have created the missing folder on its way.
    EXPECT_FALSE(files.exists(path(QStringLiteral("absent"))));
}

// What a write in pieces holds is read back from the file it goes to, not from the pieces, which
// may be gone: equal bytes only, past the first megabyte read back too.
TEST_F(LocalFileSystemTest, AWriteInPiecesTellsWhatItHolds)
{
    // 17 bytes past a mebibyte, so the border between the pieces, at 1048593, doesn't fall on the
    // border of the first megabyte, at 1048576.
    const QByteArray first(1024 * 1024 + 17, 'a');
    const QByteArray second(300000, 'b');
    const QByteArray whole = first + second;
    // Works on a copy: writing to bytes[at] detaches it from `whole`, which stays the reference
    // for the other cases.
    const auto altered = [&](qsizetype at) {
        QByteArray bytes = whole;
        bytes[at] = 'x';
        return bytes;
    };
    // Changed bytes and wrong lengths are separate cases: a comparison that stopped at the shorter
    // length would accept "one byte short". The altered byte at first.size() + 5 is offset
    // 1048598, beyond the first 1048576 bytes.
    const struct {
        const char* name;
        QByteArray bytes;
        bool held;
    } cases[] = {
        {"the same bytes", whole, true},
        {"first byte differs", altered(0), false},
        {"a byte of the second megabyte differs", altered(first.size() + 5), false},
        {"last byte differs", altered(whole.size() - 1), false},
        {"one byte short", whole.chopped(1), false},
        {"one byte more", whole + 'b', false},
        {"nothing", QByteArray(), false},
    };
    const std::unique_ptr<FileSystem::AtomicWrite> write =
        files.beginAtomicWrite(path(QStringLiteral("Library.json")));
    {
        // The pieces are let go of once appended.
        QByteArray piece = first;
        write->append(piece);
        piece = second;
        write->append(piece);
        piece.fill('z');
    }
    // Asked seven times in a row and before the commit, so reading back must not disturb the
    // write; the commit below still has to produce the whole content.
    for (const auto& c : cases)
        EXPECT_EQ(write->holds(c.bytes), c.held) << c.name;
    ASSERT_TRUE(write->commit().ok());
    EXPECT_EQ(FileTree::read(path(QStringLiteral("Library.json"))), whole);
}

namespace {

// Name of the environment variable through which the parent test tells its child which file to
// write. Both sides must use the same one.
constexpr char killedWriteTarget[] = "ZORVANE_TEST_KILLED_WRITE_TARGET";

} // namespace

// A write on a disk that refuses unnamed files, killed half-way: its hidden temporary stays.
ZORVANE_CHILD_ROLE(WriteKilledHalfWay)
{
    // The false seam makes this writer use a named temporary. An unnamed file would vanish with
    // the process and leave nothing for the parent to find.
    LocalFileSystem files(LocalFileSystem::Seams{false});
    const std::unique_ptr<FileSystem::AtomicWrite> write =
        files.beginAtomicWrite(qEnvironmentVariable(killedWriteTarget));
    write->append(QByteArray(256 * 1024, 'k'));
    // Gives the write a chance to hand its bytes on before the process dies. There is no commit,
    // so the target must keep its old content.
    write->flush();
    ::raise(SIGKILL);
    // Reached only if the signal did not end the process. The child then exits normally, and the
    // parent's check for a crash exit fails.
    return 1;
}

// A name counts as a temporary only if it is ".zorvane-" followed by exactly sixteen lower-case
// hexadecimal digits and nothing more. This matters because the clean-up deletes by this test: a
// name accepted too freely could be a user's file.
TEST(LocalFileSystemNames, TemporariesAreToldApartFromOtherFiles)
{
    const struct {
        const char* entry;
        bool temporary;
    } cases[] = {
        {".zorvane-0123456789abcdef", true},
        {".zorvane-0000000000000000", true},
        {".zorvane-0123456789ABCDEF", false}, // never written in capitals
        {".zorvane-0123456789abcde", false},
        {".zorvane-0123456789abcdef0", false},
        {".zorvane-0123456789abcdeg", false},
        {".zorvane-0123456789abcdef.old", false},
        {"zorvane-0123456789abcdef", false},
        {".Zorvane-0123456789abcdef", false},
        {".zorvane-", false},
        {".Library.json.0a1b2c3d", false},
        {"Library.json", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TemporaryName::isTemporary(QString::fromUtf8(c.entry)), c.temporary) << c.entry;
    // Closes the circle between making and recognising: a generated name must pass isTemporary, or
    // leftovers would never be cleaned up. isTemporary takes the bare name, so the folder is cut
    // off first.
    const QString made = TemporaryName::in(QStringLiteral("/some/folder"));
    EXPECT_TRUE(made.startsWith(QStringLiteral("/some/folder/")));
    EXPECT_TRUE(TemporaryName::isTemporary(QFileInfo(made).fileName())) << made.toStdString();
}

// A temporary never repeats the target's name, so a target whose name takes the 255 bytes a
// folder allows is written both where the disk takes unnamed files and where it does not, and
// nothing else is left beside it.
TEST_F(LocalFileSystemTest, ANameOfTheLongestLegalLengthIsWrittenInPlace)
{
    // 84 three-byte letters and three bytes of extension: 255 bytes.
    const QString name = QString(84, QChar(0x20AC)) + QStringLiteral(".js");
    // Guards the premise of the test. The limit counts bytes and not characters, and this name has
    // only 87 characters.
    ASSERT_EQ(name.toUtf8().size(), 255);
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        // Each mode has its own folder, so the exact listing at the end can't be upset by files of
        // the other one.
        const QString folder = path(unnamed ? QStringLiteral("unnamed") : QStringLiteral("named"));
        const QString target = folder + u'/' + name;
        FileTree::write(target, "old");
        // The second seam is the writer's clock; here it is simply the real time.
        LocalFileSystem writer(
            LocalFileSystem::Seams{unnamed, [] { return QDateTime::currentDateTimeUtc(); }});
        ASSERT_TRUE(writer.writeAtomically(target, "new").ok());
        // The same limit reached with 255 one-byte letters, and for a target that doesn't exist
        // yet, so both replacing and creating are covered.
        ASSERT_TRUE(writer.writeAtomically(folder + u'/' + QString(255, u'n'), "fresh").ok());
        EXPECT_EQ(FileTree::read(target), "new");
        EXPECT_EQ(FileTree::names(folder), (QStringList{QString(255, u'n'), name}));
    }
}

// Where unnamed files are refused (network shares, many FUSE mounts), a write that was killed
// leaves its hidden temporary; a later write in the same folder removes it once it is stale, and
// nothing else.
TEST_F(LocalFileSystemTest, TemporariesOfKilledWritesGoWithALaterWriteOnceStale)
{
    const QString folder = path(QStringLiteral("share"));
    const QString target = folder + QStringLiteral("/Library.json");
    FileTree::write(target, "old");
    // Near misses of the temporary pattern: hidden but named otherwise, with a suffix, or without
    // the leading dot. All four must outlive the clean-up.
    const QStringList kept{
        QStringLiteral(".Library.json.bak"), QStringLiteral(".zorvane-0123456789abcdef.old"),
        QStringLiteral(".Library.json.0a1b2c3d"), QStringLiteral("zorvane-0123456789abcdef")};
    for (const QString& name : kept)
        FileTree::write(folder + u'/' + name, "the user's");

    constexpr int kills = 3;
    for (int i = 0; i < kills; ++i) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child is this same program; the variable picks the role it plays. The rest of the
        // environment is passed on unchanged.
        environment.insert(QLatin1String(ChildRole::variable), QStringLiteral("WriteKilledHalfWay"));
        environment.insert(QLatin1String(killedWriteTarget), target);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForFinished(60000));
        // Qt reports a process ended by a signal as CrashExit. A child that ran to its return
        // statement would give NormalExit, and its leftover would prove nothing about killed
        // writes.
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    }
    // Counts by the same rule the clean-up uses, so the target and the kept files don't enter into
    // the number.
    const auto leftovers = [&] {
        QStringList names = FileTree::names(folder);
        names.removeIf([](const QString& name) { return !TemporaryName::isTemporary(name); });
        return names.size();
    };
    // One temporary for each killed child: each run must pick a new name, and a later child must
    // not have removed an earlier one's, as it is still fresh.
    ASSERT_EQ(leftovers(), kills);

    QDateTime now = QDateTime::currentDateTimeUtc();
    // This object hides the fixture's `files`. Its clock captures `now` by reference, so changing
    // the variable moves the writer's time and the test needn't wait.
    LocalFileSystem files(LocalFileSystem::Seams{false, [&now] { return now; }});
    ASSERT_TRUE(files.writeAtomically(target, "fresh leftovers may be another writer's").ok());
    // The write's own temporary has become the target by now, so the count is back at three: none
    // removed, none added.
    EXPECT_EQ(leftovers(), kills);

    // A minute beyond the limit, so that the leftovers are clearly stale and the result doesn't
    // hang on a second more or less.
    now = now.addSecs(LocalFileSystem::staleTemporarySeconds + 60);
    ASSERT_TRUE(files.writeAtomically(target, "new").ok());
    EXPECT_EQ(leftovers(), 0);
    EXPECT_EQ(FileTree::read(target), "new");
    QStringList expected = kept;
    expected.append(QStringLiteral("Library.json"));
    // FileTree::names gives its names in order, and the exact comparison needs the expected list
    // in the same order.
    expected.sort();
    EXPECT_EQ(FileTree::names(folder), expected);
}

// Each case compares the whole error, both errno and path, because the path must lead to the item
// that is the obstacle and not just repeat the argument.
TEST_F(LocalFileSystemTest, FailuresNameTheItemAndItsErrno)
{
    FileTree::write(path(QStringLiteral("file")), "x");
    FileTree::write(path(QStringLiteral("tree/a/ok")), "x");
    // Placed two levels down, so the copy has to carry the error of the inner item up unchanged.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("tree/a/pipe"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path(QStringLiteral("zero"))));

    // Pipes and devices are refused with ENOTSUP and not read. Opening a pipe for reading normally
    // waits for a writer, and /dev/zero never ends, so a call that failed to refuse them would
    // hang here instead of failing. Behind a link, the error keeps the link's path. The calls that
    // return a value pass on only their error, so that all share one result type.
    const struct {
        const char* name;
        std::function<FileResult<>()> call;
        FileError expected;
    } cases[] = {
        {"folder below a file", [&] { return files.createFolder(path(QStringLiteral("file/sub/deeper"))); },
         FileError{ENOTDIR, path(QStringLiteral("file"))}},
        {"folder where a file is", [&] { return files.createFolder(path(QStringLiteral("file"))); },
         FileError{ENOTDIR, path(QStringLiteral("file"))}},
        {"copy meets a pipe deep down",
         [&] { return files.copyItem(path(QStringLiteral("tree")), path(QStringLiteral("copy"))); },
         FileError{ENOTSUP, path(QStringLiteral("tree/a/pipe"))}},
        {"read of a folder",
         [&]() -> FileResult<> { return files.readAll(path(QStringLiteral("tree"))).error(); },
         FileError{EISDIR, path(QStringLiteral("tree"))}},
        {"read of a pipe with no writer",
         [&]() -> FileResult<> { return files.readAll(path(QStringLiteral("tree/a/pipe"))).error(); },
         FileError{ENOTSUP, path(QStringLiteral("tree/a/pipe"))}},
        {"read of a device",
         [&]() -> FileResult<> { return files.readAll(QStringLiteral("/dev/null")).error(); },
         FileError{ENOTSUP, QStringLiteral("/dev/null")}},
        {"read through a link to an endless device",
         [&]() -> FileResult<> { return files.readAll(path(QStringLiteral("zero"))).error(); },
         FileError{ENOTSUP, path(QStringLiteral("zero"))}},
        {"ranged read of a pipe with no writer",
         [&]() -> FileResult<> {
             // A ranged read is bounded to 16 bytes, but that is no help with a pipe: the wait
             // would already come at the opening.
             return files.readRange(path(QStringLiteral("tree/a/pipe")), 0, 16).error();
         },
         FileError{ENOTSUP, path(QStringLiteral("tree/a/pipe"))}},
        {"ranged read through a link to an endless device",
         [&]() -> FileResult<> { return files.readRange(path(QStringLiteral("zero")), 0, 16).error(); },
         FileError{ENOTSUP, path(QStringLiteral("zero"))}},
        {"read of nothing",
         [&]() -> FileResult<> { return files.readAll(path(QStringLiteral("none"))).error(); },
         FileError{ENOENT, path(QStringLiteral("none"))}},
        {"file removal on a folder", [&] { return files.removeFile(path(QStringLiteral("tree"))); },
         FileError{EISDIR, path(QStringLiteral("tree"))}},
        {"listing of a file",
         [&]() -> FileResult<> { return files.list(path(QStringLiteral("file"))).error(); },
         FileError{ENOTDIR, path(QStringLiteral("file"))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FileResult<> result = c.call();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.expected);
    }
    // The readable form is the path, a colon and the system's text for the errno.
    EXPECT_EQ(FileError({ENOTSUP, QStringLiteral("/x/pipe")}).describedWithPath(),
              QStringLiteral("/x/pipe: Operation not supported"));
    EXPECT_TRUE(files.exists(path(QStringLiteral("tree")))) << "the failed removal left the folder";
}

// Covers the remaining reads and file operations on one ten-byte source whose digits equal their
// offsets, so an expected range can be read off directly.
TEST_F(LocalFileSystemTest, RangesCopiesLinksAndIdentity)
{
    const QString source = path(QStringLiteral("download"));
    FileTree::write(source, "0123456789");
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0600), 0);

    // "failed" is a value no range of this file can give, so an error can't pass for a short or
    // empty read. Offset 2 with length 3 gives "234"; 8 with 16 is cut at the end to "89"; 20 lies
    // past the end and gives an empty success.
    EXPECT_EQ(files.readRange(source, 2, 3).value_or("failed"), "234");
    EXPECT_EQ(files.readRange(source, 8, 16).value_or("failed"), "89");
    EXPECT_EQ(files.readRange(source, 20, 4).value_or("failed"), "");
    // Filled beforehand to show what is left untouched: from offset 7 only "789" exists, so three
    // bytes are written and the fourth stays 'x'.
    char into[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(files.readRangeInto(source, 7, 4, into).value_or(-1), 3) << "read where it is put";
    EXPECT_EQ(QByteArray(into, 4), "789x");
    EXPECT_EQ(files.info(source, Links::follow)->size, 10);

    // A private download becomes an ordinary file; an existing target is never overwritten.
    const QString copy = path(QStringLiteral("copy"));
    ASSERT_TRUE(files.copyNewFile(source, copy).ok());
    // umask can only be read by setting it, so it is set to 0 for a moment and then put back by
    // the next call.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The source's 0600 is not inherited. With a mask of 022, for example, the copy has 0644.
    EXPECT_EQ(modeOf(copy), mode_t(0666 & ~mask));
    EXPECT_EQ(FileTree::read(copy), "0123456789");
    EXPECT_EQ(files.copyNewFile(source, copy).error().code, EEXIST);

    // A linked backup is the same file, and outlives a rename over the first name.
    const QString backup = path(QStringLiteral("backup"));
    ASSERT_TRUE(files.linkAsBackup(copy, backup).ok());
    // Hard links share one identity, while a copy with equal content has its own, which the next
    // line confirms.
    EXPECT_EQ(files.info(copy, Links::follow)->identity, files.info(backup, Links::follow)->identity);
    EXPECT_NE(files.info(copy, Links::follow)->identity, files.info(source, Links::follow)->identity);
    EXPECT_EQ(files.linkAsBackup(source, backup).error(), (FileError{EEXIST, backup}));
    FileTree::write(path(QStringLiteral("new")), "new");
    // The rename gives the name "copy" to another file. The old file lives on through its second
    // name, so the backup still reads the old digits.
    ASSERT_TRUE(files.moveReplacing(path(QStringLiteral("new")), copy).ok());
    EXPECT_EQ(FileTree::read(copy), "new");
    EXPECT_EQ(FileTree::read(backup), "0123456789");
}

// Calls readToEnd directly with an outdated size. The examined size may only guide the read: the
// result must be what the file holds now, be it more or less.
TEST_F(LocalFileSystemTest, ReadsAFileToItsEndWhenItGrowsOrShrinksAfterItWasExamined)
{
    // Sizes around the buffer the read starts with and the probe past its end.
    const auto content = [](qsizetype size) {
        // The letters repeat every 23 bytes. As 23 shares no factor with powers of two, a block
        // put at the wrong offset or read twice doesn't match by chance.
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char('a' + i % 23);
        return bytes;
    };
    // The large cases begin at 9437184 bytes; "shrank by half" leaves 4718592, so parts planned
    // for the second half find nothing to read.
    const struct {
        const char* name;
        qsizetype examined; // the size when the file was examined
        qsizetype final;    // its size when read
    } cases[] = {
        {"unchanged", 70000, 70000},
        {"empty", 0, 0},
        {"grew by a byte", 70000, 70001},
        {"grew past the probe", 100, 70000},
        {"grew from nothing", 0, 40000},
        {"shrank by a byte", 70000, 69999},
        {"shrank to nothing", 5000, 0},
        // Large files are read in parts side by side.
        {"large, unchanged", 9 << 20, 9 << 20},
        {"large, grew by a byte", 9 << 20, (9 << 20) + 1},
        {"large, shrank by a byte", 9 << 20, (9 << 20) - 1},
        {"large, shrank by half", 9 << 20, 9 << 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("changing"));
        FileTree::write(file, content(c.examined));
        // Opened before the change, and the file is then truncated and refilled in place.
        // Replacing it by a new file would leave this descriptor on the old content and test
        // nothing.
        FileDescriptor in(::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(in.get(), 0);
        // The change lands between the examination and the read.
        ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), 0), 0);
        {
            QFile out(file);
            // Append mode keeps the emptied file and writes at its end. The end of the block
            // closes the file, which pushes out buffered bytes before the read.
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Append));
            out.write(content(c.final));
        }
        const FileResult<QByteArray> read = LocalFileSystem::readToEnd(in.get(), c.examined, file);
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(*read, content(c.final));
    }
    // Files of the kernel's own report a size of 0 and still have content.
    EXPECT_TRUE(files.readAll(QStringLiteral("/proc/self/status")).value_or("").contains("VmRSS"));
}

// Linux file names are bytes, and these hold 0xfe and 0xff, which never occur in UTF-8. They are
// therefore created and checked through raw paths, as a QString could not carry them.
TEST_F(LocalFileSystemTest, NamesThatAreNotValidTextAreSetApartAndStillCopiedAndRemoved)
{
    const QByteArray tree = QFile::encodeName(path(QStringLiteral("tree")));
    ASSERT_EQ(::mkdir(tree.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(QByteArray(tree + "/Disc\xfe").constData(), 0755), 0);
    FileTree::write(QFile::decodeName(tree) + QStringLiteral("/Café.nes"), "ok");
    for (const QByteArray& name :
         {QByteArray(tree + "/\xff.nes"), QByteArray(tree + "/Disc\xfe/inner.cue")}) {
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }

    const FileResult<FileSystem::Listing> listing = files.listing(QFile::decodeName(tree));
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(listing->names, QStringList{QStringLiteral("Café.nes")});
    QList<FileSystem::RawName> undecodable = listing->undecodable;
    // A folder is listed in no particular order, so the raw names are sorted before the exact
    // comparison.
    std::sort(undecodable.begin(), undecodable.end(),
              [](const FileSystem::RawName& a, const FileSystem::RawName& b) { return a.bytes < b.bytes; });
    // The flag beside the bytes is true for the folder and false for the file.
    EXPECT_EQ(undecodable, (QList<FileSystem::RawName>{{"Disc\xfe", true}, {"\xff.nes", false}}));
    EXPECT_EQ(files.list(QFile::decodeName(tree)).value_or({}), QStringList{QStringLiteral("Café.nes")});

    // Whole trees are copied and removed with every name, text or not.
    const QString copy = path(QStringLiteral("copy"));
    ASSERT_TRUE(files.copyItem(QFile::decodeName(tree), copy).ok());
    // Checks inside the folder with the undecodable name too, so the copy must have gone into it
    // and not only created it.
    EXPECT_EQ(::access(QByteArray(QFile::encodeName(copy) + "/Disc\xfe/inner.cue").constData(), F_OK), 0);
    EXPECT_EQ(::access(QByteArray(QFile::encodeName(copy) + "/\xff.nes").constData(), F_OK), 0);
    // A folder can only be removed once it is empty, so success means the undecodable names were
    // found and deleted as well.
    EXPECT_TRUE(files.removeItem(copy).ok());
    EXPECT_TRUE(files.removeItem(QFile::decodeName(tree)).ok());
    EXPECT_FALSE(files.exists(QFile::decodeName(tree), Links::noFollow));
}

// Reads one folder by three routes and holds them to one expected table, so a caller gets the same
// entries whichever route serves it.
TEST_F(LocalFileSystemTest, ContentsAreTheSameWhetherOrNotTheListingGivesTypes)
{
    const QString tree = path(QStringLiteral("tree"));
    FileTree::write(tree + QStringLiteral("/a.sfc"), "four");
    FileTree::write(path(QStringLiteral("outside/b.sfc")), "longer");
    ASSERT_EQ(::mkdir(QFile::encodeName(tree + QStringLiteral("/Sub")).constData(), 0755), 0);
    // A quarter of a second can be held exactly by a double, so the expected stamp 1600000000.25
    // can be compared for equality.
    const timespec times[2] = {{1600000000, 250000000}, {1600000000, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(tree + QStringLiteral("/a.sfc")).constData(), times, 0),
              0);
    // Takes the link's name first and its target second, the reverse of symlink. An ASSERT in here
    // leaves only the lambda, not the test.
    const auto link = [&](const QString& name, const QString& target) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                            QFile::encodeName(tree + u'/' + name).constData()),
                  0);
    };
    link(QStringLiteral("linked.sfc"), path(QStringLiteral("outside/b.sfc")));
    link(QStringLiteral("LinkedFolder"), path(QStringLiteral("outside")));
    link(QStringLiteral("dangling.sfc"), path(QStringLiteral("nowhere")));
    // A link to itself can never be resolved, which gives ELOOP instead of the ENOENT of the
    // dangling one.
    link(QStringLiteral("loop"), QStringLiteral("loop"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree + QStringLiteral("/pipe")).constData(), 0600), 0);
    // Makes an empty file and closes it at once. If open fails it returns -1, which close refuses,
    // so the one check covers both calls.
    ASSERT_EQ(::close(::open(QByteArray(QFile::encodeName(tree) + "/\xff.sfc").constData(),
                             O_CREAT | O_WRONLY | O_CLOEXEC, 0644)),
              0);

    using Type = FileSystem::Info::Type;
    // With a nonzero `error`, the check ends after name and error, and the other fields of the row
    // mean nothing.
    struct Expected {
        QString name;
        Type type;
        bool mayBeLink;
        int error;
        FileSystem::Stamp stamp;
    };
    // Kept in the order the sort below gives, where capitals come before small letters. For
    // linked.sfc, size and time are those of the file behind the link: "longer" has 6 bytes.
    const QList<Expected> expected{
        {QStringLiteral("LinkedFolder"), Type::folder, true, 0, {}},
        {QStringLiteral("Sub"), Type::folder, false, 0, {}},
        {QStringLiteral("a.sfc"), Type::file, false, 0, {4, 1600000000.25}},
        {QStringLiteral("dangling.sfc"), Type::file, true, ENOENT, {}},
        {QStringLiteral("linked.sfc"),
         Type::file,
         true,
         0,
         {6, files.info(path(QStringLiteral("outside/b.sfc")), Links::follow).value().modificationTime}},
        {QStringLiteral("loop"), Type::file, true, ELOOP, {}},
        {QStringLiteral("pipe"), Type::other, false, 0, {}},
    };
    // `knowsLinks` tells whether the route can say that a name is no link. If it can't, each entry
    // must be marked as possibly a link, which costs a resolution but is never wrong.
    const auto check = [&](const FileResult<FileSystem::Contents>& contents, bool knowsLinks) {
        ASSERT_TRUE(contents.ok());
        QList<FileSystem::Entry> entries = contents->entries;
        std::sort(entries.begin(), entries.end(),
                  [](const FileSystem::Entry& a, const FileSystem::Entry& b) { return a.name < b.name; });
        ASSERT_EQ(entries.size(), expected.size());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const FileSystem::Entry& entry = entries[i];
            const Expected& want = expected[i];
            SCOPED_TRACE(want.name.toStdString());
            EXPECT_EQ(entry.name, want.name);
            EXPECT_EQ(entry.error, want.error);
            if (want.error != 0)
                continue;
            EXPECT_EQ(entry.type, want.type);
            // Only a name known to be no link may skip the resolution of its path.
            EXPECT_EQ(entry.mayBeLink, knowsLinks ? want.mayBeLink : true);
            // Stamps are compared for files only; the table leaves them empty for folders and the
            // pipe.
            if (want.type == Type::file) {
                EXPECT_EQ(entry.stamp, want.stamp);
            }
        }
        EXPECT_EQ(contents->undecodable, (QList<FileSystem::RawName>{{"\xff.sfc", false}}));
    };
    {
        SCOPED_TRACE("types from the listing");
        check(files.contents(tree), true);
    }
    {
        SCOPED_TRACE("no types in the listing");
        // The flag makes the reader do without the types in the listing, as on a file system that
        // doesn't supply them, so links must still be told apart by other means.
        check(LocalFileSystem::readContents(tree, true), true);
    }
    {
        SCOPED_TRACE("through listing and info");
        // The qualified name calls the base class's own implementation and not the override that
        // files.contents would reach.
        check(files.FileSystem::contents(tree), false);
    }
    EXPECT_EQ(files.contents(path(QStringLiteral("absent"))).error().code, ENOENT);
    EXPECT_EQ(files.contents(tree + QStringLiteral("/a.sfc")).error().code, ENOTDIR);
}
