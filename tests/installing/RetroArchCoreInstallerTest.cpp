/*
 * Runs the core installer against a local build server and checks what reaches the cores folder,
 * which error comes out, which stages are reported and that no temporary items stay behind. A test
 * packs entries into an archive with serveCore() or sets a raw answer, then starts the task
 * through install(), whose callback collects stage names in the shared stages list. Loops that
 * serve real archives call SetUp() again, so that each case starts with empty folders and an empty
 * list. The last test goes through the view model instead, to see its cancel reach the download.
 */
#include "installing/RetroArchCoreInstaller.h"
#include "core/AppPrefs.h"
#include "installing/BuildServer.h"
#include "installing/DownloadError.h"
#include "installing/RetroArchInstallerViewModel.h"
#include "installing/SafeInstallError.h"
#include "platform/AppPaths.h"
#include "platform/RetroArchPaths.h"
#include "platform/TaskCancelled.h"
#include "support/ArchiveBuilder.h"
#include "support/BuildServerFixture.h"
#include "support/ElfStub.h"
#include "support/FileTree.h"
#include "support/LogRecorder.h"
#include "support/LoopbackHttpServer.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

using ArchiveBuilder::Entry;
using Stage = RetroArchCoreInstaller::Stage;

namespace {

// The core name install() asks for by default; the path below must stay this name plus .zip, or
// the served archive is never requested.
const QString coreName = QStringLiteral("snes9x_libretro.so");
const QString archivePath = QStringLiteral("/nightly/linux/x86_64/latest/snes9x_libretro.so.zip");

// A plausible x86-64 core of the given size, told apart by its last byte.
QByteArray library(char mark, ElfStub::Header header = {})
{
    // 20000 bytes pass the size check that refuses the 1000-byte stub further down. The mark
    // overwrites only the final byte, so the ELF header stays as built.
    QByteArray bytes = ElfStub::bytes(header, 20000);
    bytes[bytes.size() - 1] = mark;
    return bytes;
}

// There is no default label, so a compiler that checks enum switches can point out a kind without
// a name. Such a kind would give an empty string, which then fails the stage comparisons.
QString stageName(const Stage& stage)
{
    switch (stage.kind) {
    case Stage::Kind::downloading:
        return QStringLiteral("downloading");
    case Stage::Kind::extracting:
        return QStringLiteral("extracting");
    case Stage::Kind::installing:
        return QStringLiteral("installing");
    case Stage::Kind::finished:
        return QStringLiteral("finished");
    }
    return {};
}

class RetroArchCoreInstallerTest : public BuildServerFixture {
  protected:
    // Also called by hand inside loops, so it has to work several times within one test.
    void SetUp() override
    {
        BuildServerFixture::SetUp();
        QDir(RetroArchPaths::baseDir()).removeRecursively();
        QDir(AppPaths::workFolderParent()).removeRecursively();
        stages.clear();
    }

    void serveCore(const QList<Entry>& entries) { serveArchive(archivePath, entries); }
    std::shared_ptr<TaskOutcome<QString>> install(const QString& name = coreName, CancelToken cancel = {},
                                                  const QString& cpu = QStringLiteral("x86_64"))
    {
        // The callback keeps a pointer to the fixture and appends to stages, which only SetUp()
        // empties. The processor name is passed in, so these cases do not depend on the machine
        // running them.
        return runTask(RetroArchCoreInstaller::install(
            name, [this](const Stage& stage) { stages.append(stageName(stage)); }, cancel, cpu));
    }
    // Stage names with the download's reports folded into one.
    QStringList stageOrder() const
    {
        // Only neighbours are folded: downloading, downloading, extracting becomes downloading,
        // extracting. A stage that came back later would be listed twice and fail the comparison.
        QStringList order;
        for (const QString& stage : stages) {
            if (order.isEmpty() || order.last() != stage)
                order.append(stage);
        }
        return order;
    }
    // The core is expected under the requested name, even when the archive's library is called
    // something else.
    static QString installedPath() { return RetroArchPaths::coresDir() + u'/' + coreName; }
    // Hidden leftovers beside the cores and temporary items of the work folder.
    static QStringList leftovers()
    {
        // In the cores folder only names starting with a dot count, so an installed core is no
        // leftover. In the work folder any name at all counts.
        return FileTree::names(RetroArchPaths::coresDir())
                   .filter(QRegularExpression(QStringLiteral("^\\."))) +
               FileTree::names(AppPaths::workFolderParent());
    }

