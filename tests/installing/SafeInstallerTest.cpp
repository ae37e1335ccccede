/*
 * Tests SafeInstaller on real temporary folders. stage() copies the source to a hidden sibling of
 * the destination; commit() sets the old item aside, moves the copy in, runs the verification and
 * puts the old item back if a step fails. FaultyFileSystem consults a hook before an operation: an
 * errno makes that operation fail, nothing lets it through. Further tests cover the hidden names,
 * links and file modes, and sweepOrphans(), which restores or removes what an interrupted install
 * left. The last one kills a child process between the two moves of a commit and shows that the
 * next stage() repairs the result.
 */
#include "installing/SafeInstaller.h"
#include "support/ChildRole.h"
#include "support/FaultyFileSystem.h"
#include "support/FileTree.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <unistd.h>

using Op = FaultyFileSystem::Op;

namespace {

// The expected messages end in "Input/output error", the system's text for EIO, so another errno
// here would need other texts in the tables.
const int injected = EIO;

class SafeInstallerTest : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // A bundle-like folder holding a "version" file.
    QString makeItem(const QString& name, const QByteArray& version)
    {
        FileTree::write(path(name + QStringLiteral("/version")), version);
        return path(name);
    }

    // GoogleTest builds a new fixture object for each test, so each one starts with an empty
    // folder that is deleted with the object.
    QTemporaryDir dir;
};

// Where a row makes the install fail.
enum class Failing { nothing, createParent, copy, setAside, moveIn, moveInAndBack, verify, verifyAndBack };

// One install attempt and the state it must leave on disk.
struct RollbackCase {
    const char* name;
    bool hadPrevious;
    Failing failing;
    const char* message; // with %T for the token, %P for the parent, %S for the source; empty for success
    // Also true when there was no old item to lose. It is false only in the rows where the old
    // item is stranded under its hidden name.
    bool previousIntact;
    const char* installed; // version at the destination afterwards; empty = nothing there
    bool previousCopyRemains;
};

} // namespace

