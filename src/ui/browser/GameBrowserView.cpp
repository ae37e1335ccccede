/*
 * Builds one console's browser, with the game list, the centre pane and the info panel side by
 * side, and ties them to one BrowserModel. Clicks and keys do not change the panes directly: they
 * go to the model, the pane state or the controller, and the model's signals come back to showList
 * and showSelection, which update the highlight, the details and the pane widths. The thumbnails
 * and the centre pane share m_listings, so cached listings must be dropped before pictures are
 * looked up again. The info panel is made on demand and then kept for the view's life.
 */
#include "ui/browser/GameBrowserView.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"
#include "media/MediaInstallNotifier.h"
#include "ui/AppContext.h"
#include "ui/BuiltInText.h"
#include "ui/ColumnFocusRing.h"
#include "ui/Icons.h"
#include "ui/Preferences.h"
#include "ui/TextStyle.h"
#include "ui/browser/BrowserModel.h"
#include "ui/browser/BrowserPanes.h"
#include "ui/browser/CoverCarouselView.h"
#include "ui/browser/FilterPopover.h"
#include "ui/browser/FolderListings.h"
#include "ui/browser/GameCentrePane.h"
#include "ui/browser/GameListModel.h"
#include "ui/browser/GamePaneState.h"
#include "ui/browser/GameRowDelegate.h"
#include "ui/browser/LibraryIndexer.h"
#include "ui/browser/PaneDivider.h"
#include "ui/browser/SearchCountLine.h"
#include "ui/browser/ThumbnailCache.h"
#include "ui/detail/GameInfoPanel.h"
#include "ui/detail/GameOnlineActions.h"
#include "ui/detail/VideoPreviewView.h"
#include "ui/input/NavigationKeys.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A missing value reads as an empty string, which is no number, so it gives the fallback just as
// unreadable text does. The range is not checked here.
double storedWidth(const Preferences& preferences, const QString& key, double fallback)
{
    bool ok = false;
    const double width = preferences.string(key).value_or(QString()).toDouble(&ok);
    return ok ? width : fallback;
}

} // namespace

// m_listModel and m_panes are built on m_model, and m_thumbnails on m_listings. Members are
// initialised in the order the class declares them, not in the order of this list, so the class
// must declare m_model and m_listings first.
GameBrowserView::GameBrowserView(ConsoleType console, AppContext& context, BrowserContext& browserContext,
                                 LibraryIndexer& indexer, WindowPresenter& presenter, QWidget* parent)
    : QWidget(parent), m_context(context), m_presenter(presenter),
      m_model(new BrowserModel(
          console, indexer, browserContext, context.preferences,
          [] { return AppPrefs::romRootPath().has_value(); }, this)),
      m_listModel(new GameListModel(*m_model, this)), m_listings(std::make_shared<FolderListings>()),
      m_thumbnails(new ThumbnailCache(m_listings, {}, this)),
      m_panes(new GamePaneState(*m_model, context.library, context.controller, this))
{
    setObjectName(QStringLiteral("gameBrowser_") + console.rawValue());
    // Made before the connections below, which need the list it creates.
    m_leftPane = makeLeftPane();
    m_leftPane->setParent(this);
    m_leftDivider = new PaneDivider(context.preferences, BrowserPanes::leftWidthKey, true, this);
    m_centre = new GameCentrePane(*m_panes, context.localization, m_listings, this);
    m_rightDivider = new PaneDivider(context.preferences, BrowserPanes::rightWidthKey, false, this);
    m_rightPane = new QScrollArea(this);
    m_rightPane->setObjectName(QStringLiteral("rightPane"));
    m_rightPane->setWidgetResizable(true);
    m_rightPane->setFrameShape(QFrame::NoFrame);

    // Either stored width lays the panes out again, whoever wrote it; other preferences are
    // ignored.
    connect(&context.preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == BrowserPanes::leftWidthKey || key == BrowserPanes::rightWidthKey)
            layoutPanes();
    });
    connect(&indexer, &LibraryIndexer::changed, this, &GameBrowserView::libraryChanged);
    connect(&MediaInstallNotifier::shared(), &MediaInstallNotifier::mediaInstalled, this,
            [this](const QString& romPath) { mediaInstalled(romPath); });
    connect(m_thumbnails, &ThumbnailCache::pictureReady, m_list->viewport(), qOverload<>(&QWidget::update));
    connect(m_panes, &GamePaneState::selectionMoved, this, [this] {
        // Controller and key moves bring the selection on screen; clicks leave the list where it is.
        if (m_list->currentIndex().isValid())
            m_list->scrollTo(m_list->currentIndex());
    });

    connect(m_model, &BrowserModel::sortOptionChanged, this, &GameBrowserView::showSortOption);
    connect(m_model, &BrowserModel::filtersChanged, this, &GameBrowserView::showFilterState);
    connect(m_model, &BrowserModel::displayedGamesChanged, this, &GameBrowserView::showList);
    connect(m_model, &BrowserModel::selectionChanged, this, &GameBrowserView::showSelection);
    connect(&m_context.localization, &LocalizationManager::currentLanguageChanged, this,
            &GameBrowserView::retranslate);
    // The buttons, menu actions and labels were made without text and get it here.
    retranslate();
    // The placeholder page shows until showList knows whether there are games.
    m_listArea->setCurrentIndex(1);
}