    // Each report in the order it arrived, repeats included.
    QStringList stages;
};

} // namespace

// The rule under test: a regular file with the expected name wins; otherwise the only library at
// the top of the archive is taken, with a warning; otherwise nothing is installed.
TEST_F(RetroArchCoreInstallerTest, InstallsTheExpectedLibraryOrTheOnlyOne)
{
    struct Case {
        const char* name;
        QList<Entry> archive;
        char installedMark; // 0: nothing installed
        bool warns;
    };
    // A link does not count as a library. In the third case the link with the expected name is
    // passed over, which leaves other_libretro.so as the only one, so mark 'o' is installed and
    // the warning is logged. A library in a sub-folder is not accepted, even with the right name.
    const std::vector<Case> cases{
        {"expected name beside another library",
         {Entry::file(QStringLiteral("other_libretro.so"), library('o')),
          Entry::file(coreName, library('e'))},
         'e',
         false},
        {"only library under another name",
         {Entry::file(QStringLiteral("snes9x2010_libretro.so"), library('o'))},
         'o',
         true},
        {"expected name only as a link",
         {Entry::symlink(coreName, "other_libretro.so"),
          Entry::file(QStringLiteral("other_libretro.so"), library('o'))},
         'o',
         true},
        {"two libraries, neither expected",
         {Entry::file(QStringLiteral("a_libretro.so"), library('a')),
          Entry::file(QStringLiteral("b_libretro.so"), library('b'))},
         0,
         false},
        {"library in a sub-folder",
         {Entry::file(QStringLiteral("cores/") + coreName, library('e'))},
         0,
         false},
        {"no library at all", {Entry::file(QStringLiteral("readme.txt"), "read me")}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a core installed by an earlier case would still be there when a later one
        // expects none.
        SetUp();
        serveCore(c.archive);
        // One recorder for each case, so a warning logged earlier cannot satisfy this one.
        LogRecorder log;
        const auto outcome = install();
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(requestedPaths().last(), archivePath);
        if (c.installedMark) {
            ASSERT_FALSE(outcome->error);
            EXPECT_EQ(outcome->value, installedPath());
            // The installed name is the same in each case, so only the last byte shows which
            // library of the archive was chosen.
            EXPECT_EQ(FileTree::read(installedPath()).back(), c.installedMark);
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(installedPath()).constData(), &info), 0);
            // The mask keeps the set-user-ID, set-group-ID and sticky bits as well, so the mode
            // must be exactly 0755 and not merely include it.
            EXPECT_EQ(info.st_mode & 07777, 0755u);
            EXPECT_EQ(stageOrder(), (QStringList{QStringLiteral("downloading"), QStringLiteral("extracting"),
                                                 QStringLiteral("installing"), QStringLiteral("finished")}));
            EXPECT_EQ(log.contains(coreName + QStringLiteral(" not found in archive; using its only .so: ")),
                      c.warns);
            EXPECT_TRUE(log.contains(QStringLiteral("✅ [Core Install] ") + coreName +
                                     QStringLiteral(" installed at ") + installedPath()));
        } else {
            const auto error = outcome->errorAs<RetroArchCoreInstaller::InstallError>();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(),
                      QStringLiteral("The downloaded core archive did not contain the expected ") + coreName +
                          u'.');
            EXPECT_FALSE(QFileInfo::exists(installedPath()));
        }
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(RetroArchCoreInstallerTest, ADownloadThatIsNoUsableCoreLeavesTheInstalledOneAlone)
{
    // Mark 'p' occurs in no download below, so an unchanged file proves that the old core was
    // kept.
    const QByteArray previous = library('p');
    struct Case {
        const char* name;
        QByteArray download;
        QString reason;
    };
    // Each download is wrong in one respect, so the reason names the check that stopped it. The
    // text is 14 * 2000 = 28000 bytes, more than a good stub has, and therefore fails for its
    // content and not its size. A 32-bit library gets the same reason as a file that is no ELF at
    // all.
    const std::vector<Case> cases{
        {"zipped text file", QByteArray("not a library\n").repeated(2000),
         QStringLiteral("the core is not an ELF library")},
        {"32-bit library", library('x', {.elfClass = 1}), QStringLiteral("the core is not an ELF library")},
        {"program, not a library", library('x', {.type = 2}),
         QStringLiteral("the core is an ELF file but not a dynamic library")},
        {"library for arm64", library('x', {.machine = 183}),
         QStringLiteral("the core does not contain the x86_64 architecture (found: arm64)")},
        {"too small", ElfStub::bytes({}, 1000), QStringLiteral("the core file is too small to be a library")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FileTree::write(installedPath(), previous);
        serveCore({Entry::file(coreName, c.download)});
        // Here the archive is fine and holds the expected name, so the failure comes as a
        // SafeInstallError with the verification reason, not as the installer's own InstallError.
        const auto error = install()->errorAs<SafeInstallError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(),
                  QStringLiteral("The download failed verification and was not installed: ") + c.reason);
        EXPECT_TRUE(error->previousInstallIntact());
        EXPECT_EQ(FileTree::read(installedPath()), previous);
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(RetroArchCoreInstallerTest, RefusesBeforeDownloadingAndCleansUpAfterFailedDownloads)
{
    struct Case {
        const char* name;
        QString coreFileName;
        QString cpu;
        QString message;
    };
    // The second and third names both contain a proper core name, so looking for _libretro.so
    // would not be enough: one climbs out of the folder, the other would turn its tail into a URL
    // query.
    const std::vector<Case> cases{
        {"another processor", coreName, QStringLiteral("arm64"),
         QStringLiteral(
             "Cores can be downloaded only for x86_64 computers, and this one is arm64. Install the core "
             "from your distribution's packages.")},
        {"a name that leaves the cores folder", QStringLiteral("../../evil_libretro.so"),
         QStringLiteral("x86_64"), QStringLiteral("Invalid core download URL.")},
        {"a name with a query", QStringLiteral("snes9x_libretro.so?x=1"), QStringLiteral("x86_64"),
         QStringLiteral("Invalid core download URL.")},
        {"not a core file name", QStringLiteral("snes9x.dll"), QStringLiteral("x86_64"),
         QStringLiteral("Invalid core download URL.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error =
            install(c.coreFileName, {}, c.cpu)->errorAs<RetroArchCoreInstaller::InstallError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), c.message);
    }
    // Has to come before the installs below, which do send requests. Zero here shows that all the
    // refusals above happened without any network traffic.
    EXPECT_EQ(server.requests().size(), 0);

    // A core the server does not have.
    const auto missing = install()->errorAs<DownloadError>();
    // No answer is set for archivePath at this point, so the failure is an HTTP status and not a
    // broken archive.
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), DownloadError::Kind::httpStatus);
    EXPECT_EQ(leftovers(), QStringList());

    // The download itself succeeds this time, so the error has to come from the extraction step.
    server.answer(archivePath, CannedResponse{200, "this is no zip archive", {}, true, 0, 0, -1});
    const auto broken = install()->errorAs<RetroArchCoreInstaller::InstallError>();
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->message(), QStringLiteral("Failed to extract the downloaded core."));
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(installedPath()));
}