TEST_F(SafeInstallerTest, RollbackTable)
{
    // The rows follow an install from its first step to its last, and the later failures come with
    // and without an old item. The wording "previous version restored" is expected even when there
    // was none. Only the two rows in which the way back fails too lose the destination, and these
    // name the hidden copy in the message so that it can be found.
    const std::vector<RollbackCase> cases{
        {"success replaces the old item", true, Failing::nothing, "", true, "new", false},
        {"success without an old item", false, Failing::nothing, "", true, "new", false},
        {"parent cannot be created", true, Failing::createParent, "Cannot create %P: Input/output error",
         true, "old", false},
        {"copy fails", true, Failing::copy,
         "Could not copy the download next to RetroArch.app: %S: Input/output error", true, "old", false},
        {"old item cannot be set aside", true, Failing::setAside,
         "Could not set the current RetroArch.app aside: Input/output error", true, "old", false},
        {"move in fails, old item restored", true, Failing::moveIn,
         "Could not put the new RetroArch.app in place (previous version restored): Input/output error", true,
         "old", false},
        {"move in fails without an old item", false, Failing::moveIn,
         "Could not put the new RetroArch.app in place (previous version restored): Input/output error", true,
         "", false},
        {"move in fails and old item cannot go back", true, Failing::moveInAndBack,
         "Could not put the new RetroArch.app in place AND the previous version could not be restored (it is "
         "kept "
         "as .RetroArch.previous-%T.app): Input/output error",
         false, "", true},
        {"verification fails, old item restored", true, Failing::verify,
         "The installed RetroArch.app failed verification (previous version restored): not a bundle", true,
         "old", false},
        {"verification fails without an old item", false, Failing::verify,
         "The installed RetroArch.app failed verification (previous version restored): not a bundle", true,
         "", false},
        {"verification fails and old item cannot go back", true, Failing::verifyAndBack,
         "The installed RetroArch.app failed verification AND the previous version could not be restored (it "
         "is "
         "kept as .RetroArch.previous-%T.app): not a bundle",
         false, "", true},
    };

    for (const RollbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A parent of its own for each row, apart from the downloads in the fixture's folder, so
        // that the listing at the end shows only what this install left.
        QTemporaryDir root;
        const QString parent = root.filePath(QStringLiteral("Applications"));
        const QString destination = parent + QStringLiteral("/RetroArch.app");
        if (c.hadPrevious)
            FileTree::write(destination + QStringLiteral("/version"), "old");
        // Rows with the same failure share a source folder: both moveIn rows use download-4. This
        // works because makeItem() writes "new" into it again each time.
        const QString source = makeItem(QStringLiteral("download-%1").arg(int(c.failing)), "new");

        // The three moves of a commit are told apart by these name parts: towards .previous- is
        // setting aside, from .staging- is moving in, and from .previous- is putting back.
        const auto isPrevious = [](const QString& p) { return p.contains(QStringLiteral(".previous-")); };
        const auto isStaging = [](const QString& p) { return p.contains(QStringLiteral(".staging-")); };
        // The "AndBack" rows need two things to go wrong. For moveInAndBack the hook refuses both
        // the move in and the move back; for verifyAndBack it refuses only the move back, as the
        // first failure comes from the verification.
        FaultyFileSystem files([&](Op op, const QString& from, const QString& to) -> std::optional<int> {
            const bool fails =
                (c.failing == Failing::createParent && op == Op::createFolder) ||
                (c.failing == Failing::copy && op == Op::copy) ||
                (c.failing == Failing::setAside && op == Op::move && isPrevious(to)) ||
                ((c.failing == Failing::moveIn || c.failing == Failing::moveInAndBack) && op == Op::move &&
                 isStaging(from)) ||
                ((c.failing == Failing::moveInAndBack || c.failing == Failing::verifyAndBack) &&
                 op == Op::move && isPrevious(from));
            return fails ? std::optional(injected) : std::nullopt;
        });
        QString verified;
        // Runs with the new item already in place, which is why it can read "new" at the path it
        // is given. Its exception text, "not a bundle", has to turn up at the end of the install
        // error.
        const SafeInstaller::Verification verify = [&](const QString& installed) {
            verified = installed;
            EXPECT_EQ(FileTree::read(installed + QStringLiteral("/version")), "new");
            if (c.failing == Failing::verify || c.failing == Failing::verifyAndBack)
                throw std::runtime_error("not a bundle");
        };

        // Declared outside the try block because the catch and the checks after it need it. It
        // stays empty if stage() itself throws; the messages with %T belong to failures in
        // commit(), when the token is known.
        QString token;
        try {
            const StagedInstall staged = SafeInstaller::stage(source, destination, files);
            token = staged.token;
            SafeInstaller::commit(staged, verify, files);
            // Reached only when nothing was thrown, so a row that expects a message fails here if
            // its error did not come.
            EXPECT_EQ(QString::fromUtf8(c.message), QString());
            EXPECT_EQ(verified, destination);
        } catch (const SafeInstallError& error) {
            QString expected = QString::fromUtf8(c.message);
            expected.replace(QStringLiteral("%T"), token)
                .replace(QStringLiteral("%P"), parent)
                .replace(QStringLiteral("%S"), source);
            // The same text has to be available as a QString and through what(), for callers that
            // only know std::exception.
            EXPECT_EQ(error.message(), expected);
            EXPECT_EQ(QString::fromUtf8(error.what()), expected);
            EXPECT_EQ(error.previousInstallIntact(), c.previousIntact);
        }

        // The listing is compared as a whole, so a forgotten staging copy fails the row as well.
        // After verifyAndBack, for example, the hidden previous copy must be the only entry.
        QStringList expectedNames;
        if (*c.installed)
            expectedNames << QStringLiteral("RetroArch.app");
        if (c.previousCopyRemains)
            expectedNames << QStringLiteral(".RetroArch.previous-%1.app").arg(token);
        expectedNames.sort();
        EXPECT_EQ(FileTree::names(parent), expectedNames);
        if (*c.installed) {
            EXPECT_EQ(FileTree::read(destination + QStringLiteral("/version")), QByteArray(c.installed));
        }
        // The kept copy must still hold the old version, since by then it is the only one left.
        if (c.previousCopyRemains) {
            EXPECT_EQ(
                FileTree::read(parent + QStringLiteral("/.RetroArch.previous-%1.app/version").arg(token)),
                "old");
        }
    }
}

