#include "ui/browser/ConsoleListSidebar.h"
#include "support/EventLoop.h"
#include "support/Screenshot.h"
#include "ui/browser/ConsoleLogoButton.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

// Tiles made again while a tile has the keyboard (a new recently-played tile, say) keep the
// keyboard on the chosen system's tile at once; it is not left without a widget until the new
// tiles show, nor does it fall to the next widget in the window.
TEST(ConsoleListSidebarTest, TheKeyboardStaysOnTheChosenTileWhenTheTilesAreMadeAgain)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* sidebar = new ConsoleListSidebar(&window);
    auto* games = new QListWidget(&window);
    layout->addWidget(sidebar);
    layout->addWidget(games);
    window.resize(800, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    sidebar->setConsoles({ConsoleType::nes, ConsoleType::snes, ConsoleType::megadrive});
    sidebar->setSelectedConsole(ConsoleType::snes);
    sidebar->takeKeyboard();
    ASSERT_TRUE(
        processEventsUntil([&] { return window.focusWidget() == sidebar->tile(ConsoleType::snes); }, 5000));

    int made = 0;
    for (const QList<ConsoleType>& consoles :
         {QList<ConsoleType>{ConsoleType::recentlyPlayed, ConsoleType::nes, ConsoleType::snes,
                             ConsoleType::megadrive},
          QList<ConsoleType>{ConsoleType::snes, ConsoleType::nes}}) {
        sidebar->setConsoles(consoles);
        EXPECT_EQ(window.focusWidget(), sidebar->tile(ConsoleType::snes));
        EXPECT_TRUE(sidebar->hasKeyboard());
        drainEvents();
        EXPECT_EQ(window.focusWidget(), sidebar->tile(ConsoleType::snes));
        EXPECT_FALSE(games->hasFocus());
        // The new tiles once their names are fitted, the chosen one with the keyboard's ring.
        EXPECT_TRUE(processEventsUntil(
            [&] {
                return std::ranges::all_of(sidebar->tiles(), [](ConsoleLogoButton* tile) {
                    return tile->showsLogo() || tile->shownNameFont();
                });
            },
            5000));
        saveScreenshot(*sidebar, QStringLiteral("sidebar-tiles-made-again-%1").arg(++made));
    }
}

// The system chosen as the page comes on screen (or on tiles made again) is drawn chosen at once;
// a change of choice eases the old tile out and the new one in.
TEST(ConsoleListSidebarTest, OnlyAChangeOfChoiceEases)
{
    struct Case {
        const char* name;
        std::optional<ConsoleType> before;
        bool tilesAfterChoice;
        bool eases;
    };
    const Case cases[] = {
        {"first choice", std::nullopt, false, false},
        {"tiles made after the choice", std::nullopt, true, false},
        {"another system", ConsoleType(ConsoleType::nes), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleListSidebar sidebar;
        if (!c.tilesAfterChoice)
            sidebar.setConsoles({ConsoleType::nes, ConsoleType::snes});
        if (c.before)
            sidebar.setSelectedConsole(c.before);
        sidebar.setSelectedConsole(ConsoleType::snes);
        if (c.tilesAfterChoice)
            sidebar.setConsoles({ConsoleType::nes, ConsoleType::snes});
        ConsoleLogoButton* chosen = sidebar.tile(ConsoleType::snes);
        EXPECT_TRUE(chosen->isSelected());
        EXPECT_EQ(chosen->emphasis() < 1.0, c.eases) << chosen->emphasis();
        // The first frame: a first choice shows its tile chosen already.
        if (!c.eases) {
            sidebar.resize(260, 320);
            saveScreenshot(sidebar, QStringLiteral("sidebar-first-choice-") +
                                        QString::fromLatin1(c.name).replace(u' ', u'-'));
        }
        // Once settled both ways end alike.
        const ConsoleLogoButton* other = sidebar.tile(ConsoleType::nes);
        EXPECT_TRUE(
            processEventsUntil([&] { return chosen->emphasis() == 1.0 && other->emphasis() == 0.0; }, 5000));
        EXPECT_EQ(chosen->shownScale(), 1.0);
    }
}

// Tiles made again while the pointer rests on the column (a first game played, a first favourite,
// a rescan that adds a system). The keys scroll the column under the resting pointer, so the tile
// the pointer is over is not the one last told of the hover: as the old tiles go, the one under
// the pointer is entered. Nothing reached meanwhile may see the old tiles, none is left behind,
// and only the tile under the pointer is drawn lifted.
TEST(ConsoleListSidebarTest, TilesAreMadeAgainUnderThePointer)
{
    const QList<ConsoleType> systems{ConsoleType::arcade,    ConsoleType::nes,     ConsoleType::snes,
                                     ConsoleType::megadrive, ConsoleType::gameboy, ConsoleType::psx};
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* sidebar = new ConsoleListSidebar(&window);
    layout->addWidget(sidebar);
    layout->addWidget(new QListWidget(&window));
    window.resize(800, 320);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    sidebar->setConsoles(systems);
    sidebar->setSelectedConsole(ConsoleType::arcade);
    ASSERT_TRUE(processEventsUntil([&] { return sidebar->verticalScrollBar()->maximum() > 0; }, 5000));

    ConsoleLogoButton* hovered = sidebar->tile(ConsoleType::nes);
    const QPoint pointer = hovered->mapToGlobal(hovered->rect().center());
    QCursor::setPos(pointer);
    QTest::mouseMove(hovered, hovered->rect().center());
    ASSERT_TRUE(processEventsUntil([&] { return sidebar->hoveredConsole() == ConsoleType::nes; }, 5000));
    ASSERT_TRUE(hovered->isHovered());
    // Down scrolls the column; the pointer stays where it was.
    sidebar->verticalScrollBar()->setValue(ConsoleLogoButton::tileSize.height());
    const auto under = [&] { return qobject_cast<ConsoleLogoButton*>(QApplication::widgetAt(pointer)); };
    ASSERT_TRUE(under() && under() != hovered);

    int made = 0;
    for (const QList<ConsoleType>& consoles :
         {QList<ConsoleType>{ConsoleType::recentlyPlayed} + systems, systems, systems.mid(0, 3)}) {
        SCOPED_TRACE(++made);
        sidebar->setConsoles(consoles);
        drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(sidebar->findChildren<ConsoleLogoButton*>().size(), consoles.size());
        for (ConsoleLogoButton* tile : sidebar->tiles())
            EXPECT_EQ(tile->isHovered(), sidebar->hoveredConsole() == tile->console())
                << tile->objectName().toStdString();
        // The pointer leaves for the game list and comes back over the new tiles.
        QTest::mouseMove(&window, QPoint(window.width() - 20, 20));
        ConsoleLogoButton* last = sidebar->tiles().last();
        sidebar->ensureWidgetVisible(last);
        QTest::mouseMove(last, last->rect().center());
        EXPECT_TRUE(processEventsUntil([&] { return sidebar->hoveredConsole() == last->console(); }, 5000));
        EXPECT_TRUE(last->isHovered());
    }
    saveScreenshot(*sidebar, QStringLiteral("sidebar-tiles-made-again-under-the-pointer"));
}
