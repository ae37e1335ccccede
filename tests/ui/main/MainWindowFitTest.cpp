/*
 * Builds the main window over a small library and measures what it lays out at a normal and at the
 * minimum size: cut texts, cards and tiles past their column, popovers and menus outside the
 * window, and the ring on the focused column. The fixture fills the library first, then creates
 * window and page, and polls until the browser and its detail panel are there. The two geometry
 * tests go through the size table with resizeTo before they measure, since layouts settle over
 * several event turns. All tests reach the widgets through the shared window and page, and some
 * leave screenshots.
 */
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"
#include "ui/ColumnFocusRing.h"
#include "ui/ElidedLabel.h"
#include "ui/PopoverFrame.h"
#include "ui/WindowContextFixture.h"
#include "ui/browser/ConsoleListSidebar.h"
#include "ui/browser/ConsoleLogoButton.h"
#include "ui/browser/GameBrowserView.h"
#include "ui/detail/GameInfoPanel.h"
#include "ui/detail/GameOnlineMenu.h"
#include "ui/main/AISearchPopover.h"
#include "ui/main/ContentView.h"
#include "ui/main/CustomTopBar.h"
#include "ui/main/LibrarySearchPopover.h"
#include "ui/main/MainWindow.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

// The main window in frontend mode over a library whose list and system column both scroll.
class MainWindowFitTest : public WindowContextFixture {
  protected:
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        configureRoot();
        makeContext();
        QList<Game> games;
        // Ten games in one system make its list long enough to need a vertical bar, which the
        // first test asserts.
        const QStringList titles = {"Contra",   "Zelda",       "Metroid",    "Kid Icarus", "Castlevania",
                                    "Mega Man", "Punch-Out!!", "Excitebike", "Duck Tales", "Gradius"};
        for (const QString& title : titles)
            games << game(title, addROM(QStringLiteral("NES/") + title + QStringLiteral(".nes")),
                          QStringLiteral("NES"), QStringLiteral("nestopia"));
        // One game in each of these folders gives, with NES, nine systems for the column at the
        // side.
        const QStringList folders = {"SNES", "Megadrive", "GBA", "GBC", "N64", "PSX", "FDS", "MasterSystem"};
        for (const QString& folder : folders)
            games << game(QStringLiteral("A game on ") + folder, addROM(folder + QStringLiteral("/one.bin")),
                          folder, QStringLiteral("core"));
        // The library and the preference are filled in before the window and page are constructed,
        // so both find them from the start.
        library->replaceAll(games, false);
        library->setCacheWarm(true);
        preferences.setValue(Preferences::isInFrontendKey, true);
        window = std::make_unique<MainWindow>([] { return false; });
        page = new ContentView(*context, window->frontendState(*context), window->presenter());
        window->showPage(page);
        window->show();
        ASSERT_TRUE(processEventsUntil([this] { return page->browser(); }));
        // The system can be chosen once a browser exists. The wait that follows reads
        // page->browser() anew on each poll and goes by object name, because the browser there may
        // not yet be the one for NES.
        page->state().setSelectedConsole(ConsoleType::nes);
        ASSERT_TRUE(processEventsUntil(
            [this] { return page->browser() && page->browser()->objectName() == "gameBrowser_nes"; }));
        // The detail panel comes into its pane a few turns after the games.
        ASSERT_TRUE(processEventsUntil([this] {
            const auto* panel = page->browser()->findChild<GameInfoPanel*>();
            return panel && !panel->isHidden();
        }));
    }
    void TearDown() override
    {
        // The page was built over the context, so the window goes before the fixture takes its own
        // parts down.
        window.reset();
        WindowContextFixture::TearDown();
    }

    // Resizes the window and lets every layout and deferred fit settle.
    void resizeTo(const QSize& size)
    {
        window->resize(size);
        // The result of this wait is not passed on. A size the window refuses shows up when the
        // caller compares window->size().
        processEventsUntil([this, size] { return window->size() == size; });
        drainEvents();
    }

    // The texts shown cut: labels narrower than their text (or shorter than their wrapped lines),
    // buttons narrower than what they show, and one-line labels that elide a short text.
    static QStringList cutTexts(const QWidget& root)
    {
        QStringList cut;
        const auto name = [](const QWidget* widget, const QString& text) -> QString {
            return widget->objectName() + QStringLiteral(" \"") + text + QLatin1Char('"');
        };
        for (const QLabel* label : root.findChildren<QLabel*>()) {
            // isVisibleTo asks whether the label would show if the root did, so labels on hidden
            // pages are left out whether or not the root is on screen.
            if (!label->isVisibleTo(&root) || label->text().isEmpty() || label->width() == 0)
                continue;
            const QRect room = label->contentsRect();
            // A wrapped label is judged by height at its present width: text needing 48 pixels in
            // a label 40 high is cut. An unwrapped one is judged by the width it asks for.
            const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                                : label->sizeHint().width() <= label->width();
            if (!fits || room.width() <= 0)
                cut << name(label, label->text());
        }
        // An elided text fits its width, so a width check would miss it. Comparing the text shown
        // with the text held finds it.
        for (const ElidedLabel* label : root.findChildren<ElidedLabel*>())
            if (label->isVisibleTo(&root) && label->shownText() != label->text())
                cut << name(label, label->text());
        // System tiles draw their names themselves.
        for (const QAbstractButton* button : root.findChildren<QAbstractButton*>())
            if (button->isVisibleTo(&root) && !button->text().isEmpty() &&
                !qobject_cast<const ConsoleLogoButton*>(button) &&
                button->sizeHint().width() > button->width())
                cut << name(button, button->text());
        // Empty when nothing is cut. Callers compare it with an empty list, so a failure prints
        // the widgets and texts concerned.
        return cut;
    }

    std::unique_ptr<MainWindow> window;
    // Raw pointer beside the window; TearDown resets the window alone, so use it only while the
    // window lives.
    ContentView* page = nullptr;
};