QWidget* GameBrowserView::makeLeftPane()
{
    auto* pane = new QFrame;
    pane->setObjectName(QStringLiteral("browserLeftPane"));
    pane->setAutoFillBackground(true);
    QPalette shade = pane->palette();
    // Black at 38 of 255, about 15 percent, darkens whatever lies behind. The frame paints it only
    // because autoFillBackground is on.
    shade.setColor(QPalette::Window, QColor(0, 0, 0, 38));
    pane->setPalette(shade);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(8, 12, 8, 12);
    column->setSpacing(0);
    column->addLayout(makeListHeader());
    column->addWidget(makeSearchLine());
    // The stretch gives the list area all the height that the header and search line leave.
    column->addWidget(makeListArea(), 1);
    return pane;
}

// The sort menu's button on the left, the filter button on the right.
QLayout* GameBrowserView::makeListHeader()
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 8, 8);
    header->addWidget(makeSortButton());
    header->addStretch(1);

    m_filterButton = new QToolButton;
    m_filterButton->setObjectName(QStringLiteral("filterButton"));
    m_filterButton->setAutoRaise(true);
    // Made once and reused; its choices are refreshed on each opening.
    m_filterPopover = new FilterPopover(*m_model, m_context.localization, this);
    connect(m_filterButton, &QToolButton::clicked, this, [this] { m_filterPopover->popUp(m_filterButton); });
    header->addWidget(m_filterButton);
    return header;
}

// A button whose menu holds one checkable action per sort option.
QWidget* GameBrowserView::makeSortButton()
{
    m_sortButton = new QToolButton;
    m_sortButton->setObjectName(QStringLiteral("sortMenuButton"));
    m_sortButton->setAutoRaise(true);
    m_sortButton->setPopupMode(QToolButton::InstantPopup);
    m_sortButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_sortButton->setIcon(Icons::symbol(QStringLiteral("arrow.up.arrow.down")));
    m_sortMenu = new QMenu(m_sortButton);
    m_sortMenu->setObjectName(QStringLiteral("sortMenu"));
    auto* group = new QActionGroup(m_sortMenu);
    // Choosing one option unticks the former one.
    group->setExclusive(true);
    for (LibrarySortOption option : LibrarySortOption::allCases()) {
        QAction* action = m_sortMenu->addAction(QString());
        action->setObjectName(QStringLiteral("sort_") + option.rawValue());
        // The raw value is the link back from an action to its option: retranslate finds the name
        // by it and showSortOption the tick.
        action->setData(option.rawValue());
        action->setCheckable(true);
        group->addAction(action);
        // `triggered` comes from the user's choice and not from setChecked, so showSortOption can
        // move the tick without choosing again. The option is captured by value because the loop
        // variable changes.
        connect(action, &QAction::triggered, m_model, [this, option] { m_model->chooseSortOption(option); });
    }
    // The button does not take ownership through setMenu; the menu is freed as its child.
    m_sortButton->setMenu(m_sortMenu);
    return m_sortButton;
}

