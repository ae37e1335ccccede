/*
 * Runs the installer of RetroArch itself against a local build server, from the version listing to
 * the unpacked AppDir that replaces an older one. The fixture serves the listing, and
 * serveRetroArch() builds an AppDir, packs it into an AppImage and puts that into the archive
 * whose path follows from the listing's highest version. install() then runs the task and collects
 * stage names in the shared stages list. Version comparison and the AppDir check are also tested
 * directly, without a download. Loops that install call SetUp() again and plant an older install,
 * so that keeping or replacing it can be seen.
 */
#include "installing/RetroArchInstaller.h"
#include "core/AppPrefs.h"
#include "installing/AppImageFixture.h"
#include "installing/RetroArchInstallerViewModel.h"
#include "installing/SafeInstallError.h"
#include "installing/ShaderPackInstaller.h"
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

using ArchiveBuilder::Entry;
using Stage = RetroArchInstaller::Stage;
using AppImageFixture::AppRun;

namespace {

// Contains the highest version of the listing below. If another version were chosen, a different
// path would be requested and the install would fail.
const QString archivePath = QStringLiteral("/stable/1.22.10/linux/x86_64/RetroArch.7z");
const QString appImageEntry = QStringLiteral("RetroArch-Linux-x86_64/RetroArch-Linux-x86_64.AppImage");
// The highest version is neither first nor last, and comparing as text would pick 1.9.0 instead of
// 1.22.10. So only a comparison by number finds the right folder.
const QByteArray listing = "<html><body><a href=\"1.9.0/\">1.9.0/</a> <a href=\"1.22.9/\">1.22.9/</a>\n"
                           "<a href=\"1.22.10/\">1.22.10/</a> <a href=\"1.10.0/\">1.10.0/</a></body></html>";

QString stageName(const Stage& stage)
{
    // Indexed by the numeric value of the stage kind, so the order must match the enum. A kind
    // inserted in the middle of the enum shifts each name after it.
    static const QStringList names{
        QStringLiteral("resolving"),          QStringLiteral("downloading"),
        QStringLiteral("mounting"),           QStringLiteral("installing"),
        QStringLiteral("verifying"),          QStringLiteral("configuring"),
        QStringLiteral("downloadingShaders"), QStringLiteral("installingShaders"),
        QStringLiteral("finished"),
    };
    // A kind beyond the end of the list gives an empty string and no failed index check.
    return names.value(int(stage.kind));
}

class RetroArchInstallerTest : public BuildServerFixture {
  protected:
    // Also called by hand inside loops. It removes the installed AppDir, the settings, the work
    // folder and the AppDir the images are packed from.
    void SetUp() override
    {
        BuildServerFixture::SetUp();
        QDir(RetroArchPaths::baseDir()).removeRecursively();
        QDir(AppPaths::appSupportPath()).removeRecursively();
        QDir(AppPaths::workFolderParent()).removeRecursively();
        QDir(scratch.filePath(QStringLiteral("appdir"))).removeRecursively();
        stages.clear();
        // Tests that only care about the archive rely on this answer; the test of the version
        // lookup replaces it for each case.
        server.answer(RetroArchInstaller::stableIndexPath, CannedResponse{200, listing, {}, true, 0, 0, -1});
    }