TEST_F(SafeInstallerTest, HiddenNamesKeepTheExtensionAndTokensDiffer)
{
    struct Case {
        QString destination;
        QString pattern;
    };
    // The marker goes in front of the last extension, so a hidden RetroArch.app still ends in
    // .app. With two extensions only the last one moves: shaders.tar.gz becomes
    // .shaders.tar.staging-, eight uppercase hex digits, then .gz. Without a dot nothing follows
    // the token.
    const std::vector<Case> cases{
        {QStringLiteral("RetroArch.app"), QStringLiteral("^\\.RetroArch\\.staging-[0-9A-F]{8}\\.app$")},
        {QStringLiteral("crt"), QStringLiteral("^\\.crt\\.staging-[0-9A-F]{8}$")},
        {QStringLiteral("snes9x_libretro.so"),
         QStringLiteral("^\\.snes9x_libretro\\.staging-[0-9A-F]{8}\\.so$")},
        {QStringLiteral("shaders.tar.gz"), QStringLiteral("^\\.shaders\\.tar\\.staging-[0-9A-F]{8}\\.gz$")},
    };
    const QString source = makeItem(QStringLiteral("source"), "new");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination.toStdString());
        const QString destination = path(QStringLiteral("out/") + c.destination);
        const StagedInstall first = SafeInstaller::stage(source, destination);
        // A second stage for the same destination while the first copy still exists: it has to
        // choose another name and leave the first alone, as both are read in the loop below.
        const StagedInstall second = SafeInstaller::stage(source, destination);
        EXPECT_NE(first.token, second.token);
        for (const StagedInstall& staged : {first, second}) {
            const QString name = staged.staging.section(u'/', -1);
            EXPECT_TRUE(QRegularExpression(c.pattern).match(name).hasMatch()) << name.toStdString();
            EXPECT_TRUE(name.contains(staged.token));
            EXPECT_EQ(FileTree::read(staged.staging + QStringLiteral("/version")), "new");
            // A staged copy that will not be committed has to be given up this way; otherwise it
            // stays beside the destination until a sweep finds it old enough.
            SafeInstaller::discard(staged);
            EXPECT_FALSE(QFile::exists(staged.staging));
        }
    }
}

