#pragma once

#include "ui/WindowPresenter.h"

#include <QList>
#include <QSize>
#include <QString>

#include <functional>

class FirstRunScreens;
class ModalPrompts;
class UrlOpener;
class WelcomeScreen;
struct AppContext;

// The application's own sheets over the main window, one row each: the disclaimer, the about
// window, the BIOS status and RetroArch diagnostics windows, the help pages and the welcome
// screen's scan sheets; and its windows of their own, the settings and the controller guide. A
// new application sheet or window adds its row here; the main window's frontend sheets are rows
// of MainWindowSheets.
namespace AppSheets {

inline const QString disclaimer = QStringLiteral("disclaimer");
inline const QString about = QStringLiteral("about");
inline const QString settingsWindow = QStringLiteral("settings");
inline const QString padGuideWindow = QStringLiteral("padguide");
// The diagnostics sheets the menus open; each registers its row when it exists.
inline const QString biosStatus = QStringLiteral("biosStatus");
inline const QString retroArchDiagnostics = QStringLiteral("retroArchDiagnostics");
inline const QString overlayDiagnostics = QStringLiteral("overlayDiagnostics");
inline const QString bookmarkRepair = QStringLiteral("bookmarkRepair");

// A window of its own: made on first opening, then brought forward.
struct Window {
    QString id;
    // The title's text key.
    QString titleKey;
    // The size it asks for, within the screen's room.
    QSize size;
    std::function<QWidget*()> make;
};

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
// `prompts` asks the settings window's folder question.
QList<Window> windows(AppContext& context, ModalPrompts& prompts);

} // namespace AppSheets
