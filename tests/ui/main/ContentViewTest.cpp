/*
 * Holds a page over a library that is not yet loaded, checks that the overlay hides the content
 * but leaves the top bar free, then marks the cache warm and expects the overlay gone.
 */
#include "ui/main/ContentView.h"

#include "services/UpdateService.h"
#include "support/ShellFixture.h"
#include "ui/AppContext.h"
#include "ui/Preferences.h"
#include "ui/input/GameControllerManager.h"
#include "ui/main/MainWindow.h"

#include <QLabel>

TEST_F(ShellFixture, TheLoadingOverlayCoversTheContentBelowTheTopBarUntilTheLibraryHasLoaded)
{
    Preferences preferences;
    NoUpdateService updates;
    GameControllerManager controller;
    GameLibraryManager library(libraryEnvironment());
    AppContext context{library,    LocalizationManager::shared(), preferences, updates,
                       controller, [] { return false; }};
    MainWindow window([] { return false; });
    auto* page = new ContentView(context, window.frontendState(context), window.presenter());
    window.showPage(page);
    window.show();
    drainEvents();

    QWidget* overlay = page->findChild<QWidget*>(QStringLiteral("loadingLibraryOverlay"));
    QWidget* content = page->findChild<QWidget*>(QStringLiteral("contentArea"));
    ASSERT_TRUE(overlay && content);
    EXPECT_TRUE(overlay->isVisible());
    // geometry() is in the parent's coordinates and rect() starts at 0,0, so the overlay must
    // start at its parent's origin and have the content's full size.
    EXPECT_EQ(overlay->geometry(), content->rect());
    EXPECT_GE(content->mapTo(page, QPoint(0, 0)).y(), page->topBarSlot()->geometry().bottom());
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("loadingLibraryText"))->text(), "Loading library…");
    screenshot(window, QStringLiteral("frontend-loading"));

    // No events are processed before the next check, so the overlay has to hide within this call.
    library.setCacheWarm(true);
    EXPECT_FALSE(overlay->isVisible());
}
