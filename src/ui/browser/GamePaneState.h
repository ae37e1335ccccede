#pragma once

#include "core/Game.h"
#include "ui/browser/GamePaneRules.h"
#include "ui/input/GameControllerManager.h"

#include <QObject>
#include <QString>

#include <optional>

class BrowserModel;
class GameLibraryManager;

// The centre and right panes of the game browser: the launch request of the selected game, its
// manual, the description editor (dropped when the selection changes) and the controller (and
// the keys, which go through it) while it drives the game list.
class GamePaneState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEditingDescription READ isEditingDescription NOTIFY descriptionChanged)
  public:
    enum class ManualKind { none, image, pdf };

    GamePaneState(BrowserModel& browser, GameLibraryManager& library, GameControllerManager& controller,
                  QObject* parent = nullptr);

    std::optional<Game> selectedGame() const;
    const std::optional<ConsoleType>& currentConsole() const;
    // The ROM the cover and the launch use for the selected game.
    std::optional<GamePaneRules::ROMAndCore> chosenROM() const;
    // The system text the cover search reads: the chosen system's name, else the game's own.
    QString coverSystem() const;

    // Posts the launch request of the selected game; nothing without one.
    void play();
    // A key's page or end jump in the game list, `pageRows` rows showing whole; the game list
    // takes the controller too.
    void jump(NavigationKeys::Jump jump, qsizetype pageRows);

    // The selected game's manual and how it opens: an image in the program, a PDF (a regular
    // file that starts with "%PDF-") in the desktop's viewer, anything else not at all.
    std::optional<QString> manualPath() const;
    static ManualKind manualKind(const QString& path);

    // The description shown: the library's text, or nullopt for the placeholder.
    std::optional<QString> shownDescription() const;
    bool isEditingDescription() const { return m_editing; }
    const QString& editedDescription() const { return m_edited; }
    void beginEdit();
    void setEditedDescription(const QString& text) { m_edited = text; }
    // Stores the text exactly as typed (an empty text is a description).
    void saveEdit();
    void cancelEdit();

  signals:
    void descriptionChanged();
    // The controller or a key moved the selection (the list shows it).
    void selectionMoved();

  private:
    void selectionChanged();
    void direction(GameControllerManager::Direction direction);
    // The selected game's displayed row; nullopt when none or not displayed.
    std::optional<qsizetype> selectedRow() const;
    void moveTo(std::optional<qsizetype> row);
    void confirm();
    void cancel();
    bool drivesGames() const;

    BrowserModel& m_browser;
    GameLibraryManager& m_library;
    GameControllerManager& m_controller;
    std::optional<QUuid> m_selectedID;
    bool m_editing = false;
    QString m_edited;
};
