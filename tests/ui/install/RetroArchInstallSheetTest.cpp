/*
 * Takes the RetroArch install sheet through its pages: confirm, progress or spinner, success and
 * failure. Most tests put fake installers behind the sheet: confirm() starts an install, the test
 * then reports stages through the fake, and finish() ends it with success or an exception. Results
 * come back through the event loop, so the tests wait for a page or for an object's deletion
 * before they check. The last test leaves the fakes out and installs a core over HTTP from a local
 * server.
 */
#include "ui/install/RetroArchInstallSheet.h"

#include "installing/BuildServer.h"
#include "platform/RetroArchPaths.h"
#include "platform/TaskCancelled.h"
#include "support/ArchiveBuilder.h"
#include "support/ElfStub.h"
#include "support/FakeInstallers.h"
#include "support/FileTree.h"
#include "support/LoopbackHttpServer.h"
#include "support/QStringPrinter.h"
#include "ui/Spinner.h"
#include "ui/help/HelpPageDialog.h"
#include "ui/help/HelpPages.h"
#include "ui/install/InstallWindowsFixture.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <stdexcept>

namespace {

using Phase = RetroArchInstallerViewModel::Phase;
using CoreStage = RetroArchCoreInstaller::Stage;
using RAStage = RetroArchInstaller::Stage;

const QString coreName = QStringLiteral("snes9x_libretro.so");

class RetroArchInstallSheetTest : public InstallWindowsFixture {
  protected:
    // A sheet over the fake installers, shown as the settings window opens it.
    RetroArchInstallSheet* open(const RetroArchInstallTarget& target, LocalizationManager* tables = nullptr)
    {
        // The sheet has no parent. It is freed when closed, through WA_DeleteOnClose, or in
        // TearDown() if the test left it open.
        auto* sheet =
            new RetroArchInstallSheet(target, tables ? *tables : localization(), nullptr, fake.installers());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->show();
        // Kept as a QPointer, which turns null once the sheet is deleted, so TearDown() can delete
        // each entry without freeing a closed sheet twice.
        sheets.append(sheet);
        return sheet;
    }
    void TearDown() override
    {
        // The sheets go first, while the fake installers they were given still exist.
        for (const QPointer<RetroArchInstallSheet>& sheet : sheets)
            delete sheet.data();
        // A model left waiting for its install ends before the fake installers go.
        if (fake.coreInstalls + fake.retroArchInstalls > 0) {
            // A test may have ended the install itself, and the check on `ended` keeps it from
            // being finished twice.
            if (!fake.ended)
                fake.finish(std::make_exception_ptr(TaskCancelled()));
            // finish() alone is not enough: the install must also have returned before the fixture
            // destroys the fake it uses.
            EXPECT_TRUE(processEventsUntil([this] { return fake.returned; }));
        }
        drainEvents();
        InstallWindowsFixture::TearDown();
    }

