#pragma once

#include "core/ConsoleType.h"
#include "ui/detail/GameOnlineRunners.h"

#include <QWidget>

#include <memory>

class BrowserContext;
class BrowserModel;
class FilterPopover;
class FolderListings;
class GameInfoPanel;
class GameCentrePane;
class GameListModel;
class GamePaneState;
class LibraryIndexer;
class PaneDivider;
class QLabel;
class QLayout;
class QScrollArea;
class ThumbnailCache;
class VideoPreviewView;
class WindowPresenter;
class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;
struct AppContext;

// The game browser of one system in three panes: on the left the sort menu, the filter button and
// the list of displayed games (or a placeholder when there are none); in the centre the selected
// game's cover, Play, manual and description; on the right, while a game is selected, its
// detail panel. Two dividers set the side panes' widths, stored in the preferences. The detail
// panel is made apart, the first time it is asked for, so the list can come on screen first.
class GameBrowserView : public QWidget {
    Q_OBJECT
  public:
    // `presenter` is the main window's, handed on to the detail panel.
    GameBrowserView(ConsoleType console, AppContext& context, BrowserContext& browserContext,
                    LibraryIndexer& indexer, WindowPresenter& presenter, QWidget* parent = nullptr);

    BrowserModel& model() { return *m_model; }
    QMenu* sortMenu() const { return m_sortMenu; }
    FilterPopover* filterPopover() const { return m_filterPopover; }
    GamePaneState& panes() { return *m_panes; }
    GameCentrePane* centrePane() const { return m_centre; }
    // The detail panel in the right pane, made (showing the selected game) the first time it is
    // asked for.
    GameInfoPanel* infoPanel();
    // The panel's video preview, made the first time it is asked for.
    VideoPreviewView* videoPreview();
    // The detail panel made off screen, then shown a game and laid out for the right pane, each
    // in a turn of its own, so that putting it there later costs little more than its painting.
    void makeInfoPanel();
    void prepareInfoPanel();
    // How the detail panel's core picker installs a missing core, whenever the panel is made.
    void setInstallCore(GameOnlineRunners::InstallCore install);
    ThumbnailCache& thumbnails() { return *m_thumbnails; }
    QListView* gameList() const { return m_list; }
    // The sort and filter buttons, the list, the centre pane's controls and the detail panel's,
    // in the order they stand.
    QList<QWidget*> tabStops() const;
    // The line under the sort menu that says how many games the top bar's search found.
    QWidget* searchLine() const { return m_searchLine; }
    QLabel* searchCount() const { return m_searchCount; }

    // New media was installed for a ROM: its picture, listing and cover are looked up again.
    void mediaInstalled(const QString& romPath);

    // Computes the list and the selection; called when the browser comes on screen.
    void appear();
    // Loads the font engines its first painting draws with (titles, buttons, rows, the cover's
    // caption), each the first time costing a font match and a font file opened.
    void loadFonts() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* makeLeftPane();
    QLayout* makeListHeader();
    QWidget* makeSortButton();
    QWidget* makeSearchLine();
    QWidget* makeListArea();
    QWidget* makeGameList();
    QWidget* makePlaceholder();
    void layoutPanes();
    void showDetails();
    void libraryChanged();
    void retranslate();
    void showSortOption();
    void showFilterState();
    void showList();
    void showSearchLine();
    void showSelection();
    // The game list's keys: the controller's events, and the page and end jumps.
    bool gameListKey(int key);
    // Logs the first paint of the game list with rows in it.
    void noteFirstRowsPainted() const;
    // How many rows the list shows whole.
    qsizetype pageRows() const;

    AppContext& m_context;
    WindowPresenter& m_presenter;
    BrowserModel* m_model;
    GameListModel* m_listModel;
    std::shared_ptr<FolderListings> m_listings;
    ThumbnailCache* m_thumbnails;
    GamePaneState* m_panes;
    QWidget* m_leftPane = nullptr;
    PaneDivider* m_leftDivider = nullptr;
    GameCentrePane* m_centre = nullptr;
    PaneDivider* m_rightDivider = nullptr;
    QScrollArea* m_rightPane = nullptr;
    GameInfoPanel* m_infoPanel = nullptr;
    bool m_infoPanelPrepared = false;
    GameOnlineRunners::InstallCore m_installCore;
    QToolButton* m_sortButton = nullptr;
    QMenu* m_sortMenu = nullptr;
    QToolButton* m_filterButton = nullptr;
    FilterPopover* m_filterPopover = nullptr;
    QWidget* m_searchLine = nullptr;
    QLabel* m_searchIcon = nullptr;
    QLabel* m_searchCount = nullptr;
    QStackedWidget* m_listArea = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_placeholderText = nullptr;
    bool m_appearing = false;
};
