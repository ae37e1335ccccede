/*
 * Connects the browser's selection, the library and the game controller to the game pane. The
 * selected game is asked of the browser at each use; what is kept here is its id, the edit flag
 * and the edited text. Controller signals count while the game list is the event zone, and moves
 * go through GamePaneRules before the browser is told of them. descriptionChanged covers a change
 * of text, selection or edit state.
 */
#include "ui/browser/GamePaneState.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "library/GameLibraryManager.h"
#include "media/CoverResolver.h"
#include "ui/browser/BrowserModel.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

// The browser, library and controller are held by reference and must stay alive as long as this
// object is used.
GamePaneState::GamePaneState(BrowserModel& browser, GameLibraryManager& library,
                             GameControllerManager& controller, QObject* parent)
    : QObject(parent), m_browser(browser), m_library(library), m_controller(controller),
      m_selectedID(browser.selectedGameID())
{
    connect(&m_browser, &BrowserModel::selectionChanged, this, &GamePaneState::selectionChanged);
    connect(&m_library, &GameLibraryManager::gamesChanged, this, &GamePaneState::descriptionChanged);
    connect(&m_controller, &GameControllerManager::direction, this, &GamePaneState::direction);
    connect(&m_controller, &GameControllerManager::confirm, this, &GamePaneState::confirm);
    connect(&m_controller, &GameControllerManager::cancel, this, &GamePaneState::cancel);
}

std::optional<Game> GamePaneState::selectedGame() const
{
    return m_browser.selectedGame();
}

const std::optional<ConsoleType>& GamePaneState::currentConsole() const
{
    return m_browser.currentConsole();
}

std::optional<GamePaneRules::ROMAndCore> GamePaneState::chosenROM() const
{
    const std::optional<Game> game = selectedGame();
    if (!game)
        return std::nullopt;
    return GamePaneRules::romAndCoreForCurrentConsole(*game, m_browser.currentConsole());
}

QString GamePaneState::coverSystem() const
{
    if (m_browser.currentConsole())
        return m_browser.currentConsole()->displayName();
    const std::optional<Game> game = selectedGame();
    return game ? game->system : QString();
}

void GamePaneState::play()
{
    const std::optional<Game> game = selectedGame();
    if (!game)
        return;
    AppEventBus::post(AppEvent::launchGame, GamePaneRules::launchPayload(*game, m_browser.currentConsole()));
}

std::optional<QString> GamePaneState::manualPath() const
{
    const std::optional<Game> game = selectedGame();
    if (!game || game->rom.isEmpty())
        return std::nullopt;
    return CoverResolver::findManual(game->rom);
}

GamePaneState::ManualKind GamePaneState::manualKind(const QString& path)
{
    const QFileInfo info(path);
    // A relative path, a folder or a missing file is refused before anything is opened.
    if (!info.isAbsolute() || !info.isFile())
        return ManualKind::none;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ManualKind::none;
    // The content decides, not the file name: five bytes tell a PDF, and otherwise QImageReader
    // opens the path afresh and says whether it can read it.
    if (file.read(5) == "%PDF-")
        return ManualKind::pdf;
    file.close();
    QImageReader reader(path);
    return reader.canRead() ? ManualKind::image : ManualKind::none;
}

std::optional<QString> GamePaneState::shownDescription() const
{
    const std::optional<Game> game = selectedGame();
    if (!game)
        return std::nullopt;
    return game->descrizione;
}

void GamePaneState::beginEdit()
{
    if (!selectedGame())
        return;
    // The draft starts from the library's text, or empty when the game has no description.
    m_edited = shownDescription().value_or(QString());
    m_editing = true;
    emit descriptionChanged();
}

void GamePaneState::saveEdit()
{
    if (!m_editing)
        return;
    // The draft goes to the game selected now, which is why selectionChanged ends an edit. With no
    // game selected, the edit closes and nothing is stored.
    if (const std::optional<Game> game = selectedGame())
        m_library.updateDescription(game->id, m_edited);
    m_editing = false;
    emit descriptionChanged();
}

void GamePaneState::cancelEdit()
{
    if (!m_editing)
        return;
    m_editing = false;
    emit descriptionChanged();
}

void GamePaneState::selectionChanged()
{
    // A signal that brings no new id must not throw away a draft.
    if (m_browser.selectedGameID() == m_selectedID)
        return;
    m_selectedID = m_browser.selectedGameID();
    m_editing = false;
    m_edited.clear();
    emit descriptionChanged();
}

bool GamePaneState::drivesGames() const
{
    return m_controller.eventZone() == GameControllerManager::FocusZone::games;
}

void GamePaneState::direction(GameControllerManager::Direction direction)
{
    if (!drivesGames())
        return;
    // Left hands control to the console list; right reaches controllerRow, which returns nothing,
    // so the selection stays.
    if (direction == GameControllerManager::Direction::left) {
        m_controller.setFocusZone(GameControllerManager::FocusZone::consoles);
        return;
    }
    moveTo(GamePaneRules::controllerRow(m_browser.displayedCount(), selectedRow(), direction));
}

void GamePaneState::jump(NavigationKeys::Jump jump, qsizetype pageRows)
{
    // Unlike a controller direction, a jump does not ask which zone is active: it takes the games
    // zone and then moves.
    m_controller.setFocusZone(GameControllerManager::FocusZone::games);
    moveTo(GamePaneRules::jumpRow(m_browser.displayedCount(), selectedRow(), jump, pageRows));
}

std::optional<qsizetype> GamePaneState::selectedRow() const
{
    const std::optional<QUuid>& selected = m_browser.selectedGameID();
    if (!selected)
        return std::nullopt;
    // Rows are matched by id from the top. A selected game that the list does not show gives no
    // row, and the rules then count from the first.
    for (qsizetype row = 0; row < m_browser.displayedCount(); ++row)
        if (m_browser.displayedGame(row).id == *selected)
            return row;
    return std::nullopt;
}

void GamePaneState::moveTo(std::optional<qsizetype> row)
{
    if (!row)
        return;
    m_browser.selectGame(m_browser.displayedGame(*row).id);
    emit selectionMoved();
}

void GamePaneState::confirm()
{
    if (drivesGames())
        play();
}

void GamePaneState::cancel()
{
    if (drivesGames())
        m_controller.setFocusZone(GameControllerManager::FocusZone::consoles);
}
