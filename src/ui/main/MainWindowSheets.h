#pragma once

#include "ui/WindowPresenter.h"
#include "ui/main/MainWindowState.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <variant>
#include <vector>

struct AppContext;

// The main window's sheets, dialogs and messages, one row each: what opens it, the presenter id
// and the factory of its dialog. The reset that clears the opener when the dialog closes follows
// from the opener. A new window fills in its row here.
namespace MainWindowSheets {

inline const QString manualScanSheet = QStringLiteral("manualScan");

// What the state holds as an item: the dialog shows the item, and a new item while the dialog is
// open goes to that dialog instead of a second one.
enum class Item { coreInstall, biosImport, scrapeProgress };

// A flag of the state, or an item: a message's text, the scrape-options sheet's preset of media
// kinds, a request, a one-game scrape's view model.
using Opener = std::variant<MainWindowState::Sheet, MainWindowState::Dialog, MainWindowState::Message, Item>;

struct Row {
    Opener opener;
    // Empty while the row has no window.
    QString id;
    // None when the dialog's own presenter registers it.
    WindowPresenter::Factory make;
};

// Every opener's row, in the order of its enumeration.
std::vector<Row> rows(AppContext& context);

// What the opener asks to show: none when nothing, else the item (invalid for a flag).
std::optional<QVariant> shown(const MainWindowState& state, const Opener& opener);
// Clears the opener once its dialog has closed.
void reset(MainWindowState& state, const Opener& opener);

// Presents and dismisses each row's dialog through `presenter` as its opener changes, and resets the
// opener when the presenter reports the dialog closed.
void bind(MainWindowState& state, WindowPresenter& presenter, const std::vector<Row>& rows);

} // namespace MainWindowSheets