// The larger size comes first, so the second round shrinks a window that is already laid out. The
// name also ends up in screenshot names.
const struct {
    const char* name;
    QSize size;
} windowSizes[] = {
    {"1400x900", {1400, 900}},
    {"minimum", {1100, 700}},
};

} // namespace

TEST_F(MainWindowFitTest, NothingIsCutAndTheGameListNeverScrollsSideways)
{
    for (const auto& s : windowSizes) {
        SCOPED_TRACE(s.name);
        resizeTo(s.size);
        // A layout that needs more room than asked would keep the window larger. Stop here then,
        // as the measurements would belong to another size.
        ASSERT_EQ(window->size(), s.size);
        QListView* list = page->browser()->gameList();
        ASSERT_TRUE(list->verticalScrollBar()->isVisible());
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        // Every card lies within the viewport, beside the vertical bar.
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            // visualRect is in viewport coordinates, also for rows scrolled out of sight, so just
            // the horizontal edges are compared. QRect::right() is the last column inside: 299 for
            // a viewport 300 wide.
            const QRect card = list->visualRect(list->model()->index(row, 0));
            EXPECT_GE(card.left(), 0) << row;
            EXPECT_LE(card.right(), list->viewport()->width() - 1) << row;
        }
        EXPECT_EQ(cutTexts(*window), QStringList());
        // Each tile, its whole border and its name lie inside the column beside the scroll bar.
        ConsoleListSidebar* sidebar = page->sidebar();
        // The font is an optional that may still be empty after the resize. Wait for every tile to
        // have one, because it is dereferenced below.
        ASSERT_TRUE(processEventsUntil([&] {
            const QList<ConsoleLogoButton*> tiles = sidebar->tiles();
            return std::all_of(tiles.begin(), tiles.end(),
                               [](ConsoleLogoButton* tile) { return tile->shownNameFont().has_value(); });
        }));
        EXPECT_TRUE(sidebar->verticalScrollBar()->isVisible());
        for (ConsoleLogoButton* tile : sidebar->tiles()) {
            SCOPED_TRACE(tile->text().toStdString());
            // Grows the tile by 1.5 on every side to take in its border: a tile 100 wide gives a
            // frame 103 wide.
            const QRectF frame = tile->tileRect().adjusted(-1.5, -1.5, 1.5, 1.5);
            EXPECT_TRUE(QRectF(tile->rect()).contains(frame));
            // The frame is moved into viewport coordinates, where left and right can be held
            // against the visible column. Top and bottom are not checked, since the column scrolls
            // that way.
            const QRect shown(tile->mapTo(sidebar->viewport(), frame.topLeft().toPoint()),
                              frame.size().toSize());
            EXPECT_GE(shown.left(), 0);
            EXPECT_LE(shown.right(), sidebar->viewport()->width() - 1);
            // The padding counts on both sides: a tile 120 wide with a padding of 8 would leave
            // 104 for the name.
            const qreal room = tile->tileRect().width() - 2 * ConsoleLogoButton::namePadding;
            const QFont font = *tile->shownNameFont();
            // A long name may shrink its font, but not below half the normal size.
            EXPECT_GE(font.pointSizeF(), ConsoleLogoButton::namePointSize / 2);
            // The name is broken again with the tile's own font and room, then each line is
            // measured, so one overlong word is caught too.
            for (const QString& line : ConsoleLogoButton::nameLines(tile->text(), font, room))
                EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), room) << line.toStdString();
        }
        // The chosen tile scrolled into view shows its whole accent border.
        sidebar->takeKeyboard();
        // Pictures are taken at both ends of the range. The bar ends at 0, which is also how the
        // window picture and the next size find it.
        sidebar->verticalScrollBar()->setValue(sidebar->verticalScrollBar()->maximum());
        screenshot(*sidebar, QStringLiteral("sidebar-bottom-") + QString::fromLatin1(s.name));
        sidebar->verticalScrollBar()->setValue(0);
        screenshot(*sidebar, QStringLiteral("sidebar-top-") + QString::fromLatin1(s.name));
        screenshot(*window, QStringLiteral("main-window-") + QString::fromLatin1(s.name));
    }
}