// The accent magnifier and the count of the search's matches, while a search fills the list.
QWidget* GameBrowserView::makeSearchLine()
{
    m_searchLine = new QWidget;
    m_searchLine->setObjectName(QStringLiteral("searchLine"));
    auto* row = new QHBoxLayout(m_searchLine);
    row->setContentsMargins(8, 0, 8, 8);
    row->setSpacing(4);
    m_searchIcon = new QLabel;
    row->addWidget(m_searchIcon);
    m_searchCount = new QLabel;
    m_searchCount->setObjectName(QStringLiteral("searchMatchCount"));
    // The text is shown literally, so characters such as "<" are not read as markup.
    m_searchCount->setTextFormat(Qt::PlainText);
    m_searchCount->setWordWrap(true);
    m_searchCount->setFont(TextStyle::font(TextStyle::Style::caption, m_searchCount->font()));
    m_searchCount->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_searchCount, 1);
    m_searchLine->hide();
    return m_searchLine;
}

// The game list, or the placeholder when no game is displayed.
QWidget* GameBrowserView::makeListArea()
{
    m_listArea = new QStackedWidget;
    // The order of adding fixes the page numbers used by showList and the constructor: 0 is the
    // list, 1 the placeholder.
    m_listArea->addWidget(makeGameList());
    new ColumnFocusRing(*m_list);
    m_listArea->addWidget(makePlaceholder());
    return m_listArea;
}

QWidget* GameBrowserView::makeGameList()
{
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("gameList"));
    // One row is measured for all of them, which keeps long lists quick. pageRows also counts on
    // equal heights.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Rows take the viewport's width and are laid out again when it changes, so the list never
    // scrolls sideways.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setModel(m_listModel);
    m_list->setItemDelegate(new GameRowDelegate(*m_thumbnails, m_list));
    m_list->setSpacing(GameRowDelegate::rowSpacing / 2);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Making a row current must not scroll by itself, or clicks and refreshes would move the list.
    // Scrolling is left to the selectionMoved handler.
    m_list->setAutoScroll(false);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->setFrameShape(QFrame::NoFrame);
    // Both filters are needed: key presses arrive at the list, paint events at its viewport.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The game's id is passed on rather than its row, because rows shift with sorting,
        // filtering and searching.
        m_model->selectGame(index.data(GameListModel::gameIDRole).toUuid());
    });
    return m_list;
}

// A controller symbol over the text that says why no game is listed.
QWidget* GameBrowserView::makePlaceholder()
{
    auto* placeholder = new QWidget;
    placeholder->setObjectName(QStringLiteral("emptyListPlaceholder"));
    auto* placeholderColumn = new QVBoxLayout(placeholder);
    placeholderColumn->setSpacing(8);
    // Equal stretches above and below keep the symbol and text in the middle.
    placeholderColumn->addStretch(1);
    auto* symbol = new QLabel;
    symbol->setPixmap(
        Icons::symbol(QStringLiteral("gamecontroller"), palette().color(QPalette::PlaceholderText))
            .pixmap(QSize(36, 36)));
    symbol->setAlignment(Qt::AlignCenter);
    placeholderColumn->addWidget(symbol);
    m_placeholderText = new QLabel;
    m_placeholderText->setObjectName(QStringLiteral("emptyListText"));
    m_placeholderText->setAlignment(Qt::AlignCenter);
    m_placeholderText->setWordWrap(true);
    m_placeholderText->setForegroundRole(QPalette::PlaceholderText);
    placeholderColumn->addWidget(m_placeholderText);
    placeholderColumn->addStretch(1);
    return placeholder;
}

void GameBrowserView::appear()
{
    // The list and the selection are shown once, when both are known.
    m_appearing = true;
    // Signals sent during this call may reach showSelection, which returns at once while the flag
    // is set.
    m_model->appear();
    m_appearing = false;
    // The placeholder's text depends on the model's current console, so it is set again now.
    // showList then ends in the showSelection that was held back.
    retranslate();
    showList();
}

// Makes Qt load each font in use ahead of time, so that the first paint does not have to wait for
// it.
void GameBrowserView::loadFonts() const
{
    // These two are used only while painting and belong to no child widget, so the search through
    // the children would miss them.
    QList<QFont> fonts = {GameRowDelegate::titleFont(m_list->font()), m_centre->cover()->captionFont()};
    for (const QWidget* child : findChildren<QWidget*>())
        fonts.append(child->font());
    // Many widgets share a font; its key lets each one be loaded once.
    QSet<QString> loaded;
    for (const QFont& font : std::as_const(fonts))
        if (!loaded.contains(font.key())) {
            loaded.insert(font.key());
            // The height itself is not wanted: asking for it makes Qt load the font.
            QFontMetricsF(font).height();
        }
}

