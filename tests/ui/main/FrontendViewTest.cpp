#include "ui/main/ContentView.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/SupportedLanguage.h"
#include "launching/RetroArchLauncher.h"
#include "media/CoverResolver.h"
#include "media/MediaInstallNotifier.h"
#include "support/FakeControllerInput.h"
#include "support/QStringPrinter.h"
#include "ui/ColumnFocusRing.h"
#include "ui/ElidedLabel.h"
#include "ui/FocusRing.h"
#include "ui/RoutedPage.h"
#include "ui/WindowContextFixture.h"
#include "ui/WrappingLabel.h"
#include "ui/browser/BrowserModel.h"
#include "ui/browser/ConsoleListSidebar.h"
#include "ui/browser/ConsoleLogoButton.h"
#include "ui/browser/CoverCarouselView.h"
#include "ui/browser/FilterPopover.h"
#include "ui/browser/GameBrowserView.h"
#include "ui/browser/GameCentrePane.h"
#include "ui/browser/GameListModel.h"
#include "ui/browser/GamePaneState.h"
#include "ui/browser/LibraryIndexer.h"
#include "ui/detail/GameInfoPanel.h"
#include "ui/detail/GameOnlineActions.h"
#include "ui/detail/StarRatingView.h"
#include "ui/detail/VideoPreviewView.h"
#include "ui/main/FrontendState.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowState.h"
#include "ui/main/PlayServices.h"

#include <QApplication>
#include <QComboBox>
#include <QCoroTask>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

class FrontendViewTest : public WindowContextFixture {
  protected:
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        configureRoot();
        makeContext();
        Game zelda = game(QStringLiteral("Zelda"), addROM(QStringLiteral("NES/zelda.nes")),
                          QStringLiteral("NES"), QStringLiteral("nestopia"));
        zelda.genere = QStringLiteral("Adventure");
        Game contra = game(QStringLiteral("Contra"), addROM(QStringLiteral("NES/contra.nes")),
                           QStringLiteral("NES"), QStringLiteral("nestopia"));
        contra.genere = QStringLiteral("Shooter");
        Game mario = game(QStringLiteral("Super Mario World"), addROM(QStringLiteral("SNES/mario.sfc")),
                          QStringLiteral("SNES"), QStringLiteral("snes9x"));
        Game axelay = game(QStringLiteral("Axelay"), addROM(QStringLiteral("SNES/axelay.sfc")),
                           QStringLiteral("SNES"), QStringLiteral("snes9x"));
        axelay.genere = QStringLiteral("Shooter");
        library->replaceAll({zelda, contra, mario, axelay}, false);
        library->setCacheWarm(true);
        window = std::make_unique<MainWindow>([] { return false; });
        page = new ContentView(*context, window->frontendState(*context), window->presenter());
        window->resize(1280, 800);
        window->showPage(page);
        window->show();
        ASSERT_TRUE(processEventsUntil([this] { return page->sidebar()->tiles().size() == 2; }));
        // The browser shows a few turns after its system is chosen, its detail panel a few later.
        ASSERT_TRUE(browserSettled());
    }
    void TearDown() override
    {
        CoverResolver::setFolderLister({});
        window.reset();
        WindowContextFixture::TearDown();
    }
    QStringList listed() const
    {
        QStringList titles;
        const QAbstractItemModel* model = list()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            titles << model->index(row, 0).data().toString();
        return titles;
    }
    QListView* list() const { return page->browser()->findChild<QListView*>(QStringLiteral("gameList")); }
    // Waits for the page to show the browser of that system.
    bool showsBrowserOf(ConsoleType console) const
    {
        return processEventsUntil([this, console] {
            return page->browser() && page->browser()->objectName() == "gameBrowser_" + console.rawValue();
        });
    }
    // Waits until the browser shows with its detail panel in its pane and the panel's video
    // preview, as the page shows once settled.
    bool browserSettled() const
    {
        const bool settled = processEventsUntil([this] {
            const GameBrowserView* browser = page->browser();
            const auto* panel = browser ? browser->findChild<GameInfoPanel*>() : nullptr;
            return panel && !panel->isHidden() && panel->findChild<VideoPreviewView*>();
        });
        // The pane lays the panel out again for its preview.
        drainEvents();
        return settled;
    }
    // Runs the event loop one turn at a time until `reached` holds, so no step of the browser's
    // making is passed over.
    static bool stepUntil(const std::function<bool()>& reached)
    {
        const QDeadlineTimer deadline(30000);
        while (!reached() && !deadline.hasExpired())
            QCoreApplication::processEvents();
        return reached();
    }
    static QString focusedName()
    {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
    void chooseGame(GameControllerManager::Direction direction)
    {
        controller.setFocusZone(GameControllerManager::FocusZone::games);
        controller.sendDirection(direction);
    }

    std::unique_ptr<MainWindow> window;
    ContentView* page = nullptr;
};

// Runs `before` ahead of each of the page's browser steps, in the same turn.
class BeforeBrowserSteps : public QObject {
  public:
    explicit BeforeBrowserSteps(std::function<void()> before) : m_before(std::move(before))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer && watched->objectName() == QLatin1String("browserTurn"))
            m_before();
        return false;
    }

  private:
    std::function<void()> m_before;
};

} // namespace