// The search and natural-language popovers and the online actions menu open inside the window
// at its smallest size too, the popovers' arrows on their buttons' bottom edges.
TEST_F(MainWindowFitTest, PopoversOpenInsideTheWindowWithTheirArrowOnTheButton)
{
    for (const auto& s : windowSizes) {
        SCOPED_TRACE(s.name);
        resizeTo(s.size);
        // Popovers and menus are compared in global coordinates, so the window's inner area is
        // mapped there too, anew for each size.
        const QRect bounds(window->mapToGlobal(QPoint(0, 0)), window->size());
        auto* bar = page->topBarSlot()->findChild<CustomTopBar*>();
        ASSERT_TRUE(bar);
        const struct {
            const char* button;
            PopoverFrame* popover;
        } popovers[] = {
            {"topBarSearch", bar->searchPopover()},
            {"topBarAISearch", bar->aiSearchPopover()},
        };
        for (const auto& p : popovers) {
            SCOPED_TRACE(p.button);
            auto* button = bar->findChild<QToolButton*>(QLatin1String(p.button));
            QTest::mouseClick(button, Qt::LeftButton);
            // Checked straight after the click, with no wait: the popover has to open within the
            // click itself.
            ASSERT_TRUE(p.popover->isVisible());
            EXPECT_TRUE(bounds.contains(p.popover->frameGeometry()))
                << testing::PrintToString(p.popover->frameGeometry()) << " in "
                << testing::PrintToString(bounds);
            // The tip belongs at the middle of the button, on the row just below it: for a button
            // of 32 by 28 that is (16, 28), its last row being 27.
            const QPoint tip = p.popover->mapToGlobal(p.popover->arrowTip());
            EXPECT_EQ(tip, button->mapToGlobal(QPoint(button->width() / 2, button->height())));
            screenshot(*p.popover, QStringLiteral("popover-") + QLatin1String(p.button) + u'-' +
                                       QString::fromLatin1(s.name));
            // Closed before the next round, so the next button is clicked with no popover open.
            p.popover->hide();
        }

        auto* online = page->browser()->findChild<GameOnlineMenu*>();
        ASSERT_TRUE(online && online->button()->isVisible());
        // Where the button's own press would open it.
        QMenu* menu = online->menu();
        // popup() returns at once, where exec() would block the test until the menu closed.
        menu->popup(online->button()->mapToGlobal(QPoint(0, online->button()->height())));
        ASSERT_TRUE(processEventsUntil([&] { return menu->isVisible(); }));
        // Copied while the menu is open. Both menus are hidden before the geometry is checked, so
        // a failure there leaves no popup behind.
        const QRect menuShown = menu->geometry();
        menu->setActiveAction(online->regionMenu()->menuAction());
        online->regionMenu()->popup(menu->geometry().topRight());
        ASSERT_TRUE(processEventsUntil([&] { return online->regionMenu()->isVisible(); }));
        const QRect regionsShown = online->regionMenu()->geometry();
        screenshot(*menu, QStringLiteral("online-menu-") + QString::fromLatin1(s.name));
        online->regionMenu()->hide();
        menu->hide();
        ASSERT_FALSE(menuShown.isEmpty());
        EXPECT_TRUE(bounds.contains(menuShown));
        EXPECT_TRUE(bounds.contains(regionsShown));
        const QRect button(online->button()->mapToGlobal(QPoint(0, 0)), online->button()->size());
        // The menu must touch the button without gap or overlap, below it or flipped above. With a
        // button from row 40 to 67, the menu starts at 68 or ends at 39.
        EXPECT_TRUE(menuShown.top() == button.bottom() + 1 || menuShown.bottom() == button.top() - 1);
    }
}

