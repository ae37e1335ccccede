/*
 * Turns the application's sheets and separate windows into tables of ids and factory functions, so
 * that nothing is built until a presenter or the controller asks for it. A sheet row pairs its id
 * with a maker, which receives the main window and an argument, and with a callback for its
 * closing. The help pages and the welcome screen supply rows of their own, which are appended to
 * the list.
 */
#include "app/AppSheets.h"

#include "core/SecurityScopedBookmarkManager.h"
#include "ui/AppContext.h"
#include "ui/help/AboutDialog.h"
#include "ui/help/HelpPages.h"
#include "ui/help/PadGuideWindow.h"
#include "ui/help/ProjectInfo.h"
#include "ui/install/BIOSStatusWindow.h"
#include "ui/install/RetroArchDiagnosticsWindow.h"
#include "ui/settings/BookmarkRepairSheet.h"
#include "ui/settings/OverlayDiagnosticsSheet.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/setup/FirstRunScreens.h"
#include "ui/setup/WelcomeScreen.h"

namespace AppSheets {

QList<WindowPresenter::Row> rows(const Sources& sources)
{
    // The rows keep pointers to the objects and a copy of quit, not a reference to `sources`, so
    // they stay valid once that struct is gone. The objects themselves must outlive the rows.
    AppContext* context = &sources.context;
    FirstRunScreens* firstRun = &sources.firstRun;
    UrlOpener* opener = &sources.urlOpener;
    const std::function<void()> quit = sources.quit;
    QList<WindowPresenter::Row> all = {
        {disclaimer,
         [context, firstRun, quit](QWidget* window, const QVariant&) {
             return firstRun->makeDisclaimer(*context, quit, window);
         },
         sources.disclaimerClosed},
        {about,
         [opener](QWidget* window, const QVariant&) -> QDialog* {
             return new AboutDialog(*opener, ProjectInfo::current(), window);
         },
         [] {}},
        {biosStatus,
         [context](QWidget* window, const QVariant&) -> QDialog* {
             return new BIOSStatusWindow(context->localization, nullptr, window);
         },
         [] {}},
        {retroArchDiagnostics,
         [context](QWidget* window, const QVariant&) -> QDialog* {
             return new RetroArchDiagnosticsWindow(context->localization, {}, window);
         },
         [] {}},
        {overlayDiagnostics,
         [context](QWidget* window, const QVariant&) -> QDialog* {
             return new OverlayDiagnosticsSheet(context->library, context->localization, window);
         },
         [] {}},
        {bookmarkRepair,
         [](QWidget* window, const QVariant&) -> QDialog* {
             return new BookmarkRepairSheet({SecurityScopedBookmarkManager::romRootBookmarkKey}, window);
         },
         [] {}},
    };
    all.append(HelpPages::rows(sources.context.localization));
    // Passes the function and not a screen, so the welcome screen can be looked up when a sheet
    // opens.
    all.append(WelcomeScreen::sheets(sources.welcome));
    return all;
}

QList<Window> windows(AppContext& context, ModalPrompts& prompts)
{
    // Both factories hold references, so the context and the prompts must outlive this list. The
    // title keys are the ones the menu items for these windows use, which keeps the two texts the
    // same.
    return {
        {settingsWindow, QStringLiteral("settings"), QSize(760, 640),
         [&context, &prompts] { return new SettingsWindow(context, prompts); }},
        {padGuideWindow, QStringLiteral("menu_pad_guide"), QSize(1000, 700),
         [&context] { return new PadGuideWindow(context.localization); }},
    };
}

} // namespace AppSheets
