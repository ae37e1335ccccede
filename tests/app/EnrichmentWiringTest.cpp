/*
 * Starts the application on a library where one of two games has no genre, goes through the
 * welcome page to the frontend, and posts the enrichment event on the bus. The presenter must
 * answer with one window-modal sheet whose parent is the main window. The event is posted with
 * nothing open, with the sheet already showing, and after the sheet was dismissed, and the events
 * are drained before each result is read.
 */
#include "AppShellFixture.h"
#include "ui/WindowPresenter.h"
#include "ui/enrich/WikidataEnrichPresenter.h"
#include "ui/enrich/WikidataEnrichSheet.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

TEST_F(AppShellFixture, TheEnrichmentRequestOpensItsSheetOnTheMainWindow)
{
    Game known = game(QStringLiteral("Known"), addROM(QStringLiteral("Megadrive/known.md")),
                      QStringLiteral("Mega Drive"), QStringLiteral("core"));
    // One game of the two gets a genre, so the sheet's intro has to count 1 and not 2.
    known.genere = QStringLiteral("Action");
    const Game missing = game(QStringLiteral("Missing"), addROM(QStringLiteral("Megadrive/missing.md")),
                              QStringLiteral("Mega Drive"), QStringLiteral("core"));
    // Library and root are written before the controller is made, so the start leads to the
    // welcome page and not to the configuration screen.
    writeLibrary({known, missing});
    configureRoot();
    makeController();
    startAndSettle();
    // The request is the main window's, answered while its systems page shows.
    auto* joypad = controller->page(RouterState::Route::welcome)
                       ->findChild<QPushButton*>(QStringLiteral("welcomeEnterButton"));
    ASSERT_TRUE(processEventsUntil([joypad] { return joypad->isVisible(); }, 30000));
    QTest::mouseClick(joypad, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([this] { return route() == RouterState::Route::frontend; }, 30000));

    AppEventBus::post(AppEvent::showWikidataEnrich);
    drainEvents();
    EXPECT_EQ(window().presenter().current(), WikidataEnrichPresenter::sheetId);
    auto* sheet = qobject_cast<WikidataEnrichSheet*>(window().presenter().currentDialog());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->parentWidget(), &window());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("wikidataIntro"))->text(),
              QStringLiteral("1 game in the library has no genre."));

    // Asked again while it shows: still the one sheet.
    AppEventBus::post(AppEvent::showWikidataEnrich);
    drainEvents();
    EXPECT_EQ(window().presenter().currentDialog(), sheet);
    // A request left in the queue would show that the second event was stored instead of being met
    // by the open sheet.
    EXPECT_TRUE(window().presenter().queued().isEmpty());

    // Closed, it can be asked for again.
    window().presenter().dismiss(WikidataEnrichPresenter::sheetId);
    drainEvents();
    EXPECT_FALSE(window().presenter().current());
    AppEventBus::post(AppEvent::showWikidataEnrich);
    drainEvents();
    EXPECT_EQ(window().presenter().current(), WikidataEnrichPresenter::sheetId);
}
