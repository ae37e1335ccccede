#pragma once

#include "core/ConsoleType.h"

#include <QWidget>

class BrowserContext;
class BrowserModel;
class FilterPopover;
class GameListModel;
class LibraryIndexer;
class QLabel;
class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;
struct AppContext;

// The game browser of one system: the left pane with the sort menu, the filter button and the
// list of displayed games (or a placeholder when there are none).
class GameBrowserView : public QWidget {
    Q_OBJECT
  public:
    inline static const QString leftPaneWidthKey = QStringLiteral("gameBrowserLeftPaneWidth");

    GameBrowserView(ConsoleType console, AppContext& context, BrowserContext& browserContext,
                    LibraryIndexer& indexer, QWidget* parent = nullptr);

    BrowserModel& model() { return *m_model; }
    QMenu* sortMenu() const { return m_sortMenu; }
    FilterPopover* filterPopover() const { return m_filterPopover; }

    // Computes the list and the selection; called when the browser comes on screen.
    void appear();

  private:
    QWidget* makeLeftPane();
    void retranslate();
    void showSortOption();
    void showFilterState();
    void showList();
    void showSelection();

    AppContext& m_context;
    BrowserModel* m_model;
    GameListModel* m_listModel;
    QToolButton* m_sortButton = nullptr;
    QMenu* m_sortMenu = nullptr;
    QToolButton* m_filterButton = nullptr;
    FilterPopover* m_filterPopover = nullptr;
    QStackedWidget* m_listArea = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_placeholderText = nullptr;
};