TEST_F(SafeInstallerTest, FolderCopiesKeepLinksAsLinksAndFileModes)
{
    // Lies outside the item to be installed. A copy that followed links would pull this text into
    // the destination.
    const QString outside = path(QStringLiteral("secret.txt"));
    FileTree::write(outside, "do not copy");
    const QString source = makeItem(QStringLiteral("RetroArch"), "new");
    // The literal is split because E is a hex digit: written in one piece, the escape would run on
    // and read as \x7fE.
    FileTree::write(source + QStringLiteral("/usr/bin/retroarch"), "\x7f"
                                                                   "ELF");
    QFile::setPermissions(source + QStringLiteral("/usr/bin/retroarch"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Three kinds of link: a relative one within the item, an absolute one to a file outside it,
    // and one whose target does not exist.
    QFile::link(QStringLiteral("usr/bin/retroarch"), source + QStringLiteral("/AppRun"));
    QFile::link(outside, source + QStringLiteral("/escape"));
    QFile::link(path(QStringLiteral("nowhere")), source + QStringLiteral("/dangling"));

    const QString destination = path(QStringLiteral("installed/RetroArch"));
    SafeInstaller::commit(SafeInstaller::stage(source, destination));

    // symLinkTarget() gives an absolute path, so a relative link resolves against the folder it
    // now lies in. Had the copy turned it into an absolute link, this would still name the source
    // folder.
    EXPECT_EQ(QFile::symLinkTarget(destination + QStringLiteral("/AppRun")),
              destination + QStringLiteral("/usr/bin/retroarch"));
    EXPECT_EQ(QFile::symLinkTarget(destination + QStringLiteral("/escape")), outside);
    // Asks for the link itself, because an existence check follows the link and would say no for a
    // missing target.
    EXPECT_TRUE(QFileInfo(destination + QStringLiteral("/dangling")).isSymLink());
    EXPECT_TRUE(QFileInfo(destination + QStringLiteral("/usr/bin/retroarch")).isExecutable());
    EXPECT_EQ(FileTree::read(destination + QStringLiteral("/version")), "new");
}

TEST_F(SafeInstallerTest, SweepResolvesOnlyThisDestinationsLeftovers)
{
    // These lie 100 on either side of the limit of 3600 passed to the sweep, so the time the test
    // itself takes does not push the young ones over it.
    const qint64 old = 3700;
    const qint64 young = 3500;
    struct Leftover {
        QString name;
        qint64 age;
    };
    struct Case {
        const char* name;
        QString destination;
        bool destinationExists;
        std::vector<Leftover> before;
        QStringList after;
        // A "?" stands for either of two previous copies; the check at the end of the loop treats
        // it apart.
        QByteArray destinationContent; // what the destination holds afterwards; empty = absent
    };
    // Restoring goes before the age rule: with the destination missing, even a copy aged 99999 is
    // moved back and not deleted. Once a destination exists, previous and staging copies alike are
    // removed only past the limit. The last rows fix what counts as a leftover: the name must
    // match as a whole, with the leading dot, exactly eight uppercase hex digits and the
    // destination's own extension. The one ending in a line break is there because a regular
    // expression's $ also matches just before a final newline.
    const std::vector<Case> cases{
        {"old previous copy goes back into a missing destination",
         QStringLiteral("crt"),
         false,
         {{QStringLiteral(".crt.previous-1A2B3C4D"), 99999}},
         {QStringLiteral("crt")},
         ".crt.previous-1A2B3C4D"},
        {"only the first previous copy goes back; an old second one is removed",
         QStringLiteral("crt"),
         false,
         {{QStringLiteral(".crt.previous-00000001"), old}, {QStringLiteral(".crt.previous-00000002"), old}},
         {QStringLiteral("crt")},
         "?"},
        {"previous copy beside an existing destination follows the age rule",
         QStringLiteral("core.so"),
         true,
         {{QStringLiteral(".core.previous-1A2B3C4D.so"), old},
          {QStringLiteral(".core.previous-5E6F7A8B.so"), young}},
         {QStringLiteral(".core.previous-5E6F7A8B.so"), QStringLiteral("core.so")},
         "core.so"},
        {"staging copies are removed only past the limit",
         QStringLiteral("core.so"),
         true,
         {{QStringLiteral(".core.staging-1A2B3C4D.so"), old},
          {QStringLiteral(".core.staging-5E6F7A8B.so"), young}},
         {QStringLiteral(".core.staging-5E6F7A8B.so"), QStringLiteral("core.so")},
         "core.so"},
        {"staging copies of an extensionless destination",
         QStringLiteral("crt"),
         true,
         {{QStringLiteral(".crt.staging-1A2B3C4D"), old}},
         {QStringLiteral("crt")},
         "crt"},
        {"leftovers of a.b are not leftovers of a",
         QStringLiteral("a"),
         false,
         {{QStringLiteral(".a.previous-1A2B3C4D.b"), old}, {QStringLiteral(".a.staging-1A2B3C4D.b"), old}},
         {QStringLiteral(".a.previous-1A2B3C4D.b"), QStringLiteral(".a.staging-1A2B3C4D.b")},
         ""},
        {"leftovers of a are not leftovers of a.b",
         QStringLiteral("a.b"),
         false,
         {{QStringLiteral(".a.previous-1A2B3C4D"), old}, {QStringLiteral(".a.staging-1A2B3C4D"), old}},
         {QStringLiteral(".a.previous-1A2B3C4D"), QStringLiteral(".a.staging-1A2B3C4D")},
         ""},
        {"names that only look alike are never touched",
         QStringLiteral("crt"),
         false,
         {{QStringLiteral(".crt2.staging-1A2B3C4D"), old},
          {QStringLiteral(".crt.backup-1A2B3C4D"), old},
          {QStringLiteral(".crt.staging-1A2B3C4D\n"), old},
          {QStringLiteral(".crt.staging-1a2b3c4d"), old},
          {QStringLiteral(".crt.staging-1A2B3C"), old},
          {QStringLiteral(".crt.previous-1A2B3C4D.old"), old},
          {QStringLiteral("crt.previous-1A2B3C4D"), old},
          {QStringLiteral(".crt.x.staging-1A2B3C4D"), old}},
         {QStringLiteral(".crt.backup-1A2B3C4D"), QStringLiteral(".crt.previous-1A2B3C4D.old"),
          QStringLiteral(".crt.staging-1A2B3C"), QStringLiteral(".crt.staging-1A2B3C4D\n"),
          QStringLiteral(".crt.staging-1a2b3c4d"), QStringLiteral(".crt.x.staging-1A2B3C4D"),
          QStringLiteral(".crt2.staging-1A2B3C4D"), QStringLiteral("crt.previous-1A2B3C4D")},
         ""},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString destination = root.filePath(c.destination);
        // The destination and each leftover hold their own name as content, so reading a file
        // afterwards tells which one it was before the sweep.
        if (c.destinationExists)
            FileTree::write(destination, c.destination.toUtf8());
        for (const Leftover& leftover : c.before) {
            FileTree::write(root.filePath(leftover.name), leftover.name.toUtf8());
            FileTree::makeOlder(root.filePath(leftover.name), leftover.age);
        }
        SafeInstaller::sweepOrphans(destination, 3600);
        EXPECT_EQ(FileTree::names(root.path()), c.after);
        // Which of the two copies returns is left open; the listing above has already shown that
        // just one file remains, under the destination's name.
        if (c.destinationContent == "?")
            EXPECT_TRUE(FileTree::read(destination).startsWith(".crt.previous-"));
        else
            EXPECT_EQ(FileTree::read(destination), c.destinationContent);
    }
}

TEST_F(SafeInstallerTest, SweepKeepsLeftoversWhoseAgeCannotBeRead)
{
    const QString destination = path(QStringLiteral("core.so"));
    FileTree::write(destination, "current");
    const QString leftover = path(QStringLiteral(".core.staging-1A2B3C4D.so"));
    FileTree::write(leftover, "partial");
    // Far past the limit, so the sweep would remove it if its age could be read. Only the failing
    // info call below keeps it: an unknown age counts as a reason to leave it.
    FileTree::makeOlder(leftover, 99999);
    FaultyFileSystem files([](Op op, const QString&, const QString&) -> std::optional<int> {
        return op == Op::info ? std::optional(injected) : std::nullopt;
    });
    SafeInstaller::sweepOrphans(destination, 3600, files);
    EXPECT_TRUE(QFile::exists(leftover));
}

// Runs as a child of the next test (see there): stages and commits, then stops dead right after the
// old item was set aside, waiting to be killed.
ZORVANE_CHILD_ROLE(StopsBetweenSettingAsideAndMovingIn)
{
    const QString source = qEnvironmentVariable("ZORVANE_TEST_SOURCE");
    const QString destination = qEnvironmentVariable("ZORVANE_TEST_DESTINATION");
    if (source.isEmpty() || destination.isEmpty())
        return 2;
    // The hook is consulted before the move is carried out, so stopping inside it freezes the
    // install with the old item set aside and the new one not yet in.
    FaultyFileSystem files([](Op op, const QString& from, const QString&) -> std::optional<int> {
        if (op == Op::move && from.contains(QStringLiteral(".staging-"))) {
            // The flush in std::endl is needed: stdout is a pipe here, and a buffered line would
            // never reach the waiting parent.
            std::cout << "SET-ASIDE-DONE" << std::endl;
            // Reads from the pipe that the parent holds open. Should the parent die, the pipe
            // closes, the read returns and the child does not linger.
            std::getchar(); // blocks until the parent kills this process
        }
        return std::nullopt;
    });
    SafeInstaller::commit(SafeInstaller::stage(source, destination, files), {}, files);
    return 0;
}

TEST_F(SafeInstallerTest, ProcessKilledBetweenSetAsideAndMoveInIsRepairedByTheNextStage)
{
    // The destination has the folder cores to itself, while the sources lie outside it, so the
    // counts below cover only what the installs put there.
    const QString destination = makeItem(QStringLiteral("cores/RetroArch.app"), "old");
    const QString parent = path(QStringLiteral("cores"));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZORVANE_TEST_SOURCE"), makeItem(QStringLiteral("first"), "first"));
    environment.insert(QStringLiteral("ZORVANE_TEST_DESTINATION"), destination);
    // Makes the started copy of this test program take the role above.
    environment.insert(QLatin1String(ChildRole::variable),
                       QStringLiteral("StopsBetweenSettingAsideAndMovingIn"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    // Collects output until the marker is complete, as it may arrive in pieces. The loop also ends
    // when the child exits or stays silent for 30 seconds, and the assertion after it then reports
    // what was received.
    while (!output.contains("SET-ASIDE-DONE") && child.waitForReadyRead(30000))
        output += child.readAllStandardOutput();
    ASSERT_TRUE(output.contains("SET-ASIDE-DONE")) << output.constData();

    // Set aside, not moved in: no destination, one previous and one staging copy.
    const QStringList interrupted = FileTree::names(parent);
    ASSERT_EQ(interrupted.size(), 2) << interrupted.join(u' ').toStdString();
    EXPECT_FALSE(interrupted.contains(QStringLiteral("RetroArch.app")));
    // This signal cannot be caught, so the child gets no chance to tidy up, much as in a power
    // cut.
    child.kill(); // SIGKILL
    ASSERT_TRUE(child.waitForFinished());
    // Shows that the child died from the kill and did not run on to its return.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    // The repair is part of stage(): the old version is back at the destination before anything is
    // committed, so a failure from here on would still leave a working item.
    const StagedInstall staged =
        SafeInstaller::stage(makeItem(QStringLiteral("second"), "second"), destination);
    EXPECT_EQ(FileTree::read(destination + QStringLiteral("/version")), "old");
    // The young staging copy of the killed install stays until it is past the age limit.
    EXPECT_EQ(FileTree::names(parent).size(), 3);
    SafeInstaller::commit(staged);
    EXPECT_EQ(FileTree::read(destination + QStringLiteral("/version")), "second");
}