TEST_F(FrontendViewTest, TilesChooseASystemWhoseBrowserSortsAndFilters)
{
    ConsoleListSidebar* sidebar = page->sidebar();
    ConsoleLogoButton* nes = sidebar->tile(ConsoleType::nes);
    ConsoleLogoButton* snes = sidebar->tile(ConsoleType::snes);
    ASSERT_TRUE(nes && snes);
    // The first system is chosen when the frontend appears.
    EXPECT_TRUE(nes->isSelected());
    EXPECT_FALSE(snes->isSelected());
    ASSERT_TRUE(page->browser());
    EXPECT_EQ(listed(), (QStringList{"Contra", "Zelda"}));
    EXPECT_EQ(nes->width(), ConsoleListSidebar::sidebarWidth - 16);
    screenshot(*window, QStringLiteral("frontend-nes"));

    QTest::mouseClick(snes, Qt::LeftButton);
    EXPECT_EQ(page->state().selectedConsole(), ConsoleType::snes);
    EXPECT_TRUE(snes->isSelected());
    EXPECT_FALSE(nes->isSelected());
    ASSERT_TRUE(showsBrowserOf(ConsoleType::snes));
    EXPECT_EQ(listed(), (QStringList{"Axelay", "Super Mario World"}));
    EXPECT_EQ(list()->currentIndex().row(), 0);

    // Hovering lifts an unselected tile only.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(snes, &enter);
    EXPECT_EQ(sidebar->hoveredConsole(), ConsoleType::snes);
    EXPECT_DOUBLE_EQ(snes->scale(), 1.0);
    QApplication::sendEvent(nes, &enter);
    EXPECT_DOUBLE_EQ(nes->scale(), ConsoleLogoButton::hoverScale);
    // The lift and the selection's border ease to where the states say.
    const auto near = [](qreal value, qreal target) { return std::abs(value - target) < 1e-9; };
    EXPECT_TRUE(processEventsUntil([&] {
        return near(nes->shownScale(), ConsoleLogoButton::hoverScale) && near(snes->shownScale(), 1.0) &&
               near(snes->emphasis(), 1.0) && near(nes->emphasis(), 0.0);
    }));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(nes, &leave);
    EXPECT_EQ(sidebar->hoveredConsole(), std::nullopt);
    EXPECT_EQ(nes->cursor().shape(), Qt::PointingHandCursor);

    // The sort menu: pick "Title (Z-A)" with the mouse; the choice lands in the settings file.
    GameBrowserView* browser = page->browser();
    auto* sortButton = browser->findChild<QToolButton*>(QStringLiteral("sortMenuButton"));
    QTimer::singleShot(0, [browser] {
        QMenu* menu = browser->sortMenu();
        QAction* titleZA = menu->findChild<QAction*>(QStringLiteral("sort_titleZA"));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(titleZA).center());
    });
    QTest::mouseClick(sortButton, Qt::LeftButton);
    EXPECT_EQ(listed(), (QStringList{"Super Mario World", "Axelay"}));
    EXPECT_EQ(sortButton->text(), "Title (Z-A)");
    QFile settings(AppPrefs::settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().contains("gameBrowserSortOption=titleZA"));
    // The selection made before the sort stays.
    EXPECT_EQ(browser->model().selectedGame()->titolo, "Axelay");

    // The filter popover: choose a genre with the keyboard.
    QTest::mouseClick(browser->findChild<QToolButton*>(QStringLiteral("filterButton")), Qt::LeftButton);
    FilterPopover* popover = browser->filterPopover();
    ASSERT_TRUE(popover->isVisible());
    EXPECT_TRUE(browser->model().showingFilterPopover());
    auto* genre = popover->findChild<QComboBox*>(QStringLiteral("genreFilter"));
    EXPECT_EQ(genre->itemText(0), "All genres");
    ASSERT_EQ(genre->count(), 2);
    genre->setFocus();
    QTest::keyClick(genre, Qt::Key_Down);
    EXPECT_EQ(genre->currentText(), "Shooter");
    EXPECT_EQ(listed(), (QStringList{"Axelay"}));
    EXPECT_TRUE(popover->findChild<QWidget*>(QStringLiteral("resetFilters"))->isVisibleTo(popover));
    screenshot(*popover, QStringLiteral("browser-filter-popover"));
    popover->hide();
    EXPECT_FALSE(browser->model().showingFilterPopover());

    QPalette dark = window->palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(20, 20, 22));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(45, 45, 48));
    dark.setColor(QPalette::ButtonText, Qt::white);
    window->setPalette(dark);
    screenshot(*window, QStringLiteral("frontend-snes-dark"));
}

TEST_F(FrontendViewTest, ASystemWithoutGamesShowsThePlaceholder)
{
    page->state().setAISearchGameIDs(QList<QUuid>{});
    EXPECT_FALSE(list()->isVisible());
    QWidget* placeholder = page->browser()->findChild<QWidget*>(QStringLiteral("emptyListPlaceholder"));
    EXPECT_TRUE(placeholder->isVisible());
    screenshot(*window, QStringLiteral("frontend-empty"));
}