GameInfoPanel* GameBrowserView::infoPanel()
{
    // The panel is filled and laid out while still hidden. setWidget then hands it to the scroll
    // area, which owns it from there on; later calls return the same panel.
    prepareInfoPanel();
    if (m_rightPane->widget() != m_infoPanel)
        m_rightPane->setWidget(m_infoPanel);
    return m_infoPanel;
}

QList<QWidget*> GameBrowserView::tabStops() const
{
    // Listed from left to right, as the panes stand.
    QList<QWidget*> stops{m_sortButton, m_filterButton, m_list};
    stops.append(m_centre->tabStops());
    // Until the pane has taken the panel, it is a hidden child and must not receive the focus.
    if (m_infoPanel && m_rightPane->widget() == m_infoPanel)
        stops.append(m_infoPanel->tabStops());
    return stops;
}

VideoPreviewView* GameBrowserView::videoPreview()
{
    GameInfoPanel* panel = infoPanel();
    // Asked first, because videoPreview() makes the preview if there is none yet. Only a new one
    // needs the layout step, and one already shown or hidden explicitly keeps that state.
    const bool made = !panel->hasVideoPreview();
    VideoPreviewView* preview = panel->videoPreview();
    if (made) {
        // The preview joins a panel on screen: shown and fitted in this turn, so that no frame
        // draws the panel's rows squeezed into its former height.
        if (!preview->testAttribute(Qt::WA_WState_ExplicitShowHide))
            preview->show();
        // Sent rather than posted, so the scroll area refits the panel before this function
        // returns.
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(m_rightPane, &request);
    }
    return preview;
}

void GameBrowserView::makeInfoPanel()
{
    if (m_infoPanel)
        return;
    // One panel whose game follows the selection, so its own state outlives a change of game; a
    // hidden child until the pane takes it.
    m_infoPanel = new GameInfoPanel(m_context, m_presenter, this);
    m_infoPanel->hide();
    // Hands on the function stored so far. setInstallCore updates an existing panel, so the two
    // may be called in either order.
    m_infoPanel->onlineActions().runners().installCore = m_installCore;
}

void GameBrowserView::prepareInfoPanel()
{
    makeInfoPanel();
    // The first call does the work; afterwards showDetails keeps the game current and the scroll
    // area the size.
    if (std::exchange(m_infoPanelPrepared, true))
        return;
    // A null id stands for no selection.
    m_infoPanel->state().setGameId(m_model->selectedGameID().value_or(QUuid()));
    m_infoPanel->ensurePolished();
    const QWidget* viewport = m_rightPane->viewport();
    // The panel gets the viewport's width and at least its height. In a viewport of 320 x 700, a
    // panel needing 900 becomes 900 high and one needing 500 becomes 700.
    m_infoPanel->resize(viewport->width(),
                        std::max(m_infoPanel->heightForWidth(viewport->width()), viewport->height()));
    // Places the rows now, before the panel is first shown.
    if (QLayout* layout = m_infoPanel->layout())
        layout->activate();
}

void GameBrowserView::setInstallCore(GameOnlineRunners::InstallCore install)
{
    m_installCore = std::move(install);
    if (m_infoPanel)
        m_infoPanel->onlineActions().runners().installCore = m_installCore;
}

void GameBrowserView::mediaInstalled(const QString& romPath)
{
    // The listing goes first: a picture search started by the next two calls would otherwise read
    // the old one and miss the new file. For "/roms/a/game.zip" the listing of "/roms/a" is
    // dropped.
    m_listings->drop(QFileInfo(romPath).path());
    m_thumbnails->invalidateROM(romPath);
    m_centre->mediaInstalled(romPath);
}

void GameBrowserView::libraryChanged()
{
    // Any folder may have changed, so all listings go, again before the pictures.
    m_listings->clear();
    m_thumbnails->invalidateAll();
    // Only schedules a repaint, in which the visible rows are drawn with the emptied thumbnail
    // cache.
    m_list->viewport()->update();
    showDetails();
}

void GameBrowserView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The panes are placed by hand, with no layout to follow the new size.
    layoutPanes();
}

