/*
 * Drives the program from the welcome page to the frontend, runs a search in the top bar's AI
 * field, and goes back again. The library is written before the controller is made, so the game is
 * in place when the program starts. Clicks and keys go to the real widgets, and the outcome is
 * read from the page's state and from route().
 */
#include "AppShellFixture.h"
#include "support/ScriptedAISearch.h"
#include "ui/main/ContentView.h"
#include "ui/main/CustomTopBar.h"
#include "ui/main/MainWindowState.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

TEST_F(AppShellFixture, TheProgramsFrontendCarriesTheTopBarWhoseSearchAndBackWork)
{
    const Game shooter = game(QStringLiteral("Axelay"), addROM(QStringLiteral("SNES/axelay.sfc")),
                              QStringLiteral("SNES"), QStringLiteral("snes9x"));
    writeLibrary({shooter});
    configureRoot();
    makeController();
    startAndSettle();
    // The program asks Gemini; here a script answers.
    EXPECT_TRUE(controller->context().aiSearch);
    ScriptedAISearch search;
    search.immediate = LibraryAISearch::Answer::found({shooter.id});
    controller->context().aiSearch = &search;

    // The welcome page has no top bar of its own, so the one found below belongs to the frontend
    // page.
    EXPECT_FALSE(controller->page(RouterState::Route::welcome)->findChild<CustomTopBar*>());
    auto* joypad = controller->page(RouterState::Route::welcome)
                       ->findChild<QPushButton*>(QStringLiteral("welcomeEnterButton"));
    ASSERT_TRUE(processEventsUntil([joypad] { return joypad->isVisible(); }, 30000));
    QTest::mouseClick(joypad, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([this] { return route() == RouterState::Route::frontend; }, 30000));
    auto* page = static_cast<ContentView*>(controller->page(RouterState::Route::frontend));
    auto* bar = page->findChild<CustomTopBar*>();
    ASSERT_TRUE(bar && bar->isVisible());

    QTest::mouseClick(bar->findChild<QToolButton*>(QStringLiteral("topBarAISearch")), Qt::LeftButton);
    auto* field = bar->findChild<QPlainTextEdit*>(QStringLiteral("aiSearchField"));
    ASSERT_TRUE(field && field->isVisible());
    QTest::keyClicks(field, QStringLiteral("a shooter"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return page->state().aiSearchGameIDs().has_value(); }));
    EXPECT_EQ(page->state().aiSearchGameIDs(), QList<QUuid>{shooter.id});
    // The scripted answer holds one ID, the shooter's, which gives the count of 1.
    EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("aiSearchStatus"))->text(), "1 risultati");
    QTest::keyClick(field, Qt::Key_Escape);

    QTest::mouseClick(bar->findChild<QToolButton*>(QStringLiteral("topBarBack")), Qt::LeftButton);
    EXPECT_EQ(route(), RouterState::Route::welcome);
    EXPECT_EQ(page->state().selectedConsole(), std::nullopt);
    // The script is a local of this test and is destroyed before the fixture's controller, so the
    // context must not keep its address.
    controller->context().aiSearch = nullptr;
}