TEST_F(RetroArchCoreInstallerTest, FollowsOnlyTheBuildServerOrItsMirrorAndRefusesAnOversizedCore)
{
    LoopbackHttpServer elsewhere;
    const QString moved = QStringLiteral("/moved/snes9x_libretro.so.zip");
    elsewhere.answer(moved, CannedResponse{200, "this is no zip archive", {}, true, 0, 0, -1});
    // The body is only five bytes while the header announces one byte more than the limit. The
    // refusal therefore rests on the announced length, not on bytes received.
    CannedResponse oversized{
        200, "short", {{"Content-Length", QByteArray::number(BuildServer::maxCoreBytes + 1)}}, false, 0,
        0,   -1};
    struct Case {
        const char* name;
        CannedResponse answer;
        std::optional<QString> mirror;
        std::optional<DownloadError::Kind> failure; // nullopt: downloaded, then found no zip
        // Requests the second server gets during the case; 0 for a refused redirect shows that the
        // other host was not even contacted.
        int requestsElsewhere;
    };
    const QString there = elsewhere.url(moved).toString();
    const std::vector<Case> cases{
        {"a redirect to another host", CannedResponse::redirect(302, there), std::nullopt,
         DownloadError::Kind::refused, 0},
        {"a redirect to the mirror the user set", CannedResponse::redirect(302, there),
         elsewhere.url({}).toString(), std::nullopt, 1},
        {"a core announced larger than any real one", oversized, std::nullopt, DownloadError::Kind::tooLarge,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The preference is set or removed for each case, since the mirror of the second case must
        // not apply to the third.
        if (c.mirror)
            AppPrefs::setValue(BuildServer::mirrorUrlKey, *c.mirror);
        else
            AppPrefs::remove(BuildServer::mirrorUrlKey);
        server.answer(archivePath, c.answer);
        // The second server lives through the whole loop and its request list keeps growing, so
        // only the difference belongs to this case.
        const qsizetype before = elsewhere.requests().size();
        const auto outcome = install();
        ASSERT_TRUE(outcome->done);
        if (c.failure) {
            const auto error = outcome->errorAs<DownloadError>();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), *c.failure) << error->description().toStdString();
        } else {
            // The mirror serves a body that is no zip. An extraction error therefore proves that
            // the redirect was followed and the download completed.
            const auto error = outcome->errorAs<RetroArchCoreInstaller::InstallError>();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), QStringLiteral("Failed to extract the downloaded core."));
        }
        EXPECT_EQ(elsewhere.requests().size() - before, c.requestsElsewhere);
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(installedPath()));
    }
}

