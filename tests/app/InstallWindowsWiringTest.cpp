/*
 * Checks how the install, BIOS and diagnostics dialogs reach the main window by the two ways used
 * here. Requests and flags set on the window's state must make the matching sheet appear, and
 * closing that sheet must clear the request or flag again. The diagnostics windows are presented
 * straight by id, with no state behind them. Both tests first enter the frontend, and each dialog
 * is closed through its own button before the next one is asked for.
 */
#include "AppShellFixture.h"
#include "app/AppSheets.h"
#include "ui/WindowPresenter.h"
#include "ui/install/BIOSImportSheet.h"
#include "ui/install/BIOSStatusWindow.h"
#include "ui/install/RetroArchDiagnosticsWindow.h"
#include "ui/install/RetroArchInstallSheet.h"
#include "ui/main/MainWindowState.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

class InstallWindowsWiringTest : public AppShellFixture {
  protected:
    // The application on its systems page, whose state asks for the sheets.
    void enterFrontend()
    {
        // A game and a root are needed here: with them the start ends on the welcome page, whose
        // button leads on to the frontend.
        writeGames({{QStringLiteral("Megadrive/sonic.md"), QStringLiteral("Mega Drive")}});
        configureRoot();
        makeController();
        startAndSettle();
        auto* enter = controller->page(RouterState::Route::welcome)
                          ->findChild<QPushButton*>(QStringLiteral("welcomeEnterButton"));
        ASSERT_TRUE(processEventsUntil([enter] { return enter->isVisible(); }, 30000));
        QTest::mouseClick(enter, Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([this] { return route() == RouterState::Route::frontend; }, 30000));
    }
    // The same state the frontend page works with: tests set requests on it and read them back
    // after a close, to see that the sheet cleared them.
    MainWindowState& state() { return window().frontendState(controller->context()); }
    WindowPresenter& presenter() { return window().presenter(); }
    // Closes the open sheet as the user does, with its close button.
    void closeWith(const char* button)
    {
        // Held in a QPointer because closing deletes the dialog: the pointer turns null by itself,
        // which is what gone() looks at.
        QPointer<QDialog> dialog = presenter().currentDialog();
        ASSERT_TRUE(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return gone(dialog); }));
    }
    // Whether the object is deleted, once the deletions asked for so far have run.
    static bool gone(const QPointer<QDialog>& dialog)
    {
        // Qt holds back deleteLater() until control returns to the right event loop level, so the
        // pending deletions are sent here by hand. Without this the pointer could stay set
        // although the dialog was already given up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog.isNull();
    }
    static QString confirmBody(QDialog* dialog)
    {
        return dialog->findChild<QLabel*>(QStringLiteral("installConfirmBody"))->text();
    }
};

} // namespace

TEST_F(InstallWindowsWiringTest, LaunchRequestsShowTheirSheetsOnTheWindow)
{
    enterFrontend();

    state().setCoreInstallRequest(CoreInstallRequest::make(QStringLiteral("snes9x_libretro.so")));
    drainEvents();
    EXPECT_EQ(presenter().current(), RetroArchInstallSheet::coreSheetId);
    // Kept past the second request, to tell a new dialog from the old one with its text changed.
    QPointer<QDialog> first = presenter().currentDialog();
    ASSERT_TRUE(qobject_cast<RetroArchInstallSheet*>(first));
    EXPECT_EQ(first->parentWidget(), &window());
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(confirmBody(first).contains(QStringLiteral("snes9x_libretro.so")));
    screenshot(*first, QStringLiteral("wiring-core-install"));

    // A second request replaces the open sheet's content.
    state().setCoreInstallRequest(CoreInstallRequest::make(QStringLiteral("genesis_plus_gx_libretro.so")));
    drainEvents();
    EXPECT_EQ(presenter().current(), RetroArchInstallSheet::coreSheetId);
    // Checked without waiting: the deletion of the first dialog must already be asked for when the
    // drain above returns.
    EXPECT_TRUE(gone(first));
    EXPECT_TRUE(
        confirmBody(presenter().currentDialog()).contains(QStringLiteral("genesis_plus_gx_libretro.so")));
    EXPECT_TRUE(presenter().queued().isEmpty());
    closeWith("installClose");
    // Closing has to reset the request, or the state would go on asking for a sheet the user has
    // closed.
    EXPECT_EQ(state().coreInstallRequest(), std::nullopt);
    EXPECT_FALSE(presenter().current());

    state().setBIOSImportRequest(
        BIOSImportRequest::make(QStringLiteral("PSX"), {QStringLiteral("scph5501.bin")}));
    drainEvents();
    EXPECT_EQ(presenter().current(), BIOSImportSheet::sheetId);
    auto* bios = qobject_cast<BIOSImportSheet*>(presenter().currentDialog());
    ASSERT_TRUE(bios);
    EXPECT_EQ(bios->model().system(), QStringLiteral("PSX"));
    closeWith("biosImportClose");
    EXPECT_EQ(state().biosImportRequest(), std::nullopt);

    // This sheet carries no request data, just a flag in the state, which must be false again
    // after the close.
    state().setShowing(MainWindowState::Sheet::retroArchInstaller, true);
    drainEvents();
    EXPECT_EQ(presenter().current(), RetroArchInstallSheet::sheetId);
    auto* installer = qobject_cast<RetroArchInstallSheet*>(presenter().currentDialog());
    ASSERT_TRUE(installer);
    EXPECT_EQ(installer->model()->target(), RetroArchInstallTarget::retroArch());
    closeWith("installCancel");
    EXPECT_FALSE(state().isShowing(MainWindowState::Sheet::retroArchInstaller));
}

TEST_F(InstallWindowsWiringTest, DiagnosticsWindowsOpenByIdOnTheWindow)
{
    enterFrontend();
    presenter().present(AppSheets::biosStatus);
    drainEvents();
    EXPECT_TRUE(qobject_cast<BIOSStatusWindow*>(presenter().currentDialog()));
    closeWith("biosStatusClose");

    presenter().present(AppSheets::retroArchDiagnostics);
    drainEvents();
    auto* diagnostics = qobject_cast<RetroArchDiagnosticsWindow*>(presenter().currentDialog());
    ASSERT_TRUE(diagnostics);
    EXPECT_EQ(diagnostics->parentWidget(), &window());
    closeWith("diagnosticsClose");
    EXPECT_FALSE(presenter().current());
}
