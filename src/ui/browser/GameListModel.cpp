#include "ui/browser/GameListModel.h"

#include "ui/ShownText.h"
#include "ui/browser/BrowserModel.h"

#include <QTextDocument>

GameListModel::GameListModel(BrowserModel& browser, QObject* parent)
    : GameRowsModel(browser.displayedIDs(), parent), m_browser(browser)
{
    connect(&m_browser, &BrowserModel::displayedGamesChanged, this, &GameListModel::displayedGamesChanged);
}

QVariant GameListModel::data(const QModelIndex& index, int role) const
{
    // The browser's list may already be the next one while rows are inserted or removed.
    if (!index.isValid() || index.row() >= ids().size() || index.row() >= m_browser.displayedCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_browser.displayedGame(index.row()).titolo;
    case Qt::ToolTipRole:
        // A tooltip would guess rich text from a plain one, and lay out all of a huge title.
        return Qt::convertFromPlainText(ShownText::of(m_browser.displayedGame(index.row()).titolo));
    case gameIDRole:
        return ids().at(index.row());
    case romPathRole:
        return m_browser.displayedGame(index.row()).rom;
    default:
        return {};
    }
}

void GameListModel::displayedGamesChanged(const GameListChange& libraryChange)
{
    follow(m_browser.displayedIDs(), libraryChange);
}