TEST_F(FrontendViewTest, TheBrowserShowsTheSelectedGameInThreePanesAndPlaysIt)
{
    GameBrowserView* browser = page->browser();
    window->resize(window->width() + 1200 - browser->width(), 800);
    ASSERT_TRUE(processEventsUntil([&] { return browser->width() == 1200; })) << browser->width();
    ASSERT_EQ(browser->model().selectedGame()->titolo, "Contra");
    auto* left = browser->findChild<QWidget*>(QStringLiteral("browserLeftPane"));
    GameCentrePane* centre = browser->centrePane();
    auto* right = browser->findChild<QWidget*>(QStringLiteral("rightPane"));
    EXPECT_EQ(left->width(), 320);
    EXPECT_EQ(centre->width(), 416);
    EXPECT_EQ(right->width(), 450);
    EXPECT_TRUE(right->isVisible());
    // The detail panel shows the selected game.
    EXPECT_EQ(browser->infoPanel()->state().gameId(), browser->model().selectedGameID());
    EXPECT_EQ(browser->findChild<ElidedLabel*>(QStringLiteral("info_originalTitle"))->text(), "Contra");

    // Dragging the left divider stores the new width at once.
    auto* divider = browser->findChild<QWidget*>(QStringLiteral("leftPaneDivider"));
    QTest::mousePress(divider, Qt::LeftButton, {}, QPoint(3, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(53, 100), divider->mapToGlobal(QPointF(53, 100)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(divider, &move);
    QTest::mouseRelease(divider, Qt::LeftButton, {}, QPoint(53, 100));
    EXPECT_EQ(preferences.string(QStringLiteral("gameBrowserLeftPaneWidth")), "370");
    EXPECT_EQ(left->width(), 370);

    // Play posts the launch request with the ROM of the chosen system.
    QList<QVariantMap> launches;
    const ObservationToken token = AppEventBus::observe(
        AppEvent::launchGame, [&launches](const QVariantMap& payload) { launches << payload; });
    QTest::mouseClick(centre->findChild<QPushButton*>(QStringLiteral("playButton")), Qt::LeftButton);
    ASSERT_EQ(launches.size(), 1);
    EXPECT_TRUE(launches.first().value("rom").toString().endsWith("NES/contra.nes"));
    EXPECT_EQ(launches.first().value("core"), "nestopia");
    EXPECT_EQ(launches.first().value("gameID").toUuid(), browser->model().selectedGameID());

    // The description: an empty text saved is an empty description, not the placeholder.
    QTest::mouseClick(centre->findChild<QToolButton*>(QStringLiteral("editDescription")), Qt::LeftButton);
    auto* editor = centre->findChild<QPlainTextEdit*>(QStringLiteral("descriptionEditor"));
    ASSERT_TRUE(editor->isVisible());
    editor->clear();
    QTest::mouseClick(centre->findChild<QToolButton*>(QStringLiteral("saveDescription")), Qt::LeftButton);
    EXPECT_EQ(library->game(*browser->model().selectedGameID())->descrizione, "");
    EXPECT_EQ(centre->findChild<WrappingLabel*>(QStringLiteral("descriptionText"))->text(), "");
    // Cancel leaves the library as it was.
    QTest::mouseClick(centre->findChild<QToolButton*>(QStringLiteral("editDescription")), Qt::LeftButton);
    QTest::keyClicks(editor, "typed");
    QTest::mouseClick(centre->findChild<QToolButton*>(QStringLiteral("cancelDescription")), Qt::LeftButton);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(library->game(*browser->model().selectedGameID())->descrizione, "");
    // An edit in progress is dropped by another selection, and the library keeps its text.
    QTest::mouseClick(centre->findChild<QToolButton*>(QStringLiteral("editDescription")), Qt::LeftButton);
    QTest::keyClicks(editor, "typed");
    controller.setFocusZone(GameControllerManager::FocusZone::games);
    controller.sendDirection(GameControllerManager::Direction::down);
    EXPECT_EQ(browser->model().selectedGame()->titolo, "Zelda");
    EXPECT_FALSE(browser->panes().isEditingDescription());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(library->game(*browser->model().selectedGameID())->descrizione, std::nullopt);
    EXPECT_EQ(centre->findChild<WrappingLabel*>(QStringLiteral("descriptionText"))->text(),
              "No description available");
    EXPECT_EQ(list()->currentIndex().row(), 1);

    // Left and cancel give the controller back to the systems; confirm there launches nothing.
    controller.sendDirection(GameControllerManager::Direction::left);
    EXPECT_EQ(controller.focusZone(), GameControllerManager::FocusZone::consoles);
    controller.setFocusZone(GameControllerManager::FocusZone::games);
    controller.sendCancel();
    EXPECT_EQ(controller.focusZone(), GameControllerManager::FocusZone::consoles);
    // Confirm on the systems moves the focus to the games and launches nothing with the same press.
    controller.sendConfirm();
    EXPECT_EQ(controller.focusZone(), GameControllerManager::FocusZone::games);
    EXPECT_EQ(launches.size(), 1);
    controller.sendConfirm();
    EXPECT_EQ(launches.size(), 2);
    // The same with a browser made after the system list took the controller.
    QTest::mouseClick(page->sidebar()->tile(ConsoleType::snes), Qt::LeftButton);
    ASSERT_TRUE(showsBrowserOf(ConsoleType::snes));
    controller.setFocusZone(GameControllerManager::FocusZone::consoles);
    controller.sendConfirm();
    EXPECT_EQ(controller.focusZone(), GameControllerManager::FocusZone::games);
    EXPECT_EQ(launches.size(), 2);
    // The same through a controller's A button.
    auto pad = std::make_unique<FakeControllerInput>();
    pad->present = {FakeControllerInput::pad(1)};
    FakeControllerInput& fakePad = *pad;
    controller.setTrace([](const QString&) {});
    controller.attach(std::move(pad));
    controller.setFocusZone(GameControllerManager::FocusZone::consoles);
    fakePad.press(1, ControllerInput::Button::a);
    EXPECT_EQ(controller.focusZone(), GameControllerManager::FocusZone::games);
    EXPECT_EQ(launches.size(), 2);
    browser = page->browser();
    centre = browser->centrePane();

    EXPECT_TRUE(processEventsUntil([&] { return !centre->cover()->isSearching(); }));
    EXPECT_TRUE(processEventsUntil([&] {
        return page->sidebar()->tile(ConsoleType::snes)->emphasis() == 1.0;
    })) << page->sidebar()->tile(ConsoleType::nes)->emphasis();
    screenshot(*window, QStringLiteral("browser-panes-light"));
    QPalette dark = window->palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(20, 20, 22));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(45, 45, 48));
    dark.setColor(QPalette::ButtonText, Qt::white);
    window->setPalette(dark);
    screenshot(*window, QStringLiteral("browser-panes-dark"));
}

TEST_F(FrontendViewTest, AnInstalledCoverShowsAtOnce)
{
    GameBrowserView* browser = page->browser();
    ASSERT_EQ(browser->model().selectedGame()->titolo, "Contra");
    CoverCarouselView* cover = browser->centrePane()->cover();
    ASSERT_TRUE(processEventsUntil([&] { return !cover->isSearching(); }));
    ASSERT_FALSE(cover->coverPath());

    // A scraper installs the cover and announces it; the listings cached before must not hide it.
    const QString installed = roms() + QStringLiteral("/Covers/NES/contra.png");
    QDir().mkpath(QFileInfo(installed).path());
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(installed));
    MediaInstallNotifier::shared().announce(roms() + QStringLiteral("/NES/contra.nes"), installed);
    EXPECT_TRUE(processEventsUntil([&] { return cover->coverPath() == installed; }))
        << cover->coverPath().value_or(QStringLiteral("none")).toStdString();
}

