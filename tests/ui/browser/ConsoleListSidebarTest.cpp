#include "ui/browser/ConsoleListSidebar.h"
#include "support/EventLoop.h"
#include "ui/browser/ConsoleLogoButton.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QListWidget>
#include <QTest>

// Tiles made again while a tile has the keyboard (a new recently-played tile, say) keep the
// keyboard on the chosen system's tile; it does not fall to the next widget in the window.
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

    for (const QList<ConsoleType>& consoles :
         {QList<ConsoleType>{ConsoleType::recentlyPlayed, ConsoleType::nes, ConsoleType::snes,
                             ConsoleType::megadrive},
          QList<ConsoleType>{ConsoleType::snes, ConsoleType::nes}}) {
        sidebar->setConsoles(consoles);
        EXPECT_TRUE(processEventsUntil(
            [&] { return window.focusWidget() == sidebar->tile(ConsoleType::snes); }, 5000));
        EXPECT_FALSE(games->hasFocus());
    }
}
