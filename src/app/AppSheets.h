#pragma once

#include "ui/WindowPresenter.h"

#include <QList>
#include <QString>

#include <functional>

class FirstRunScreens;
class UrlOpener;
class WelcomeScreen;
struct AppContext;

// The application's own sheets over the main window, one row each: the disclaimer, the about
// window, the help pages and the welcome screen's scan sheets. A new application sheet adds its
// row here; the main window's frontend sheets are rows of MainWindowSheets.
namespace AppSheets {

inline const QString disclaimer = QStringLiteral("disclaimer");
inline const QString about = QStringLiteral("about");

// What the rows make their dialogs from.
struct Sources {
    AppContext& context;
    FirstRunScreens& firstRun;
    UrlOpener& urlOpener;
    std::function<void()> quit;
    // Runs when the disclaimer closes.
    std::function<void()> disclaimerClosed;
    // The welcome screen on show when one of its sheets opens.
    std::function<WelcomeScreen*()> welcome;
};

QList<WindowPresenter::Row> rows(const Sources& sources);

} // namespace AppSheets
