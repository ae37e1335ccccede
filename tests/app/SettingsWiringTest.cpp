/*
 * Opens the settings window through the menu command and follows one failed folder choice through
 * it. The answer comes from the fixture's prompts, the refusal appears as a dialog of the settings
 * window, and the stored root stays as it was. Events are drained after the command, the click and
 * each close, before the outcome is read.
 */
#include "AppShellFixture.h"
#include "app/AppMenuBar.h"
#include "ui/WindowPresenter.h"
#include "ui/settings/SettingsState.h"
#include "ui/settings/SettingsWindow.h"

#include <QAction>
#include <QMessageBox>

namespace {

class SettingsWiringTest : public AppShellFixture {};

} // namespace

TEST_F(SettingsWiringTest, TheSettingsCommandOpensTheSettingsWindowWithTheApplicationsPrompts)
{
    startWithGames();
    controller->menus().settings().trigger();
    drainEvents();
    auto* settings = qobject_cast<SettingsWindow*>(controller->openWindow(AppController::settingsWindow));
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_GE(settings->width(), 760);
    EXPECT_GE(settings->height(), 640);
    EXPECT_EQ(settings->windowTitle(), "Settings");

    // The folder question goes to the application's prompts; a vanished folder is refused over
    // the settings window, not the main window.
    prompts->folderReply = dir.filePath(QStringLiteral("gone"));
    QTest::mouseClick(settings->findChild<QPushButton*>(QStringLiteral("settingsChooseFolderButton")),
                      Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(prompts->folderRequests.size(), 1);
    EXPECT_EQ(settings->presenter().current(), SettingsWindow::bookmarkFailedAlertId);
    EXPECT_EQ(settings->presenter().currentDialog()->parentWidget(), settings);
    EXPECT_FALSE(sheet());
    // The refused folder must not replace the root that the games were set up in.
    EXPECT_EQ(AppPrefs::romRootPath(), roms());
    screenshot(*settings, QStringLiteral("settings-bookmark-failed"));
    settings->presenter().currentDialog()->reject();
    drainEvents();

    // Closing drops the window; the next opening starts afresh.
    settings->close();
    drainEvents();
    auto* again = qobject_cast<SettingsWindow*>(controller->openWindow(AppController::settingsWindow));
    ASSERT_TRUE(again);
    // A failure kept from the first window would show up here, as nothing has been chosen in this
    // one.
    EXPECT_FALSE(again->state().bookmarkFailure());
    EXPECT_FALSE(again->presenter().current());
}