// The browser is made over several turns; another system chosen, no system at all, or the page
// left or deleted at any step leaves exactly the chosen system's browser on show, or none.
TEST_F(FrontendViewTest, AChangeWhileABrowserIsBeingMadeShowsOnlyTheChosenOne)
{
    const auto coming = [this]() -> GameBrowserView* {
        return page->findChild<GameBrowserView*>(QStringLiteral("gameBrowser_snes"));
    };
    const struct {
        const char* step;
        std::function<bool()> reached;
    } cases[] = {
        {"nothing made yet", [] { return true; }},
        {"built hidden", [&] { return coming() != nullptr; }},
        {"list computed", [&] { return coming() && coming()->model().displayedCount() == 2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        QTest::mouseClick(page->sidebar()->tile(ConsoleType::snes), Qt::LeftButton);
        EXPECT_FALSE(page->browser());
        ASSERT_TRUE(stepUntil(c.reached));
        EXPECT_FALSE(page->browser());
        QTest::mouseClick(page->sidebar()->tile(ConsoleType::nes), Qt::LeftButton);
        ASSERT_TRUE(showsBrowserOf(ConsoleType::nes));
        drainEvents();
        EXPECT_EQ(page->findChildren<GameBrowserView*>(), QList<GameBrowserView*>{page->browser()});
        EXPECT_TRUE(page->browser()->isVisible());
        EXPECT_EQ(listed(), (QStringList{"Contra", "Zelda"}));
        EXPECT_EQ(page->browser()->model().selectedGame()->titolo, "Contra");
    }

    // No system chosen while one is being made: no browser at all.
    QTest::mouseClick(page->sidebar()->tile(ConsoleType::snes), Qt::LeftButton);
    ASSERT_TRUE(stepUntil([&] { return coming() != nullptr; }));
    page->state().setSelectedConsole(std::nullopt);
    drainEvents();
    EXPECT_FALSE(page->browser());
    EXPECT_TRUE(page->findChildren<GameBrowserView*>().isEmpty());

    // The page left while the browser is made: it is finished meanwhile and shows on return.
    auto* other = new RoutedPage;
    page->state().setSelectedConsole(ConsoleType::snes);
    ASSERT_TRUE(stepUntil([&] { return coming() != nullptr; }));
    window->showPage(other);
    ASSERT_TRUE(processEventsUntil([&] { return page->browser(); }));
    window->showPage(page);
    ASSERT_TRUE(browserSettled());
    drainEvents();
    EXPECT_EQ(page->findChildren<GameBrowserView*>(), QList<GameBrowserView*>{page->browser()});
    EXPECT_TRUE(page->browser()->isVisible());
    EXPECT_EQ(listed(), (QStringList{"Axelay", "Super Mario World"}));
    // The browser made while the page was away, as it shows on return.
    screenshot(*window, QStringLiteral("frontend-browser-made-after-return"));

    // The page deleted while a browser is made: its steps go with it.
    QTest::mouseClick(page->sidebar()->tile(ConsoleType::nes), Qt::LeftButton);
    ASSERT_TRUE(
        stepUntil([&] { return page->findChild<GameBrowserView*>(QStringLiteral("gameBrowser_nes")); }));
    window->showPage(other);
    delete page;
    page = nullptr;
    drainEvents();
}

// The detail panel comes in a turn after the games, its video preview in a turn after it: they
// show the game selected and leave the keyboard where it was moved meanwhile, and the panel's core
// picker can install a core.
TEST_F(FrontendViewTest, TheDetailPanelFollowsTheGamesAndKeepsWhatWasDoneMeanwhile)
{
    QTest::mouseClick(page->sidebar()->tile(ConsoleType::snes), Qt::LeftButton);
    ASSERT_TRUE(stepUntil([this] { return page->browser(); }));
    GameBrowserView* browser = page->browser();
    ASSERT_FALSE(browser->findChild<GameInfoPanel*>()) << "the panel came with the games";
    EXPECT_EQ(listed(), (QStringList{"Axelay", "Super Mario World"}));
    ASSERT_EQ(browser->model().selectedGame()->titolo, "Axelay");
    const QUuid axelay = *browser->model().selectedGameID();
    const QUuid mario = list()->model()->index(1, 0).data(GameListModel::gameIDRole).toUuid();
    browser->model().selectGame(mario);
    list()->setFocus(Qt::OtherFocusReason);

    // The panel is made off screen first; a selection moved before it reaches its pane is what
    // it shows there.
    ASSERT_TRUE(stepUntil([browser] { return browser->findChild<GameInfoPanel*>(); }));
    GameInfoPanel* panel = browser->findChild<GameInfoPanel*>();
    EXPECT_FALSE(panel->isVisible());
    browser->model().selectGame(axelay);
    browser->model().selectGame(mario);
    drainEvents();
    EXPECT_EQ(panel, browser->infoPanel());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->state().gameId(), mario);
    EXPECT_EQ(browser->findChild<ElidedLabel*>(QStringLiteral("info_originalTitle"))->text(),
              "Super Mario World");
    ASSERT_TRUE(processEventsUntil([panel] { return panel->findChild<VideoPreviewView*>(); }));
    drainEvents();
    EXPECT_EQ(panel->findChild<VideoPreviewView*>(), panel->videoPreview());
    EXPECT_TRUE(panel->videoPreview()->isVisible());
    EXPECT_TRUE(panel->onlineActions().runners().installCore);
    EXPECT_EQ(browser->model().selectedGameID(), mario);
    EXPECT_EQ(list()->currentIndex().row(), 1);
    EXPECT_EQ(window->focusWidget(), list());
}

// The panel comes on screen a turn before its video preview, which makes it taller than the
// pane: the pane makes room in the same turn, so no frame draws the information rows squeezed
// into the shorter panel.
TEST_F(FrontendViewTest, NoTurnLeavesTheDetailPanelsRowsSqueezed)
{
    QTest::mouseClick(page->sidebar()->tile(ConsoleType::snes), Qt::LeftButton);
    int squeezed = 0;
    const auto panel = [this]() -> GameInfoPanel* {
        const GameBrowserView* browser = page->browser();
        return browser && browser->objectName() == QStringLiteral("gameBrowser_snes")
                   ? browser->findChild<GameInfoPanel*>()
                   : nullptr;
    };
    ASSERT_TRUE(stepUntil([&] {
        const GameInfoPanel* shown = panel();
        if (!shown || !shown->isVisible())
            return false;
        const QList<QWidget*> rows = shown->findChildren<QWidget*>();
        if (std::any_of(rows.begin(), rows.end(), [](const QWidget* row) {
                return row->isVisible() && row->objectName().startsWith(QStringLiteral("info_")) &&
                       row->height() < row->sizeHint().height();
            }))
            ++squeezed;
        const auto* preview = shown->findChild<VideoPreviewView*>();
        return preview && preview->isVisible();
    }));
    drainEvents();
    ASSERT_GT(panel()->minimumSizeHint().height(), panel()->parentWidget()->height())
        << "the panel fits the pane";
    EXPECT_EQ(squeezed, 0);
    screenshot(*panel(), QStringLiteral("detail-panel-with-preview"));
}

// The Manual button follows the selected game, its manual looked for off the GUI thread: a search
// that ends after the selection moved on never shows the button for the game selected now.
TEST_F(FrontendViewTest, TheManualButtonShowsOnlyForTheSelectedGamesManual)
{
    const QString manual = roms() + QStringLiteral("/Manuals/NES/contra.pdf");
    QDir().mkpath(QFileInfo(manual).path());
    QFile file(manual);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.7\n");
    file.close();
    GameBrowserView* browser = page->browser();
    GameCentrePane* centre = browser->centrePane();
    auto* button = centre->findChild<QPushButton*>(QStringLiteral("manualButton"));
    ASSERT_EQ(browser->model().selectedGame()->titolo, "Contra");
    // The search for Contra may have run before the file was there.
    centre->refresh();
    EXPECT_TRUE(processEventsUntil([&] { return !centre->isSearchingManual() && button->isVisible(); }));

    // Each listing of the manuals folder waits until the test lets it go.
    struct Gate {
        QSemaphore entered;
        QSemaphore go;
    };
    const auto gate = std::make_shared<Gate>();
    CoverResolver::setFolderLister([gate](const QString& path) {
        if (path.endsWith(QStringLiteral("/Manuals"))) {
            gate->entered.release();
            gate->go.tryAcquire(1, 30000);
        }
        return FolderIndex::listFolder(path);
    });
    const auto searchWaits = [&] {
        if (!processEventsUntil([&] { return gate->entered.available() > 0; }))
            return false;
        gate->entered.acquire();
        return true;
    };
    const auto releaseSearch = [&] {
        EXPECT_TRUE(searchWaits());
        gate->go.release();
    };

    chooseGame(GameControllerManager::Direction::down);
    ASSERT_EQ(browser->model().selectedGame()->titolo, "Zelda");
    EXPECT_FALSE(button->isVisible());
    releaseSearch();
    EXPECT_TRUE(processEventsUntil([&] { return !centre->isSearchingManual(); }));
    EXPECT_FALSE(button->isVisible());

    // Contra's search, which finds the manual, ends after Zelda is selected again.
    chooseGame(GameControllerManager::Direction::up);
    ASSERT_TRUE(searchWaits());
    chooseGame(GameControllerManager::Direction::down);
    gate->go.release();
    ASSERT_TRUE(searchWaits());
    EXPECT_FALSE(button->isVisible());
    gate->go.release();
    EXPECT_TRUE(processEventsUntil([&] { return !centre->isSearchingManual(); }));
    EXPECT_FALSE(button->isVisible());

    chooseGame(GameControllerManager::Direction::up);
    releaseSearch();
    EXPECT_TRUE(processEventsUntil([&] { return !centre->isSearchingManual(); }));
    EXPECT_TRUE(button->isVisible());
    screenshot(*centre, QStringLiteral("centre-pane-manual-found"));
    CoverResolver::setFolderLister({});
}

// Keys choose games as the controller's directions do, with page and end jumps; the highlight,
// the details and the scroll position follow. Left/Escape and Right/Return take the keyboard
// between the system list and the game list.
TEST_F(FrontendViewTest, KeysChooseGamesAndGoBetweenTheLists)
{
    using Zone = GameControllerManager::FocusZone;
    QList<Game> games;
    for (int n = 1; n <= 30; ++n)
        games << game(QStringLiteral("Game %1").arg(n, 2, 10, QLatin1Char('0')),
                      addROM(QStringLiteral("NES/game%1.nes").arg(n)), QStringLiteral("NES"),
                      QStringLiteral("nestopia"));
    games << game(QStringLiteral("Axelay"), addROM(QStringLiteral("SNES/axelay.sfc")), QStringLiteral("SNES"),
                  QStringLiteral("snes9x"));
    library->replaceAll(games, false);
    ASSERT_TRUE(processEventsUntil([this] { return page->browser() && listed().size() == 30; }));
    GameBrowserView* browser = page->browser();
    QListView* view = list();
    // The detail panel's title row (these games have no original title).
    const auto* title = browser->findChild<ElidedLabel*>(QStringLiteral("info_originalTitle"));
    QList<QVariantMap> launches;
    const ObservationToken token = AppEventBus::observe(
        AppEvent::launchGame, [&launches](const QVariantMap& payload) { launches << payload; });
    // The launch goes no further than the launcher.
    page->state().playServices().launchRetroArch =
        [](RetroArchLauncher::LaunchRequest) -> QCoro::Task<std::optional<RetroArchLauncher::LaunchError>> {
        co_return std::nullopt;
    };

    // A page is the rows shown whole with the list at its top.
    view->scrollToTop();
    const auto shownWhole = [view](int row) {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        return rect.top() >= 0 && rect.bottom() < view->viewport()->height();
    };
    int pageRows = 0;
    while (shownWhole(pageRows))
        ++pageRows;
    ASSERT_GT(pageRows, 1);
    ASSERT_LT(1 + 2 * pageRows, 30);

    const struct {
        int key;
        int row;
    } moves[] = {
        {Qt::Key_Home, 0},
        {Qt::Key_Down, 1},
        {Qt::Key_Down, 2},
        {Qt::Key_Up, 1},
        {Qt::Key_Right, 1},
        {Qt::Key_PageDown, 1 + pageRows},
        {Qt::Key_PageDown, 1 + 2 * pageRows},
        {Qt::Key_PageUp, 1 + pageRows},
        {Qt::Key_End, 29},
        {Qt::Key_Down, 29},
        {Qt::Key_PageDown, 29},
        {Qt::Key_PageUp, 29 - pageRows},
        {Qt::Key_Home, 0},
        {Qt::Key_Up, 0},
        {Qt::Key_PageUp, 0},
        {Qt::Key_G, 0}, // no type-ahead search moving the highlight alone
    };
    view->setFocus();
    for (const auto& move : moves) {
        QTest::keyClick(view, Qt::Key(move.key));
        const QString expected = listed().at(move.row);
        SCOPED_TRACE(QKeySequence(move.key).toString().toStdString() + " -> " + expected.toStdString());
        ASSERT_TRUE(browser->model().selectedGame());
        EXPECT_EQ(browser->model().selectedGame()->titolo, expected);
        EXPECT_EQ(title->text(), expected);
        EXPECT_EQ(view->currentIndex().row(), move.row);
        EXPECT_EQ(view->selectionModel()->selectedIndexes(),
                  QModelIndexList{view->model()->index(move.row, 0)});
        EXPECT_TRUE(shownWhole(move.row));
        EXPECT_EQ(controller.focusZone(), Zone::games);
        if (move.key == Qt::Key_PageDown && move.row == 1 + 2 * pageRows)
            screenshot(*window, QStringLiteral("keys-game-list-page-down"));
    }
    // The keys moved the games only.
    EXPECT_EQ(page->state().selectedConsole(), ConsoleType::nes);

    // Return plays the selected game; a double-click only selects.
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(launches.size(), 1);
    EXPECT_EQ(launches.first().value("gameID").toUuid(), browser->model().selectedGameID());
    const QPoint third = view->visualRect(view->model()->index(2, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, third);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, third);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, third);
    EXPECT_EQ(browser->model().selectedGame()->titolo, "Game 03");
    EXPECT_EQ(title->text(), "Game 03");
    EXPECT_EQ(launches.size(), 1);

    // Between the lists; the keys go to whichever has the keyboard. The launch adds the recently
    // played tile, which rebuilds the tiles whenever the library tells the sidebar: each tile is
    // looked up when it is expected.
    const auto press = [this](int key) { QTest::keyClick(window->focusWidget(), Qt::Key(key)); };
    const struct {
        int key;
        Zone zone;
    } hops[] = {
        {Qt::Key_Left, Zone::consoles},
        {Qt::Key_Right, Zone::games},
        {Qt::Key_Escape, Zone::consoles},
        {Qt::Key_Return, Zone::games},
    };
    for (const auto& hop : hops) {
        SCOPED_TRACE(QKeySequence(hop.key).toString().toStdString());
        press(hop.key);
        EXPECT_EQ(controller.focusZone(), hop.zone);
        const auto keyboard = [&]() -> QWidget* {
            if (hop.zone == Zone::consoles)
                return page->sidebar()->tile(ConsoleType::nes);
            return view;
        };
        EXPECT_TRUE(processEventsUntil([&] { return window->focusWidget() == keyboard(); }));
        EXPECT_EQ(browser->model().selectedGame()->titolo, "Game 03");
    }
    EXPECT_EQ(launches.size(), 1);

    // In the systems Down chooses the next one; Right hands the keyboard to its games once they show.
    press(Qt::Key_Left);
    press(Qt::Key_Down);
    EXPECT_EQ(page->state().selectedConsole(), ConsoleType::snes);
    EXPECT_TRUE(processEventsUntil(
        [this] { return window->focusWidget() == page->sidebar()->tile(ConsoleType::snes); }));
    press(Qt::Key_Right);
    EXPECT_EQ(controller.focusZone(), Zone::games);
    ASSERT_TRUE(showsBrowserOf(ConsoleType::snes));
    EXPECT_TRUE(processEventsUntil([this] { return window->focusWidget() == list(); }))
        << (window->focusWidget() ? window->focusWidget()->metaObject()->className() : "none") << " "
        << (window->focusWidget() ? window->focusWidget()->objectName().toStdString() : "");
    press(Qt::Key_Down);
    EXPECT_EQ(page->browser()->model().selectedGame()->titolo, "Axelay");
    EXPECT_EQ(page->state().selectedConsole(), ConsoleType::snes);
    EXPECT_TRUE(browserSettled());
    screenshot(*window, QStringLiteral("keys-snes-games"));
}