// The column holding the keyboard, systems or games, carries a ring in the accent colour.
TEST_F(MainWindowFitTest, TheColumnWithTheKeyboardIsRingedInTheAccentColour)
{
    ConsoleListSidebar* sidebar = page->sidebar();
    QListView* list = page->browser()->gameList();
    auto* sidebarRing = window->findChild<ColumnFocusRing*>(QStringLiteral("consoleListSidebarFocusRing"));
    auto* listRing = window->findChild<ColumnFocusRing*>(QStringLiteral("gameListFocusRing"));
    ASSERT_TRUE(sidebarRing && listRing);
    const QColor accent = window->palette().color(QPalette::Highlight);
    // Renders the window and reads the pixel at the middle of the column's top edge. This proves
    // the ring is painted there in the accent colour, which the visibility of the ring widget
    // alone would not.
    const auto ringShown = [this, &accent](const QWidget* column) {
        const QImage picture = window->grab().toImage();
        const QPoint edge = column->mapTo(window.get(), QPoint(column->width() / 2, 0));
        return picture.pixelColor(edge).rgb() == accent.rgb();
    };
    // The ring shows once the window holds the activation, which a loaded machine may hand
    // elsewhere for a while.
    const auto ringed = [this](const ColumnFocusRing* ring) {
        return processEventsUntil([this, ring] {
            if (!window->isActiveWindow())
                window->activateWindow();
            return ring->isVisible();
        });
    };

    sidebar->takeKeyboard();
    ASSERT_TRUE(sidebar->hasKeyboard());
    EXPECT_TRUE(ringed(sidebarRing));
    EXPECT_FALSE(listRing->isVisible());
    EXPECT_TRUE(ringShown(sidebar));
    EXPECT_FALSE(ringShown(list));

    // Moving the focus must swap the rings: the wait is for the new one, and the old one has to be
    // gone by then.
    list->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(ringed(listRing));
    EXPECT_FALSE(sidebarRing->isVisible());
    EXPECT_FALSE(ringShown(sidebar));
    EXPECT_TRUE(ringShown(list));
    screenshot(*window, QStringLiteral("main-window-games-focused"));
}
