/*
 * Exercises two diagnostic dialogs and the state objects behind them. The state tests call the
 * objects directly, with no window. Most of the sheet tests pass in a held thread pool, so the
 * loading phase can be checked before the worker's answer arrives. They then release the pool,
 * pump the event loop until the state reports that it has finished, and read the widgets back by
 * object name. That order matters, because the results reach the sheet through the event loop and
 * not when the pool is released.
 */
#include "core/AppPrefs.h"
#include "core/SecurityScopedBookmarkManager.h"
#include "support/EventLoop.h"
#include "support/PoolHold.h"
#include "ui/WindowContextFixture.h"
#include "ui/settings/BookmarkRepairSheet.h"
#include "ui/settings/BookmarkRepairState.h"
#include "ui/settings/OverlayDiagnosticsSheet.h"
#include "ui/settings/OverlayDiagnosticsState.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTreeWidget>

namespace {

using Row = BookmarkRepairState::Row;

class DiagnosticsSheetsTest : public WindowContextFixture {
  protected:
    // Turns the visible row widgets back into plain rows, in the order the sheet holds them as
    // children, so a test can compare content and sorting at once. The reachable flag comes from a
    // dynamic property, which reads as false if it was never set.
    QList<Row> shownRows(BookmarkRepairSheet& sheet)
    {
        QList<Row> rows;
        for (QWidget* line : sheet.findChildren<QWidget*>(QStringLiteral("bookmarkRepairRow")))
            rows.append({line->findChild<QLabel*>(QStringLiteral("bookmarkRepairKey"))->text(),
                         line->property("reachable").toBool()});
        return rows;
    }
    // The texts of the tree's items, depth-first, indented per level.
    static QStringList treeTexts(QTreeWidget& tree)
    {
        QStringList texts;
        // A std::function is used because the lambda has to call itself by name, which an auto
        // lambda cannot do through a capture.
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
            // Two spaces per level: a section header has none, a group has two and an entry at
            // depth 2 has four, as in "    Sonic".
            QString text = QString(depth * 2, QLatin1Char(' ')) + item->text(0);
            // The second column is added only when it holds text, so entries without a hint
            // compare as their bare name.
            if (!item->text(1).isEmpty())
                text += QStringLiteral(" | ") + item->text(1);
            texts.append(text);
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            walk(tree.topLevelItem(i), 0);
        return texts;
    }
    // Expands the second level, where the groups sit, and leaves the section headers as they are.
    // Filling may still be running on return, so wait for isFilling() to turn false before reading
    // the tree.
    static void expandAll(QTreeWidget& tree)
    {
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            for (int j = 0; j < tree.topLevelItem(i)->childCount(); ++j)
                tree.topLevelItem(i)->child(j)->setExpanded(true);
    }
};

} // namespace