    // The AppImage of a well-formed AppDir.
    QByteArray appImage(const AppImageFixture::AppDir& spec)
    {
        const QString folder = scratch.filePath(QStringLiteral("appdir"));
        // Files left from an earlier spec would otherwise be packed into this image too, such as a
        // desktop file the new spec replaces with a link.
        QDir(folder).removeRecursively();
        AppImageFixture::write(folder, spec);
        const QByteArray bytes =
            AppImageFixture::pack(folder, scratch.filePath(QStringLiteral("image.sqfs")));
        // An EXPECT, because the ASSERT macros of GoogleTest return without a value and cannot be
        // used in a function that returns one.
        EXPECT_FALSE(bytes.isEmpty());
        return bytes;
    }
    void serveRetroArch(const AppImageFixture::AppDir& spec = {})
    {
        // The settings file's path begins with the full path of the AppImage, as it lies in a
        // folder named after it. The installer has to pick the AppImage itself and not just
        // something that starts like it.
        serveArchive(archivePath,
                     {Entry::folder(QStringLiteral("RetroArch-Linux-x86_64/")),
                      Entry::file(appImageEntry, appImage(spec)),
                      Entry::file(appImageEntry + QStringLiteral(".home/.config/retroarch/retroarch.cfg"),
                                  "x = \"1\"\n")});
    }
    std::shared_ptr<TaskOutcome<void>> install(CancelToken cancel = {},
                                               const QString& cpu = QStringLiteral("x86_64"))
    {
        // The processor name is passed in, so the outcome does not depend on the machine running
        // the test.
        return runTask(RetroArchInstaller::install(
                           [this](const Stage& stage) { stages.append(stageName(stage)); }, cancel, cpu),
                       30000);
    }
    QStringList stageOrder() const
    {
        // Folds neighbours only: resolving, downloading, downloading, mounting becomes resolving,
        // downloading, mounting. The list is empty if nothing was reported, and the callers that
        // use last() need at least one report.
        QStringList order;
        for (const QString& stage : stages) {
            if (order.isEmpty() || order.last() != stage)
                order.append(stage);
        }
        return order;
    }
    // A RetroArch installed before, told apart by a file of its own.
    static void installPrevious()
    {
        FileTree::write(RetroArchPaths::installedAppDir() + QStringLiteral("/previous.txt"), "old");
    }
    // Paths are relative to the AppDir, so a file at its top is listed by its bare name.
    static QStringList installedFiles() { return FileTree::files(RetroArchPaths::installedAppDir()); }
    // Hidden leftovers beside the installed AppDir and temporary items of the work folder.
    static QStringList leftovers()
    {
        // A plain string filter keeps names that contain it anywhere, so other items in the
        // support folder do not count. In the work folder any name is a leftover.
        return FileTree::names(AppPaths::appSupportPath()).filter(QStringLiteral(".RetroArch.")) +
               FileTree::names(AppPaths::workFolderParent());
    }

    // Each report in order, repeats included; emptied only by SetUp().
    QStringList stages;
};

} // namespace

TEST(RetroArchInstallerVersions, TheHighestVersionWinsNumberByNumber)
{
    struct Case {
        const char* listing;
        std::optional<QString> highest;
    };
    // A version needs three numbers, so 1.22, 1.2 and 3 are passed over, but it may sit inside a
    // longer word, as in the .dmg name. The text is returned as found: 01.22.2 keeps its leading
    // zero although it compares equal to 1.22.2.
    const std::vector<Case> cases{
        {"1.9.0 1.10.0 1.22.2", QStringLiteral("1.22.2")},
        {"1.22.9/ 1.22.10/", QStringLiteral("1.22.10")},
        {"01.22.2 then 1.22.2", QStringLiteral("01.22.2")}, // equal: the first listed wins
        {"RetroArch_1.22.2.dmg 1.22", QStringLiteral("1.22.2")},
        {"no version here, 1.2 and 3", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listing);
        EXPECT_EQ(RetroArchInstaller::highestVersionIn(QString::fromUtf8(c.listing)), c.highest);
    }

    struct Comparison {
        const char* a;
        const char* b;
        int expected;
    };
    // Missing parts count as 0, so 1.22 equals 1.22.0. Parts that are empty or not numbers are
    // dropped and not read as 0: 1..2 becomes 1, 2 and equals 1.2, whereas 1.0.2 would be lower.
    const std::vector<Comparison> comparisons{
        {"1.22", "1.22.0", 0}, {"1.22.10", "1.22.9", 1}, {"1.9.0", "1.10.0", -1},
        {"2", "1.99.99", 1},   {"1..2", "1.2", 0},       {"1.x.3", "1.3", 0},
    };
    for (const Comparison& c : comparisons) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        // The result must be exactly -1, 0 or 1, not just have the right sign.
        EXPECT_EQ(RetroArchInstaller::compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b)),
                  c.expected);
    }
}