void GameBrowserView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The accent symbols follow the palette (once the panes are made).
    if (event->type() == QEvent::PaletteChange && m_searchIcon) {
        // The symbols are made in the highlight colour of the moment, so a new palette needs new
        // ones.
        showFilterState();
        showSearchLine();
    }
}

bool GameBrowserView::eventFilter(QObject* watched, QEvent* event)
{
    // The paint is only observed and goes on to the viewport.
    if (watched == m_list->viewport() && event->type() == QEvent::Paint)
        noteFirstRowsPainted();
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Navigation keys are used up here, so the list does not also move its own highlight.
        if (gameListKey(key->key()))
            return true;
        // The list's type-ahead search would move the highlight away from the selected game.
        const QString text = key->text();
        // Swallows plain printable keys: "m" stops here, while Ctrl+F and Tab, whose text is not
        // printable, go on to the list.
        return !text.isEmpty() && text.front().isPrint() &&
               !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    }
    return QWidget::eventFilter(watched, event);
}

void GameBrowserView::noteFirstRowsPainted() const
{
    // Once per process, after the paint that first draws rows has reached the screen.
    static bool noted = false;
    const int rows = m_listModel->rowCount();
    if (noted || rows == 0)
        return;
    noted = true;
    // Queued to run from the event loop once this paint is over, and dropped if the list is
    // destroyed first.
    QMetaObject::invokeMethod(
        m_list, [rows] { AppLog::general().info(QStringLiteral("Games on screen: %1 rows").arg(rows)); },
        Qt::QueuedConnection);
}

bool GameBrowserView::gameListKey(int key)
{
    const NavigationKeys::Move move = NavigationKeys::gameList(key);
    // Jumps are handled here because they need the number of rows on a page. Other moves go to the
    // controller, and the result tells eventFilter whether the key was used.
    if (move.kind == NavigationKeys::Move::Kind::jump) {
        m_panes->jump(move.jump, pageRows());
        return true;
    }
    return NavigationKeys::send(move, m_context.controller, GameControllerManager::FocusZone::games);
}

qsizetype GameBrowserView::pageRows() const
{
    // Rows of one height from one row's start to the next, the first `spacing` from the top.
    const int rows = m_listModel->rowCount();
    if (rows == 0)
        return 1;
    const QRect first = m_list->visualRect(m_listModel->index(0));
    // Measured between two rows, so the distance is right however far the list is scrolled. A
    // single row has no neighbour and its pitch is worked out from its height.
    const int pitch = rows > 1 ? m_list->visualRect(m_listModel->index(1)).top() - first.top()
                               : first.height() + m_list->spacing();
    // Guards the division below.
    if (pitch <= 0)
        return 1;
    // Counts the rows that fit whole. With a viewport of 400, spacing 2, rows of 40 and a pitch of
    // 42, (400 - 2 - 40) / 42 is 8, plus the first row makes 9: the ninth ends at 378, a tenth
    // would end at 420.
    const int shown = (m_list->viewport()->height() - m_list->spacing() - first.height()) / pitch + 1;
    return std::max(shown, 1);
}

void GameBrowserView::layoutPanes()
{
    const bool selected = m_model->selectedGame().has_value();
    const BrowserPanes::Layout panes = BrowserPanes::layout(
        width(), selected,
        storedWidth(m_context.preferences, BrowserPanes::leftWidthKey, BrowserPanes::defaultLeftWidth),
        storedWidth(m_context.preferences, BrowserPanes::rightWidthKey, BrowserPanes::defaultRightWidth));
    const int h = height();
    int x = 0;
    // Each call starts where the last one ended, so the calls must run from left to right. Widths
    // are cut to whole pixels before they are added, which leaves no gap or overlap between
    // neighbours.
    const auto place = [&x, h](QWidget* widget, int w) {
        widget->setGeometry(x, 0, w, h);
        x += w;
    };
    place(m_leftPane, int(panes.left));
    place(m_leftDivider, BrowserPanes::dividerWidth);
    // The divider gets the uncut width and the limits that hold for the present window size.
    m_leftDivider->setPane(panes.left, BrowserPanes::minimumLeftWidth, panes.leftMax);
    place(m_centre, int(panes.centre));
    // Without a selection both are hidden and keep their old geometry, which is set anew when they
    // show again.
    m_rightDivider->setVisible(selected);
    m_rightPane->setVisible(selected);
    if (selected) {
        place(m_rightDivider, BrowserPanes::dividerWidth);
        m_rightDivider->setPane(panes.right, BrowserPanes::minimumRightWidth, panes.rightMax);
        place(m_rightPane, int(panes.right));
    }
}