TEST(BookmarkRepairStateTest, ReportsThenSortedRows)
{
    BookmarkRepairState state;
    EXPECT_EQ(state.statusMessage(), QStringLiteral("Inizializzazione..."));
    EXPECT_EQ(state.title(), QStringLiteral("Riparazione Bookmark in corso"));
    EXPECT_EQ(state.symbol(), QStringLiteral("wrench.and.screwdriver.fill"));

    state.report(QStringLiteral("Verificando b..."), 0.5);
    EXPECT_EQ(state.statusMessage(), QStringLiteral("Verificando b..."));
    EXPECT_DOUBLE_EQ(state.progress(), 0.5);
    EXPECT_FALSE(state.isComplete());

    // The keys go in as b, a, B and must come out as B, a, b. The sort is case-sensitive, with
    // capitals before lower case; ignoring case would put a first. Each flag has to move with its
    // key.
    state.complete({{QStringLiteral("b"), false}, {QStringLiteral("a"), true}, {QStringLiteral("B"), true}});
    EXPECT_TRUE(state.isComplete());
    EXPECT_EQ(state.title(), QStringLiteral("Riparazione Completata"));
    EXPECT_EQ(state.symbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(
        state.rows(),
        (QList<Row>{{QStringLiteral("B"), true}, {QStringLiteral("a"), true}, {QStringLiteral("b"), false}}));
}

TEST(OverlayDiagnosticsStateTest, CountsEntriesAndDropsALateResult)
{
    using namespace OverlayDiagnostics;
    OverlayDiagnosticsState state;
    EXPECT_TRUE(state.isLoading());
    EXPECT_EQ(state.missingCount(), 0);
    // Two entries under PSX and one under Snes make 3, while counting groups would give 2.
    state.setResult({{{QStringLiteral("PSX"), {{}, {}}}, {QStringLiteral("Snes"), {{}}}}, {}, {}});
    EXPECT_FALSE(state.isLoading());
    EXPECT_EQ(state.missingCount(), 3); // entries, not groups
    EXPECT_EQ(OverlayDiagnosticsState::groupLabel(QStringLiteral("PSX"), 2), QStringLiteral("PSX (2)"));

    OverlayDiagnosticsState closed;
    // Closing comes before the result here. Since setResult() normally ends loading, a state that
    // is still loading afterwards shows the result was ignored.
    closed.close();
    closed.setResult({});
    EXPECT_TRUE(closed.isLoading());
}

TEST_F(DiagnosticsSheetsTest, RepairSheetShowsEachKeySortedAndRefusesEscWhileChecking)
{
    const QString folder = dir.filePath(QStringLiteral("kept"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString removed = dir.filePath(QStringLiteral("removed"));
    ASSERT_TRUE(QDir().mkpath(removed));
    // Sets up three cases: a points to a folder that stays, c to one deleted after its bookmark
    // was saved, and b never gets a bookmark. Only a should be reported as reachable.
    ASSERT_TRUE(SecurityScopedBookmarkManager::saveBookmark(folder, QStringLiteral("a")));
    ASSERT_TRUE(SecurityScopedBookmarkManager::saveBookmark(removed, QStringLiteral("c")));
    ASSERT_TRUE(QDir(removed).removeRecursively());

    // Declared before the sheet so that it is destroyed after it, and the pool outlives the dialog
    // using it.
    PoolHold hold;
    BookmarkRepairSheet sheet({QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}, nullptr,
                              hold.pool());
    sheet.show();
    // Nothing has come back from the worker yet: Esc and the window's close do nothing.
    EXPECT_FALSE(sheet.state().isComplete());
    EXPECT_FALSE(sheet.findChild<QPushButton*>(QStringLiteral("bookmarkRepairClose"))->isVisible());
    EXPECT_EQ(sheet.height(), BookmarkRepairSheet::runningHeight);
    screenshot(sheet, QStringLiteral("bookmark-repair-running"));
    QTest::keyClick(&sheet, Qt::Key_Escape);
    sheet.close();
    EXPECT_TRUE(sheet.isVisible());

    hold.release();
    ASSERT_TRUE(processEventsUntil([&] { return sheet.state().isComplete(); }));
    // The wait above ends as soon as the state flips, so events still queued are run before the
    // widgets are read.
    drainEvents();
    EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("bookmarkRepairStatus"))->text(),
              QStringLiteral("Completato"));
    EXPECT_EQ(sheet.findChild<QProgressBar*>()->value(), 1000);
    EXPECT_EQ(shownRows(sheet),
              (QList<Row>{
                  {QStringLiteral("a"), true}, {QStringLiteral("b"), false}, {QStringLiteral("c"), false}}));
    EXPECT_EQ(sheet.height(), BookmarkRepairSheet::completeHeight);
    screenshot(sheet, QStringLiteral("bookmark-repair-complete"));
    // The check wrote nothing back.
    EXPECT_EQ(AppPrefs::string(QStringLiteral("b")), std::nullopt);

    auto* close = sheet.findChild<QPushButton*>(QStringLiteral("bookmarkRepairClose"));
    ASSERT_TRUE(close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST_F(DiagnosticsSheetsTest, OverlaySheetWithNothingOutOfStepShowsTheEmptyTexts)
{
    configureRoot();
    makeContext();
    PoolHold hold;
    OverlayDiagnosticsSheet sheet(*library, context->localization, nullptr, hold.pool());
    sheet.show();
    EXPECT_TRUE(sheet.findChild<QWidget*>(QStringLiteral("overlayDiagnosticsLoading"))->isVisible());
    hold.release();
    ASSERT_TRUE(processEventsUntil([&] { return !sheet.state().isLoading(); }));
    auto* tree = sheet.findChild<QTreeWidget*>(QStringLiteral("overlayDiagnosticsTree"));
    ASSERT_TRUE(tree->isVisible());
    // An empty section keeps its header and gets one placeholder line. Only the first header
    // carries a count, shown even when it is zero.
    EXPECT_EQ(treeTexts(*tree), (QStringList{QStringLiteral("Games without an overlay (0)"),
                                             QStringLiteral("  Every game has an overlay."),
                                             QStringLiteral("Overlays that match no game"),
                                             QStringLiteral("  Every overlay matches a game."),
                                             QStringLiteral("Images in the ROM folders"),
                                             QStringLiteral("  No images lie in the ROM folders.")}));
}

TEST_F(DiagnosticsSheetsTest, OverlaySheetGroupsPerSystemAndFillsAGroupOnExpansion)
{
    configureRoot();
    // Crash has a matching overlay. "Alien Trilogy.cfg" is one letter off the game title "Alien
    // Trilogi", so it must appear both as a missing overlay and as an unmatched file with a
    // suggestion. The lower-case psx folder must still be grouped under PSX.
    addROM(QStringLiteral("Overlay/psx/Crash.cfg"));
    addROM(QStringLiteral("Overlay/psx/Alien Trilogy.cfg"));
    addROM(QStringLiteral("PSX/box.png"));
    makeContext();
    library->replaceAll(
        {game(QStringLiteral("Crash"), addROM(QStringLiteral("PSX/Crash.cue")), QStringLiteral("PSX"), {}),
         game(QStringLiteral("Tekken"), addROM(QStringLiteral("PSX/Tekken.cue")), QStringLiteral("PSX"), {}),
         game(QStringLiteral("Alien Trilogi"), addROM(QStringLiteral("PSX/Alien.cue")), QStringLiteral("PSX"),
              {}),
         game(QStringLiteral("Sonic"), addROM(QStringLiteral("Megadrive/s.md")), QStringLiteral("Megadrive"),
              {})},
        false);

    OverlayDiagnosticsSheet sheet(*library, context->localization);
    sheet.show();
    ASSERT_TRUE(processEventsUntil([&] { return !sheet.state().isLoading(); }));
    auto* tree = sheet.findChild<QTreeWidget*>(QStringLiteral("overlayDiagnosticsTree"));
    // Groups start collapsed and empty.
    QTreeWidgetItem* firstGroup = tree->topLevelItem(0)->child(0);
    EXPECT_FALSE(firstGroup->isExpanded());
    EXPECT_EQ(firstGroup->childCount(), 0);
    screenshot(sheet, QStringLiteral("overlay-diagnostics-collapsed"));

    expandAll(*tree);
    // Groups get their children after expansion, so reading the tree without this wait could miss
    // entries.
    ASSERT_TRUE(processEventsUntil([&] { return !sheet.isFilling(); }));
    const QStringList texts = treeTexts(*tree);
    screenshot(sheet, QStringLiteral("overlay-diagnostics-expanded"));
    // The header counts the entries of both systems; PSX has a group in every section.
    EXPECT_EQ(texts, (QStringList{
                         QStringLiteral("Games without an overlay (3)"),
                         QStringLiteral("  Megadrive (1)"),
                         QStringLiteral("    Sonic"),
                         QStringLiteral("  PSX (2)"),
                         QStringLiteral("    Alien Trilogi"),
                         QStringLiteral("    Tekken"),
                         QStringLiteral("Overlays that match no game"),
                         QStringLiteral("  PSX (1)"),
                         QStringLiteral("    Alien Trilogy.cfg | Did you mean: Alien Trilogi"),
                         QStringLiteral("Images in the ROM folders"),
                         QStringLiteral("  PSX (1)"),
                         QStringLiteral("    box.png"),
                     }));
}

TEST_F(DiagnosticsSheetsTest, OverlaySheetClosesWhileLoadingAndDropsTheLateResult)
{
    configureRoot();
    makeContext();
    PoolHold hold;
    // Allocated on the heap so the test can destroy it before the worker runs; the QPointer
    // becomes null when that happens.
    QPointer<OverlayDiagnosticsSheet> sheet =
        new OverlayDiagnosticsSheet(*library, context->localization, nullptr, hold.pool());
    sheet->show();
    auto* close = sheet->findChild<QPushButton*>(QStringLiteral("overlayDiagnosticsClose"));
    ASSERT_TRUE(sheet->state().isLoading());
    // Unlike the repair sheet, this one may be closed while its work is pending.
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(sheet->state().isClosed());
    delete sheet.data();
    // The report finishes after the sheet is gone and lands nowhere.
    hold.release();
    // Waiting first lets the worker finish and post whatever it has, and draining then delivers
    // it. In the reverse order a late delivery to the deleted sheet could go unnoticed.
    hold.pool()->waitForDone();
    drainEvents();
    EXPECT_TRUE(sheet.isNull());
}