    static QString page(RetroArchInstallSheet& sheet)
    {
        // The sheet keeps its pages in one stack, and the object name of the current page tells
        // which phase is on screen.
        return sheet.findChild<QStackedWidget*>()->currentWidget()->objectName();
    }
    static QString text(RetroArchInstallSheet& sheet, const char* name)
    {
        // Finds a label on whichever page it lies, shown or not, so a text can be checked before
        // its page is reached.
        return sheet.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    static QPushButton* button(RetroArchInstallSheet& sheet, const char* name)
    {
        return sheet.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // Presses the confirm button and waits for the installer to begin.
    void confirm(RetroArchInstallSheet& sheet)
    {
        // The sum covers both kinds of target, but the counters must be zero beforehand or the
        // wait ends at once. A test that confirms a second sheet therefore replaces the fake
        // first. A failed ASSERT leaves this helper, not the calling test.
        QTest::mouseClick(button(sheet, "installConfirm"), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([this] { return fake.coreInstalls + fake.retroArchInstalls > 0; }));
    }

    FakeInstallers fake;
    QList<QPointer<RetroArchInstallSheet>> sheets;
};

} // namespace

TEST_F(RetroArchInstallSheetTest, EachTargetShowsItsOwnTexts)
{
    struct Case {
        RetroArchInstallTarget target;
        const char* title;
        const char* confirmTitle;
        const char* confirmButton;
        const char* successBody;
    };
    const std::vector<Case> cases{
        {RetroArchInstallTarget::core(coreName), "Install Core", "Install the Missing Core?", "Install",
         "The core is installed. Start the game again."},
        {RetroArchInstallTarget::retroArch(), "Install RetroArch", "Install RetroArch?", "Install",
         "RetroArch is installed and set up. Start the game again."},
        {RetroArchInstallTarget::updateRetroArch(), "Update RetroArch", "Update RetroArch?", "Update",
         "RetroArch is up to date. Zorvane uses its own copy from now on."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        RetroArchInstallSheet& sheet = *open(c.target);
        EXPECT_EQ(page(sheet), QStringLiteral("installConfirmPage"));
        EXPECT_EQ(sheet.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(text(sheet, "installConfirmTitle"), QString::fromUtf8(c.confirmTitle));
        EXPECT_EQ(button(sheet, "installConfirm")->text(), QString::fromUtf8(c.confirmButton));
        EXPECT_EQ(button(sheet, "installCancel")->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(button(sheet, "installClose")->text(), QStringLiteral("Close"));
        // The success page is not open yet; its text is already set for the target when the sheet
        // is created.
        EXPECT_EQ(text(sheet, "installSuccessBody"), QString::fromUtf8(c.successBody));
        EXPECT_GE(sheet.width(), RetroArchInstallSheet::minimumWidth);
        EXPECT_GE(sheet.height(), RetroArchInstallSheet::minimumHeight);
        sheet.close();
    }
    // The core's confirmation names its file; the update says where its copy goes.
    EXPECT_TRUE(text(*open(RetroArchInstallTarget::core(coreName)), "installConfirmBody").contains(coreName));
    RetroArchInstallSheet& update = *open(RetroArchInstallTarget::updateRetroArch());
    EXPECT_TRUE(text(update, "installConfirmBody").contains(QStringLiteral("its own copy")));
    screenshot(update, QStringLiteral("install-update-confirm"));

    // A table without the core's format shows its key, without the file name.
    QTemporaryDir tables;
    // This table holds two keys and neither belongs to the confirmation page, so both lookups
    // below fall back to the key itself. The key has no placeholder, hence no file name in the
    // body.
    FileTree::write(tables.filePath(QStringLiteral("Localizations/en.json")),
                    R"({"installer_core_title": "Core", "close": "Close"})");
    LocalizationManager bare(tables.path(), {QStringLiteral("en")});
    RetroArchInstallSheet& keyed = *open(RetroArchInstallTarget::core(coreName), &bare);
    EXPECT_EQ(text(keyed, "installConfirmBody"), QStringLiteral("installer_core_confirm_body_format"));
    EXPECT_EQ(text(keyed, "installConfirmTitle"), QStringLiteral("installer_core_confirm_title"));
    keyed.close();
}

// Reports the stages of a running core install one by one, then lets it succeed, and checks that
// the page follows the latest report. A measured stage shows the progress page with a percentage,
// the others a spinner.
TEST_F(RetroArchInstallSheetTest, EachPhaseHasItsPage)
{
    RetroArchInstallSheet& sheet = *open(RetroArchInstallTarget::core(coreName));
    screenshot(sheet, QStringLiteral("install-core-confirm"));
    confirm(sheet);

    struct Case {
        std::optional<CoreStage> stage;
        const char* page;
        const char* stageText;
        const char* percent; // for a measured stage
    };
    // The first case sends nothing and checks what the sheet shows right after confirming.
    // Percentages are rounded down: 0.999 gives 99%, so 100% appears at 1.0 and not before.
    const std::vector<Case> cases{
        {std::nullopt, "installProgressPage", "Downloading the core…", "0%"},
        {CoreStage::downloading(0.42), "installProgressPage", "Downloading the core…", "42%"},
        {CoreStage::downloading(0.999), "installProgressPage", "Downloading the core…", "99%"},
        {CoreStage::downloading(1.0), "installProgressPage", "Downloading the core…", "100%"},
        {CoreStage::extracting(), "installSpinnerPage", "Unpacking the core…", nullptr},
        {CoreStage::installing(), "installSpinnerPage", "Installing the core…", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stageText);
        if (c.stage)
            fake.coreProgress(*c.stage);
        EXPECT_EQ(page(sheet), QString::fromLatin1(c.page));
        if (c.percent) {
            // The progress page and the spinner page have separate stage labels, so the one to
            // read depends on the kind of stage.
            EXPECT_EQ(text(sheet, "installProgressStage"), QString::fromUtf8(c.stageText));
            EXPECT_EQ(text(sheet, "installPercent"), QString::fromLatin1(c.percent));
        } else {
            EXPECT_EQ(text(sheet, "installSpinnerStage"), QString::fromUtf8(c.stageText));
            EXPECT_TRUE(sheet.findChild<Spinner*>()->isVisible());
        }
    }
    // Goes back from installing to downloading just for the picture.
    fake.coreProgress(CoreStage::downloading(0.5));
    screenshot(sheet, QStringLiteral("install-core-downloading"));
    fake.coreProgress(CoreStage::extracting());
    screenshot(sheet, QStringLiteral("install-core-extracting"));

    // Without an exception the install ends in success. The result reaches the sheet through the
    // event loop, hence the wait.
    fake.finish();
    ASSERT_TRUE(processEventsUntil([&] { return page(sheet) == QStringLiteral("installSuccessPage"); }));
    EXPECT_EQ(text(sheet, "installSuccessTitle"), QStringLiteral("Installation Complete"));
    screenshot(sheet, QStringLiteral("install-core-success"));
    // The OK button closes the sheet, which deletes itself later, so `sheet` must not be used
    // after the wait below.
    QPointer<RetroArchInstallSheet> guard(&sheet);
    QTest::mouseClick(button(sheet, "installSuccessOk"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return gone(guard); }));

    // RetroArch's first stage has no measure: a spinner.
    fake = FakeInstallers();
    RetroArchInstallSheet& retroArch = *open(RetroArchInstallTarget::retroArch());
    confirm(retroArch);
    EXPECT_EQ(page(retroArch), QStringLiteral("installSpinnerPage"));
    EXPECT_EQ(text(retroArch, "installSpinnerStage"),
              QStringLiteral("Looking up the latest RetroArch version…"));
    // The first report with a measure moves the sheet from the spinner to a percentage: 0.25 gives
    // 25%. This install is left running, and TearDown() ends it.
    fake.retroArchProgress(RAStage{RAStage::Kind::downloading, 0.25});
    EXPECT_EQ(text(retroArch, "installPercent"), QStringLiteral("25%"));
    screenshot(retroArch, QStringLiteral("install-retroarch-downloading"));
}

// The model has to outlive its sheet: closing asks for the cancellation and frees the sheet, while
// the install ends later, when the test says so. Just one cancel may be sent, however the sheet is
// closed.
TEST_F(RetroArchInstallSheetTest, ClosingWhileRunningCancelsOnceAndTheInstallStillEnds)
{
    struct Case {
        const char* how;
        std::function<void(RetroArchInstallSheet&)> close;
    };
    const std::vector<Case> cases{
        {"close button",
         [](RetroArchInstallSheet& s) { QTest::mouseClick(button(s, "installClose"), Qt::LeftButton); }},
        {"escape", [](RetroArchInstallSheet& s) { QTest::keyClick(&s, Qt::Key_Escape); }},
        {"window close", [](RetroArchInstallSheet& s) { s.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // A new fake per case, so that the cancel count starts at zero. The previous install is
        // over by then, since the loop waits for its model to go.
        fake = FakeInstallers();
        RetroArchInstallSheet& sheet = *open(RetroArchInstallTarget::core(coreName));
        confirm(sheet);
        QPointer<RetroArchInstallerViewModel> model = sheet.model();
        std::optional<Phase> last;
        // The model is also the context object, so the connection ends with it. The lambda writes
        // to `last`, which stays valid because the loop waits for the model to go before the
        // variable leaves scope.
        QObject::connect(model, &RetroArchInstallerViewModel::phaseChanged, model,
                         [&last, model] { last = model->phase(); });
        QPointer<RetroArchInstallSheet> guard(&sheet);
        c.close(sheet);
        // Counted before events are processed again, so the cancel is sent during the close itself
        // and not when the sheet is deleted.
        EXPECT_EQ(fake.coreCancels, 1);
        ASSERT_TRUE(processEventsUntil([&] { return gone(guard); }));

        // The install ends after the sheet: the model goes back to confirm, then goes too.
        ASSERT_FALSE(model.isNull());
        // The fake does not end by itself when cancelled. Ending it here, after the sheet is gone,
        // is what makes the install outlast the sheet.
        fake.finish(std::make_exception_ptr(TaskCancelled()));
        ASSERT_TRUE(processEventsUntil([&] { return gone(model); }));
        // A cancelled install leads back to the confirm phase and is not treated as a failure.
        EXPECT_EQ(last, Phase::confirm());
        // Still one: neither the end of the install nor the deletion of the model sends a second
        // cancel.
        EXPECT_EQ(fake.coreCancels, 1);
    }

    // Outside a running install, closing only closes.
    fake = FakeInstallers();
    RetroArchInstallSheet& idle = *open(RetroArchInstallTarget::core(coreName));
    QPointer<RetroArchInstallSheet> guard(&idle);
    QTest::mouseClick(button(idle, "installCancel"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return gone(guard); }));
    // The install never began, so there is nothing to cancel, and TearDown() has no install to
    // wait for.
    EXPECT_EQ(fake.coreCancels, 0);
    EXPECT_EQ(fake.coreInstalls, 0);
}

TEST_F(RetroArchInstallSheetTest, AFailureShowsItsMessageAndTheGuideOpensOverTheSheet)
{
    RetroArchInstallSheet& sheet = *open(RetroArchInstallTarget::retroArch());
    confirm(sheet);
    // The tags are there on purpose: the label must show them as typed, which the plain-text check
    // below confirms. The curly quotes also have to survive the trip through a UTF-8 std::string.
    const QString message =
        QStringLiteral("<b>Could not write</b> “/data/RetroArch”: No space left on device");
    fake.finish(std::make_exception_ptr(std::runtime_error(message.toStdString())));
    ASSERT_TRUE(processEventsUntil([&] { return page(sheet) == QStringLiteral("installFailurePage"); }));
    auto* shown = sheet.findChild<QLabel*>(QStringLiteral("installFailureMessage"));
    EXPECT_EQ(shown->text(), message);
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    EXPECT_EQ(text(sheet, "installFailureTitle"), QStringLiteral("Installation Failed"));
    screenshot(sheet, QStringLiteral("install-failure"));

    QTest::mouseClick(button(sheet, "installGuide"), Qt::LeftButton);
    // Found by its object name among the sheet's children, so the guide is owned by the sheet it
    // opens over.
    auto* guide = sheet.findChild<HelpPageDialog*>(HelpPages::setupGuide);
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(guide->parentWidget(), &sheet);
    // Window modality blocks the guide's parent window, not the whole application.
    EXPECT_EQ(guide->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet.isVisible());
    screenshot(*guide, QStringLiteral("install-failure-guide"));

    QPointer<HelpPageDialog> guideGuard(guide);
    // Closing the guide must delete it and leave the sheet on its failure page, with no cancel
    // sent to the installer.
    guide->reject();
    ASSERT_TRUE(processEventsUntil([&] { return gone(guideGuard); }));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(page(sheet), QStringLiteral("installFailurePage"));
    EXPECT_EQ(fake.retroArchCancels, 0);
}

TEST_F(RetroArchInstallSheetTest, InstallsACoreFromTheBuildServer)
{
    LoopbackHttpServer server;
    // Set before the install starts, so that the download goes to the local server.
    AppPrefs::setValue(BuildServer::baseUrlKey, server.url({}).toString());
    const QString archive = dir.filePath(QStringLiteral("core.zip"));
    ASSERT_TRUE(ArchiveBuilder::writeZip(archive,
                                         {ArchiveBuilder::Entry::file(coreName, ElfStub::bytes({}, 20000))}));
    // The one path the server is told to answer: the nightly folder for Linux x86_64 plus the
    // core's name and .zip, ending in snes9x_libretro.so.zip.
    server.answer(QStringLiteral("/nightly/linux/x86_64/latest/") + coreName + QStringLiteral(".zip"),
                  CannedResponse{200, FileTree::read(archive), {}, true, 0, 0, -1});

    // Built directly because open() would pass the fake installers. The fake's counters stay at
    // zero, so TearDown() deletes this sheet without waiting for a fake install.
    auto* sheet = new RetroArchInstallSheet(RetroArchInstallTarget::core(coreName), localization());
    sheets.append(sheet);
    sheet->show();
    QTest::mouseClick(button(*sheet, "installConfirm"), Qt::LeftButton);
    // Waits for either outcome, so a failed install ends the wait at once and its message is
    // printed by the check below.
    ASSERT_TRUE(processEventsUntil([&] {
        return page(*sheet) == QStringLiteral("installSuccessPage") ||
               page(*sheet) == QStringLiteral("installFailurePage");
    }));
    EXPECT_EQ(page(*sheet), QStringLiteral("installSuccessPage"))
        << text(*sheet, "installFailureMessage").toStdString();
    // The bytes must equal those packed into the archive, which covers the download, the unpacking
    // and the final place under the core's own name.
    EXPECT_EQ(FileTree::read(RetroArchPaths::coresDir() + u'/' + coreName), ElfStub::bytes({}, 20000));
}
