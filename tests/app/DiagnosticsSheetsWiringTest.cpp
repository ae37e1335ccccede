/*
 * Opens the two diagnostics sheets by their ids in the whole application and checks that they
 * belong to the main window, finish their work and go away when closed. Each test first enters the
 * frontend, then presents a sheet through the window's presenter. The sheets work asynchronously,
 * so every step waits on the sheet's own state before reading or closing it.
 */
#include "AppShellFixture.h"
#include "app/AppSheets.h"
#include "core/SecurityScopedBookmarkManager.h"
#include "ui/WindowPresenter.h"
#include "ui/settings/BookmarkRepairSheet.h"
#include "ui/settings/BookmarkRepairState.h"
#include "ui/settings/OverlayDiagnosticsSheet.h"
#include "ui/settings/OverlayDiagnosticsState.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

class DiagnosticsSheetsWiringTest : public AppShellFixture {
  protected:
    // Hides the fixture's method of the same name: this one also writes a library of one game and
    // starts the application. Library and root are set up before makeController(), so that
    // start-up finds them.
    void enterFrontend()
    {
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
    WindowPresenter& presenter() { return window().presenter(); }
    static bool gone(const QPointer<QDialog>& dialog)
    {
        // Runs pending deleteLater() calls now, as plain event processing may leave them queued.
        // The QPointer is null only once the dialog is really destroyed, not just hidden.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog.isNull();
    }
    // The one row the repair sheet shows once complete: reachable or not.
    bool repairRootRow()
    {
        presenter().present(AppSheets::bookmarkRepair);
        drainEvents();
        QPointer<QDialog> dialog = presenter().currentDialog();
        auto* sheet = qobject_cast<BookmarkRepairSheet*>(dialog.data());
        // ASSERT macros return void and don't compile in a function returning bool, hence EXPECT
        // with an early return. The test has already failed by the time false is returned.
        EXPECT_TRUE(sheet);
        if (!sheet)
            return false;
        EXPECT_EQ(sheet->parentWidget(), &window());
        EXPECT_TRUE(processEventsUntil([sheet] { return sheet->state().isComplete(); }));
        // A copy, because the rows are still read after the sheet has been deleted below.
        const QList<BookmarkRepairState::Row> rows = sheet->state().rows();
        EXPECT_EQ(rows.size(), 1);
        // value(0) gives a default row when the list is empty, so a failed size check doesn't lead
        // to a read out of range.
        screenshot(*sheet, rows.value(0).reachable ? QStringLiteral("wiring-bookmark-repair-green")
                                                   : QStringLiteral("wiring-bookmark-repair-red"));
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("bookmarkRepairClose")),
                          Qt::LeftButton);
        EXPECT_TRUE(processEventsUntil([&] { return gone(dialog); }));
        EXPECT_EQ(rows.value(0).key, SecurityScopedBookmarkManager::romRootBookmarkKey);
        return rows.value(0).reachable;
    }
};

} // namespace

// Takes the same key through three states, opening a new sheet for each: no bookmark, a bookmark
// to an existing folder, and one whose folder has gone.
TEST_F(DiagnosticsSheetsWiringTest, RepairSheetChecksTheRomRootBookmark)
{
    enterFrontend();
    EXPECT_FALSE(repairRootRow()); // nothing stored

    ASSERT_TRUE(SecurityScopedBookmarkManager::saveBookmark(
        roms(), SecurityScopedBookmarkManager::romRootBookmarkKey));
    EXPECT_TRUE(repairRootRow());

    const QString elsewhere = dir.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(SecurityScopedBookmarkManager::saveBookmark(
        elsewhere, SecurityScopedBookmarkManager::romRootBookmarkKey));
    // Removed only after the bookmark was saved, so the entry stays stored while its target is
    // missing.
    ASSERT_TRUE(QDir(elsewhere).removeRecursively());
    EXPECT_FALSE(repairRootRow()); // the folder was removed
}

TEST_F(DiagnosticsSheetsWiringTest, OverlaySheetOpensByIdOverTheWindow)
{
    enterFrontend();
    presenter().present(AppSheets::overlayDiagnostics);
    drainEvents();
    QPointer<QDialog> dialog = presenter().currentDialog();
    auto* sheet = qobject_cast<OverlayDiagnosticsSheet*>(dialog.data());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->parentWidget(), &window());
    ASSERT_TRUE(processEventsUntil([sheet] { return !sheet->state().isLoading(); }));
    screenshot(*sheet, QStringLiteral("wiring-overlay-diagnostics"));
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("overlayDiagnosticsClose")),
                      Qt::LeftButton);
    EXPECT_TRUE(processEventsUntil([&] { return gone(dialog); }));
    // Closing by the sheet's own button must also clear the presenter's current sheet, not just
    // destroy the dialog.
    EXPECT_FALSE(presenter().current());
}