void GameBrowserView::showDetails()
{
    // Without a selection the pane is hidden and the panel lets go of its game, edits included.
    if (m_infoPanel)
        m_infoPanel->state().setGameId(m_model->selectedGameID().value_or(QUuid()));
    m_centre->refresh();
    // Comes last because the selection decides whether the right pane is visible and how wide the
    // centre is.
    layoutPanes();
}

void GameBrowserView::retranslate()
{
    const LocalizationManager& localization = m_context.localization;
    // An action whose data names no known option keeps its text.
    for (QAction* action : m_sortMenu->actions())
        if (const auto option = LibrarySortOption::fromRawValue(action->data().toString()))
            action->setText(option->displayName(localization));
    m_filterButton->setToolTip(
        BuiltInText::text(localization, QStringLiteral("filters"), QStringLiteral("Filtri")));
    // With no current console both comparisons are false, which leads to the general text.
    const std::optional<ConsoleType>& console = m_model->currentConsole();
    if (console == ConsoleType::neogeo)
        m_placeholderText->setText(BuiltInText::text(localization, QStringLiteral("no_games_found_neogeo"),
                                                     QStringLiteral("No Neo Geo games found")));
    else if (console == ConsoleType::neogeocd)
        m_placeholderText->setText(BuiltInText::text(localization, QStringLiteral("no_games_found_neogeocd"),
                                                     QStringLiteral("No Neo Geo CD games found")));
    else
        m_placeholderText->setText(BuiltInText::text(localization, QStringLiteral("no_games_found"),
                                                     QStringLiteral("No games found")));
    // The sort button and the match count also carry translated text, so they are rewritten with
    // the rest.
    showSortOption();
    showFilterState();
    showSearchLine();
}

void GameBrowserView::showSortOption()
{
    const LibrarySortOption current = m_model->sortOption();
    m_sortButton->setText(current.displayName(m_context.localization));
    // Compared by raw value; the exclusive group keeps a single tick.
    for (QAction* action : m_sortMenu->actions())
        action->setChecked(action->data().toString() == current.rawValue());
}

void GameBrowserView::showFilterState()
{
    const bool active = m_model->hasActiveFilters();
    m_filterButton->setIcon(active ? Icons::symbol(QStringLiteral("line.3.horizontal.decrease.circle.fill"),
                                                   palette().color(QPalette::Highlight))
                                   : Icons::symbol(QStringLiteral("line.3.horizontal.decrease.circle")));
}

void GameBrowserView::showList()
{
    // The page follows the number of games displayed, so filters or a search without matches also
    // bring up the placeholder.
    m_listArea->setCurrentIndex(m_model->displayedCount() > 0 ? 0 : 1);
    showSearchLine();
    // The selected game may have moved to another row or left the list, so its highlight is looked
    // up again.
    showSelection();
}

void GameBrowserView::showSearchLine()
{
    const bool searching = m_model->listsSearchMatches();
    // While hidden, the line keeps its old icon and count; both are renewed when it shows again.
    m_searchLine->setVisible(searching);
    if (!searching)
        return;
    // Drawn at the screen's pixel ratio so that the small symbol stays sharp.
    m_searchIcon->setPixmap(
        Icons::symbol(QStringLiteral("magnifyingglass"), palette().color(QPalette::Highlight))
            .pixmap(QSize(14, 14), devicePixelRatioF()));
    m_searchCount->setText(SearchCountLine::text(m_model->displayedCount(), m_context.localization));
}

void GameBrowserView::showSelection()
{
    if (m_appearing)
        return;
    // Done before the row is looked up: a selected game that a filter hides keeps its details,
    // though no row is highlighted.
    showDetails();
    const std::optional<QUuid>& selected = m_model->selectedGameID();
    const int row = selected ? m_listModel->rowOf(*selected) : -1;
    // Covers both no selection and a selected game that is not in the list.
    if (row < 0) {
        m_list->clearSelection();
        return;
    }
    // In single selection this also selects the row. The list does not scroll, as its auto scroll
    // is off.
    m_list->setCurrentIndex(m_listModel->index(row));
}