TEST_F(RetroArchInstallerTest, OnlyA2xxListingGivesTheVersion)
{
    struct Case {
        const char* name;
        CannedResponse answer;
        QString version;
        QString warning; // empty: no warning
    };
    const QString fallbackWarning =
        QStringLiteral("[RA Install] Could not resolve latest stable version, falling back to 1.22.2: ");
    // Both error pages contain a version higher than the fallback, 1.24.0 and 6.1.0, and would win
    // if their bodies were searched. The two bodies with broken UTF-8 likewise carry a readable
    // 9.9.9 that must not be used. An answer with status 200 but no usable version falls back
    // without a warning.
    const std::vector<Case> cases{
        {"listing", CannedResponse{200, listing, {}, true, 0, 0, -1}, QStringLiteral("1.22.10"), {}},
        {"error page naming the web server",
         CannedResponse{
             404,
             "<html><center><h1>404 Not Found</h1></center><hr><center>nginx/1.24.0</center></html>",
             {},
             true,
             0,
             0,
             -1},
         QStringLiteral("1.22.2"), fallbackWarning + QStringLiteral("Server returned HTTP 404 for ")},
        {"proxy error", CannedResponse{503, "Squid 6.1.0 says no", {}, true, 0, 0, -1},
         QStringLiteral("1.22.2"), fallbackWarning + QStringLiteral("Server returned HTTP 503 for ")},
        {"no version in the page",
         CannedResponse{200, "nothing to see", {}, true, 0, 0, -1},
         QStringLiteral("1.22.2"),
         {}},
        {"not UTF-8",
         CannedResponse{200, "\xff\xfe 9.9.9", {}, true, 0, 0, -1},
         QStringLiteral("1.22.2"),
         {}},
        {"ends inside a UTF-8 sequence",
         CannedResponse{200, "<a href=\"9.9.9/\">9.9.9/</a> \xc3", {}, true, 0, 0, -1},
         QStringLiteral("1.22.2"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(RetroArchInstaller::stableIndexPath, c.answer);
        LogRecorder log;
        const auto outcome = runTask(RetroArchInstaller::resolveLatestStableVersion());
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(outcome->value, c.version);
        // Checked in both directions: the general warning must appear when one is expected and
        // stay away when not.
        EXPECT_EQ(log.contains(fallbackWarning), !c.warning.isEmpty());
        if (!c.warning.isEmpty()) {
            // The longer text also includes the HTTP status, which tells the 404 from the 503.
            EXPECT_TRUE(log.contains(c.warning));
        }
        EXPECT_EQ(requestedPaths().last(), RetroArchInstaller::stableIndexPath);
        EXPECT_EQ(FileTree::names(AppPaths::workFolderParent()), QStringList());
    }
}

TEST_F(RetroArchInstallerTest, InstallsTheNewestStableRetroArchInPlaceOfTheOldOne)
{
    struct Case {
        const char* name;
        AppImageFixture::AppDir spec;
    };
    const std::vector<Case> cases{
        {"AppRun links to the program", {}},
        {"AppRun is a script, the desktop file a link",
         {.appRun = AppRun::script, .desktopFileAsLink = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Planted after SetUp(), which would delete it.
        installPrevious();
        serveRetroArch(c.spec);
        LogRecorder log;
        // The server's request list may already hold those of the previous case, so mid() below
        // starts from this count.
        const qsizetype earlier = server.requests().size();
        const auto outcome = install();
        ASSERT_TRUE(outcome->done);
        // The message after the stream operator is evaluated only when the check fails, so the
        // missing error is not dereferenced on success.
        ASSERT_FALSE(outcome->error) << outcome->errorAs<std::runtime_error>()->what();

        // The order matters as well: the listing gives the archive's path, and the shader pack is
        // asked for only after RetroArch itself.
        EXPECT_EQ(requestedPaths().mid(earlier), (QStringList{RetroArchInstaller::stableIndexPath,
                                                              archivePath, ShaderPackInstaller::packPath}));
        // The old file must be gone, which shows that the folder is replaced and not merged with
        // the new one.
        EXPECT_FALSE(installedFiles().contains(QStringLiteral("previous.txt")));
        EXPECT_TRUE(installedFiles().contains(QStringLiteral("AppRun")));
        // The stub is built again from the same spec, so equal bytes show that the program came
        // through packing, download and unpacking unchanged.
        EXPECT_EQ(FileTree::read(RetroArchPaths::installedAppDir() + QStringLiteral("/usr/bin/retroarch")),
                  ElfStub::bytes(c.spec.program, 4096));
        EXPECT_TRUE(QFileInfo(RetroArchPaths::installedExecutable()).isExecutable());
        EXPECT_TRUE(QFileInfo::exists(RetroArchPaths::settingsFile()));
        // The shader pack is missing on this server: logged, and the install still succeeds.
        EXPECT_TRUE(log.contains(
            QStringLiteral("⚠️ [RA Install] Shader pack install failed, continuing without it: ")));
        EXPECT_TRUE(log.contains(QStringLiteral("✅ [RA Install] RetroArch installed at ") +
                                 RetroArchPaths::installedAppDir()));
        // No shader stage is listed although the pack was requested: the failed request produced
        // no report before the install went on to finished.
        EXPECT_EQ(stageOrder(), (QStringList{QStringLiteral("resolving"), QStringLiteral("downloading"),
                                             QStringLiteral("mounting"), QStringLiteral("installing"),
                                             QStringLiteral("verifying"), QStringLiteral("configuring"),
                                             QStringLiteral("finished")}));
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(RetroArchInstallerTest, ADownloadThatIsNotAGoodRetroArchLeavesTheInstalledOneAlone)
{
    // An AppImage carries its file system image after the ELF runtime. This is a runtime whose
    // headers end at byte 8192, so the 4096 bytes appended below stand where that image should
    // begin and are none.
    const QByteArray runtimeOnly = ElfStub::bytes({.type = 2, .headersEnd = 8192}, 8192);
    struct Case {
        const char* name;
        // A function and not a ready list, so the archive is built only when its case runs, after
        // SetUp() and under that case's trace.
        std::function<QList<Entry>()> archive;
        QString message;
    };
    // The cases fail at different depths: finding the AppImage in the archive, checking its
    // header, unpacking it, and checking the AppDir that comes out.
    const std::vector<Case> cases{
        {"the desktop file names another program",
         [&] {
             return QList<Entry>{
                 Entry::file(appImageEntry, appImage({.desktopName = QStringLiteral("Kodi")}))};
         },
         QStringLiteral("The downloaded app is not RetroArch (desktop entry name: Kodi).")},
        {"AppRun leads out of the AppDir",
         [&] { return QList<Entry>{Entry::file(appImageEntry, appImage({.appRun = AppRun::linkOutside}))}; },
         QStringLiteral("The downloaded RetroArch has no executable.")},
        {"no AppImage in the archive",
         [&] { return QList<Entry>{Entry::file(QStringLiteral("RetroArch/readme.txt"), "hello")}; },
         QStringLiteral("The RetroArch AppImage was not found in the downloaded archive.")},
        {"an AppImage for arm64",
         [&] {
             return QList<Entry>{
                 Entry::file(appImageEntry, ElfStub::bytes({.type = 2, .machine = 183}, 8192))};
         },
         QStringLiteral("The downloaded RetroArch AppImage is not an x86_64 AppImage.")},
        {"an AppImage without a file system image",
         [&] { return QList<Entry>{Entry::file(appImageEntry, runtimeOnly + QByteArray(4096, 'x'))}; },
         QStringLiteral("Failed to unpack the RetroArch AppImage.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        installPrevious();
        serveArchive(archivePath, c.archive());
        const auto outcome = install();
        ASSERT_TRUE(outcome->done);
        // The failures come as different exception types, so the common base is used and the
        // message tells them apart.
        const auto error = outcome->errorAs<std::runtime_error>();
        ASSERT_TRUE(error);
        EXPECT_EQ(QString::fromUtf8(error->what()), c.message);
        EXPECT_EQ(installedFiles(), QStringList{QStringLiteral("previous.txt")});
        // Settings are written only once the new RetroArch is in place, so a refused download must
        // not create them.
        EXPECT_FALSE(QFileInfo::exists(RetroArchPaths::settingsFile()));
        EXPECT_EQ(leftovers(), QStringList());
    }

    // From here on there is no new SetUp(): the older install planted by the loop's last case is
    // still there and is checked once more at the end.
    server.answer(archivePath, CannedResponse{200, "not a 7z archive", {}, true, 0, 0, -1});
    const auto broken = install()->errorAs<RetroArchInstaller::InstallError>();
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->message(), QStringLiteral("Failed to unpack the RetroArch download."));
    EXPECT_EQ(leftovers(), QStringList());

    // The archive still served is the broken one, so getting the processor message and not the
    // unpacking one shows which check comes first.
    const auto otherProcessor =
        install({}, QStringLiteral("arm64"))->errorAs<RetroArchInstaller::InstallError>();
    ASSERT_TRUE(otherProcessor);
    EXPECT_EQ(otherProcessor->message(),
              QStringLiteral(
                  "RetroArch can be downloaded only for x86_64 computers, and this one is arm64. Install "
                  "RetroArch from your distribution's packages."));
    EXPECT_EQ(installedFiles(), QStringList{QStringLiteral("previous.txt")});
}

TEST_F(RetroArchInstallerTest, TheAppDirCheck)
{
    using AppImageFixture::AppDir;
    const QString noExecutable = QStringLiteral("The downloaded RetroArch has no executable.");
    struct Case {
        const char* name;
        AppDir spec;
        QString message; // empty: passes
    };
    // The desktop entry's name must match exactly, including case: retroarch is refused. A 64-bit
    // x86 program of type 2 passes, so the 32-bit case, also type 2, fails for its class alone.
    // Each fault in the program or in AppRun gives the same message, as the check only reports
    // that nothing usable can be run.
    const std::vector<Case> cases{
        {"AppRun links to the program", {}, {}},
        {"AppRun is the program", {.appRun = AppRun::program}, {}},
        {"AppRun is a script", {.appRun = AppRun::script}, {}},
        {"desktop file is a link inside", {.desktopFileAsLink = true}, {}},
        {"program is not a PIE", {.program = {.type = 2}}, {}},
        {"no desktop file",
         {.desktopFile = false},
         QStringLiteral("The downloaded item is not an application bundle.")},
        {"desktop entry without a name",
         {.desktopName = QString()},
         QStringLiteral("The downloaded app is not RetroArch (desktop entry name: none).")},
        {"another program",
         {.desktopName = QStringLiteral("retroarch")},
         QStringLiteral("The downloaded app is not RetroArch (desktop entry name: retroarch).")},
        {"32-bit program", {.program = {.elfClass = 1, .type = 2}}, noExecutable},
        {"arm64 program", {.program = {.type = 3, .machine = 183}}, noExecutable},
        {"program is a library of no kind", {.program = {.type = 1}}, noExecutable},
        {"program may not be run", {.programExecutable = false}, noExecutable},
        {"AppRun is a text file", {.appRun = AppRun::textFile}, noExecutable},
        {"AppRun leads out of the AppDir", {.appRun = AppRun::linkOutside}, noExecutable},
    };
    const QString folder = scratch.filePath(QStringLiteral("check"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A desktop file left from the case before would hide that the next spec has none.
        QDir(folder).removeRecursively();
        AppImageFixture::write(folder, c.spec);
        QString message;
        // Passing means that nothing is thrown and the message stays empty. An exception of
        // another type is not caught here and fails the whole test.
        try {
            RetroArchInstaller::verifyAppDir(folder);
        } catch (const RetroArchInstaller::VerificationError& error) {
            message = error.message();
        }
        EXPECT_EQ(message, c.message);
    }
    // A path that lies inside the AppDir is not an AppDir itself and must be refused with the same
    // exception type.
    EXPECT_THROW(RetroArchInstaller::verifyAppDir(folder + QStringLiteral("/retroarch.desktop")),
                 RetroArchInstaller::VerificationError);
}

TEST_F(RetroArchInstallerTest, ACancelBetweenStagesStopsAndCleansUp)
{
    struct Case {
        const char* cancelAt;
        bool replaced; // the new RetroArch is in place afterwards
    };
    // The old install is given up between the reports of verifying and configuring. A cancel up to
    // verifying keeps it, although installing has been reported by then; a cancel at configuring
    // leaves the new one in place.
    const std::vector<Case> cases{
        {"downloading", false}, {"mounting", false},   {"installing", false},
        {"verifying", false},   {"configuring", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancelAt);
        SetUp();
        installPrevious();
        serveRetroArch();
        const CancelToken token;
        const auto outcome = runTask(RetroArchInstaller::install(
                                         [&](const Stage& stage) {
                                             stages.append(stageName(stage));
                                             // Comparing names lets the table use plain text. The
                                             // stage is recorded first, so it is the last one in
                                             // the list after the cancel.
                                             if (stageName(stage) == QLatin1String(c.cancelAt))
                                                 token.cancel();
                                         },
                                         token, QStringLiteral("x86_64")),
                                     30000);
        ASSERT_TRUE(outcome->done);
        // A cancel at configuring ends as cancelled too, even though the new RetroArch stays.
        EXPECT_TRUE(outcome->errorAs<TaskCancelled>());
        EXPECT_EQ(stageOrder().last(), QLatin1String(c.cancelAt));
        // Together with the next check this shows that exactly one of the two installs is there,
        // never a mixture and never neither.
        EXPECT_EQ(installedFiles().contains(QStringLiteral("previous.txt")), !c.replaced);
        EXPECT_EQ(installedFiles().contains(QStringLiteral("AppRun")), c.replaced);
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(RetroArchInstallerTest, TheFlowModelsCancelStopsTheDownloadAndReturnsToConfirm)
{
    // The listing comes from SetUp(); only the archive is replaced by a body long enough to be
    // interrupted.
    server.answer(archivePath, CannedResponse{200, QByteArray(50000, 'x'), {}, true, 0, 0, 1000});
    RetroArchInstallerViewModel model(RetroArchInstallTarget::updateRetroArch());
    model.start();
    // The listing is sent first by the same server but is far shorter than 1000 bytes. More than
    // 1000 can only be reached while the archive is being sent, so the cancel does not fall into
    // the version lookup.
    ASSERT_TRUE(processEventsUntil([&] { return server.bodyBytesSent() > 1000; }));
    model.cancel();
    ASSERT_TRUE(
        processEventsUntil([&] { return model.phase() == RetroArchInstallerViewModel::Phase::confirm(); }));
    // The shader pack is missing from the list, so nothing more was requested after the cancel.
    EXPECT_EQ(requestedPaths(), (QStringList{RetroArchInstaller::stableIndexPath, archivePath}));
    EXPECT_FALSE(QFileInfo::exists(RetroArchPaths::installedAppDir()));
    EXPECT_EQ(leftovers(), QStringList());
}