// Tiles made again while the chosen system's browser is being made (a recently played tile
// added, say) leave the keyboard where Right sent it: on the games once they show.
TEST_F(FrontendViewTest, RightHandsTheKeyboardToTheGamesThoughTheTilesAreMadeAgainMeanwhile)
{
    controller.setFocusZone(GameControllerManager::FocusZone::consoles);
    page->sidebar()->takeKeyboard();
    ASSERT_EQ(window->focusWidget(), page->sidebar()->tile(ConsoleType::nes));
    QTest::keyClick(window->focusWidget(), Qt::Key_Down);
    ASSERT_EQ(page->state().selectedConsole(), ConsoleType::snes);
    {
        const BeforeBrowserSteps remake([this] { emit page->state().frontend().availableConsolesChanged(); });
        QTest::keyClick(window->focusWidget(), Qt::Key_Right);
        ASSERT_TRUE(showsBrowserOf(ConsoleType::snes));
    }
    EXPECT_EQ(window->focusWidget(), list());
    EXPECT_EQ(controller.focusZone(), GameControllerManager::FocusZone::games);
}

// Tab and Shift+Tab go round the page's controls in the order they stand, each ringed, and the
// lists' own keys still act once the keyboard is back in them.
TEST_F(FrontendViewTest, TabGoesRoundTheControlsInTheOrderTheyStand)
{
    const FocusRing ring;
    // The frontend's buttons show in the bar.
    preferences.setValue(Preferences::isInFrontendKey, true);
    ASSERT_TRUE(processEventsUntil(
        [this] { return window->findChild<QToolButton*>(QStringLiteral("topBarSearch"))->isVisible(); }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    GameBrowserView* browser = page->browser();
    ASSERT_EQ(browser->model().selectedGame()->titolo, "Contra");
    // The page came with the keyboard in the systems, though the top bar's buttons come first.
    ASSERT_EQ(QApplication::focusWidget(), page->sidebar()->tile(ConsoleType::nes));

    // The lists ring their whole column; every other control is ringed itself.
    const auto ringed = [this, &ring](QWidget* widget) {
        QWidget* column = widget == list()                        ? list()
                          : page->sidebar()->isAncestorOf(widget) ? static_cast<QWidget*>(page->sidebar())
                                                                  : nullptr;
        if (!column)
            return ring.ringed() == widget;
        const auto* columnRing = column->parentWidget()->findChild<ColumnFocusRing*>(
            column->objectName() + QStringLiteral("FocusRing"));
        return columnRing && columnRing->isVisible();
    };
    const QStringList round = {
        "sortMenuButton", "filterButton",     "gameList",        "playButton",          "editDescription",
        "editButton",     "favoriteButton",   "completedButton", "onlineActionsButton", "noteEdit",
        "topBarBack",     "topBarSurpriseMe", "topBarSearch",    "topBarAISearch",      "consoleTile_nes",
    };
    const QStringList pictured = {"gameList", "favoriteButton", "topBarSearch", "consoleTile_nes"};
    for (const bool forward : {true, false}) {
        QStringList expected = round;
        if (!forward) {
            std::reverse(expected.begin(), expected.end());
            expected.removeFirst();
            expected.append("consoleTile_nes");
        }
        QStringList reached;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
            reached << focusedName();
            if (reached.last() != expected[i])
                break;
            SCOPED_TRACE(reached.last().toStdString());
            EXPECT_TRUE(ringed(QApplication::focusWidget()));
            if (forward && pictured.contains(reached.last())) {
                drainEvents();
                screenshot(*window, QStringLiteral("tab-") + reached.last());
            }
        }
        EXPECT_EQ(reached, expected) << (forward ? "Tab" : "Shift+Tab");
    }

    // Into the games, whose keys and the controller's then move the selection.
    while (QApplication::focusWidget() != list())
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(controller.focusZone(), GameControllerManager::FocusZone::games);
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(browser->model().selectedGame()->titolo, "Zelda");
    controller.sendDirection(GameControllerManager::Direction::up);
    EXPECT_EQ(browser->model().selectedGame()->titolo, "Contra");
    // Back to the systems, whose Down chooses the next one.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), page->sidebar()->tile(ConsoleType::nes));
    EXPECT_EQ(controller.focusZone(), GameControllerManager::FocusZone::consoles);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(page->state().selectedConsole(), ConsoleType::snes);
    EXPECT_TRUE(processEventsUntil(
        [this] { return QApplication::focusWidget() == page->sidebar()->tile(ConsoleType::snes); }));
    // The controller choosing another system while the keyboard is in the browser leaves the
    // keyboard on the systems, not nowhere.
    ASSERT_TRUE(showsBrowserOf(ConsoleType::snes));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(focusedName(), "sortMenuButton");
    controller.sendDirection(GameControllerManager::Direction::up);
    EXPECT_EQ(page->state().selectedConsole(), ConsoleType::nes);
    EXPECT_EQ(QApplication::focusWidget(), page->sidebar()->tile(ConsoleType::nes));
}

// In the detail panel's edit form Tab goes through the fields, the stars (which the arrows set)
// and the press score; the note's editor hands Tab on instead of typing it.
TEST_F(FrontendViewTest, TabGoesThroughTheEditFormAndLeavesTheNote)
{
    const FocusRing ring;
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    GameInfoPanel* panel = page->browser()->infoPanel();
    auto* online = panel->findChild<QToolButton*>(QStringLiteral("onlineActionsButton"));
    QTest::mouseClick(panel->findChild<QToolButton*>(QStringLiteral("editButton")), Qt::LeftButton);
    ASSERT_TRUE(panel->state().isEditing());
    online->setFocus(Qt::TabFocusReason);
    QStringList reached;
    for (int i = 0; i < 13; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(reached,
              (QStringList{"edit_originalTitle", "edit_year", "edit_developer", "edit_system", "edit_core",
                           "edit_development", "edit_gameModes", "edit_genre", "edit_origin",
                           "edit_publisher", "edit_releaseDate", "ratingEditor", "edit_pressScore"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    auto* stars = panel->findChild<StarRatingView*>(QStringLiteral("ratingEditor"));
    ASSERT_EQ(QApplication::focusWidget(), stars);
    EXPECT_EQ(ring.ringed(), stars);
    const double before = panel->state().form().rating;
    QTest::keyClick(stars, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(panel->state().form().rating, std::min(before + 0.5, 5.0));
    QTest::keyClick(stars, Qt::Key_Left);
    QTest::keyClick(stars, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(panel->state().form().rating, std::max(before - 0.5, 0.0));
    drainEvents();
    screenshot(*window, QStringLiteral("tab-rating-editor"));
    QTest::mouseClick(panel->findChild<QToolButton*>(QStringLiteral("editButton")), Qt::LeftButton);

    QTest::mouseClick(panel->findChild<QToolButton*>(QStringLiteral("noteEdit")), Qt::LeftButton);
    auto* note = panel->findChild<QPlainTextEdit*>(QStringLiteral("noteEditor"));
    ASSERT_EQ(QApplication::focusWidget(), note);
    QTest::keyClicks(note, QStringLiteral("Hard"));
    QTest::keyClick(note, Qt::Key_Tab);
    EXPECT_EQ(note->toPlainText(), "Hard");
    EXPECT_EQ(focusedName(), "topBarBack");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(focusedName(), "noteCancel");
    // Saved from the keyboard, the note leaves it on its edit button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(focusedName(), "noteSave");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(library->game(panel->state().gameId())->note, "Hard");
    EXPECT_EQ(focusedName(), "noteEdit");
}

// A note of one 90-character word and a 100-character title stay inside their panes at every
// size, theme and language: no pane scrolls sideways and the panel's buttons stay in view.
TEST_F(FrontendViewTest, LongWordsWrapOrAreCutInsideThePanes)
{
    GameBrowserView* browser = page->browser();
    const QUuid id = *browser->model().selectedGameID();
    Game contra = *library->game(id);
    contra.titolo = QStringLiteral("Contra: The Alien Wars of the Far Future, Special Extended Anniversary "
                                   "Edition for Every Player Ever");
    ASSERT_EQ(contra.titolo.size(), 100);
    // Played, so the panel offers its statistics' reset.
    contra.openCount = 3;
    contra.totalPlayTimeSeconds = 3725;
    contra.lastOpened = QDateTime::currentDateTime();
    const QString token = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz").repeated(3).left(90);
    contra.descrizione = QStringLiteral("Pasted: ") + token;
    library->update(contra);
    library->updateNote(id, token);
    const QPalette light = window->palette();
    const QPalette dark(QColor(53, 53, 53), QColor(42, 42, 42));

    auto* pane = browser->findChild<QScrollArea*>(QStringLiteral("rightPane"));
    GameInfoPanel* panel = browser->infoPanel();
    auto* note = panel->findChild<WrappingLabel*>(QStringLiteral("noteText"));
    ASSERT_TRUE(processEventsUntil([&] { return note->text() == token; }));
    auto* reading = browser->centrePane()->findChild<QScrollArea*>(QStringLiteral("descriptionReading"));
    ASSERT_TRUE(reading);
    const struct {
        QSize size;
        const char* name;
    } sizes[] = {{{1100, 700}, "1100x700"}, {{1400, 900}, "1400x900"}};
    for (const auto& size : sizes)
        for (const SupportedLanguage language : {SupportedLanguage::en, SupportedLanguage::fr})
            for (const bool isDark : {false, true}) {
                const QString name = QStringLiteral("long-words-%1-%2-%3")
                                         .arg(QLatin1String(size.name), Language::rawValue(language),
                                              isDark ? QStringLiteral("dark") : QStringLiteral("light"));
                SCOPED_TRACE(name.toStdString());
                LocalizationManager::shared().setCurrentLanguage(language);
                window->setPalette(isDark ? dark : light);
                window->resize(size.size);
                ASSERT_TRUE(processEventsUntil([&] { return window->size() == size.size; }));
                drainEvents();
                const QRect view = pane->viewport()->rect();
                EXPECT_FALSE(pane->horizontalScrollBar()->isVisible());
                EXPECT_LE(panel->width(), view.width());
                // The note is as wide as its box at most, and shown whole over more lines.
                EXPECT_LE(note->width(), note->parentWidget()->contentsRect().width());
                EXPECT_GE(note->height(), note->heightForWidth(note->width()));
                EXPECT_GT(note->height(), 2 * note->fontMetrics().height());
                // So is the description in the centre pane.
                EXPECT_FALSE(reading->horizontalScrollBar()->isVisible());
                EXPECT_LE(reading->widget()->width(), reading->viewport()->width());
                for (const char* button :
                     {"editButton", "favoriteButton", "completedButton", "onlineActionsButton", "noteEdit"}) {
                    const auto* shown = panel->findChild<QToolButton*>(QLatin1String(button));
                    const QRect where(shown->mapTo(pane->viewport(), QPoint(0, 0)), shown->size());
                    EXPECT_GE(where.left(), 0) << button;
                    EXPECT_LE(where.right(), view.right()) << button;
                }
                EXPECT_FALSE(list()->horizontalScrollBar()->isVisible());
                screenshot(*window, name);
                // The lower row, where the note is, in view.
                pane->ensureWidgetVisible(note);
                drainEvents();
                screenshot(*window, name + QStringLiteral("-note"));
            }
    LocalizationManager::shared().setCurrentLanguage(SupportedLanguage::en);
}