TEST_F(RetroArchCoreInstallerTest, ACancelBetweenStagesStopsAndCleansUp)
{
    struct Case {
        const char* cancelAt;
        QStringList reached;
    };
    // A cancel made during a stage's report must stop the task before the next stage is reported,
    // so each list ends with the stage that cancelled.
    const std::vector<Case> cases{
        {"downloading", {QStringLiteral("downloading")}},
        {"extracting", {QStringLiteral("downloading"), QStringLiteral("extracting")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancelAt);
        SetUp();
        serveCore({Entry::file(coreName, library('e'))});
        // A new token for each case, so the first case's cancel does not carry over to the second.
        const CancelToken token;
        const auto outcome = runTask(RetroArchCoreInstaller::install(
            coreName,
            [&](const Stage& stage) {
                // Recorded before cancelling, so the stage that triggers the cancel appears in the
                // list too.
                stages.append(stageName(stage));
                if (stageName(stage) == QLatin1String(c.cancelAt))
                    token.cancel();
            },
            token, QStringLiteral("x86_64")));
        ASSERT_TRUE(outcome->done);
        EXPECT_TRUE(outcome->errorAs<TaskCancelled>());
        EXPECT_EQ(stageOrder(), c.reached);
        EXPECT_FALSE(QFileInfo::exists(installedPath()));
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(RetroArchCoreInstallerTest, TheFlowModelsCancelStopsTheDownloadAndReturnsToConfirm)
{
    server.answer(archivePath, CannedResponse{200, library('e'), {}, true, 0, 0, 1000});
    RetroArchInstallerViewModel model(RetroArchInstallTarget::core(coreName));
    model.start();
    // Waiting until part of the body is out makes the cancel hit a running transfer and not one
    // that has yet to begin.
    ASSERT_TRUE(processEventsUntil([&] { return server.bodyBytesSent() > 0; }));
    model.cancel();
    // The model returns to confirm only as events are handled, so the phase is awaited and not
    // checked straight after cancel().
    ASSERT_TRUE(
        processEventsUntil([&] { return model.phase() == RetroArchInstallerViewModel::Phase::confirm(); }));
    // Exactly one request: the cancelled download is not tried again.
    EXPECT_EQ(requestedPaths(), QStringList{archivePath});
    EXPECT_FALSE(QFileInfo::exists(installedPath()));
    EXPECT_EQ(leftovers(), QStringList());
}
