#pragma once

#include "core/Game.h"
#include "library/GameListChange.h"
#include "ui/detail/GameEditForm.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class GameLibraryManager;
class LocalizationManager;

// The detail panel's state: which game it shows, the edit mode with its form, and the rules for
// the rows it shows. It keeps no copy of the game: every action reads the library's game, and
// `gameChanged` tells the panel to read it again when the library changed that game. GUI thread.
class GameInfoPanelState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUuid gameId READ gameId WRITE setGameId NOTIFY gameIdChanged)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY editingChanged)
  public:
    // How the state reads a game; the library's lookup unless a test counts the reads.
    using GameReader = std::function<std::optional<Game>(const QUuid& id)>;

    // The rows of the view mode, in order.
    enum class InfoRow {
        originalTitle,
        year,
        developer,
        system,
        gameModes,
        genre,
        origin,
        releaseDate,
        rating,
        pressScore
    };
    static constexpr int infoRowCount = int(InfoRow::pressScore) + 1;

    GameInfoPanelState(GameLibraryManager& library, LocalizationManager& localization, GameReader reader = {},
                       QObject* parent = nullptr);

    const QUuid& gameId() const { return m_gameId; }
    // Another game ends edit mode and drops its edits; the same id changes nothing.
    void setGameId(const QUuid& id);
    // The library's game with this id, read now; none when the library has no such game.
    std::optional<Game> currentGame() const;

    bool isEditing() const { return m_isEditing; }
    // Fills the form from the library's game and enters edit mode.
    void startEditing();
    // Writes the fields changed since the form was loaded into the library's game and leaves
    // edit mode. Nothing changed, nothing written.
    void save();
    const GameEditForm& form() const { return m_form; }
    void setFormText(GameEditForm::Field field, const QString& text);
    void setFormRating(double stars);

    void toggleFavorite();
    void toggleCompleted();

    // The label and value of a view-mode row (the rating row's value is its stars).
    QString infoLabel(InfoRow row) const;
    static QString infoValue(const Game& game, InfoRow row);
    QString fieldLabel(GameEditForm::Field field) const;
    // The table's text for the key, else its built-in English text.
    QString text(const QString& key) const;
    // A date and time in the current language, short style.
    QString formatDate(const QDateTime& date) const;

  signals:
    void gameIdChanged(const QUuid& id);
    // The library changed (added, removed or edited) the shown game: read it again.
    void gameChanged();
    void editingChanged(bool editing);
    void formChanged();
    void textsChanged();

  private:
    void libraryChanged(const GameListChange& change);
    void setEditing(bool editing);

    GameLibraryManager& m_library;
    LocalizationManager& m_localization;
    GameReader m_read;
    QUuid m_gameId;
    bool m_isEditing = false;
    GameEditForm m_form;
    // The form as loaded, to tell which fields the user changed.
    GameEditForm m_loaded;
};
