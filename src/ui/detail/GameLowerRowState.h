#pragma once

#include "ui/detail/GameBadges.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class GameInfoPanelState;
class GameLibraryManager;
class LocalizationManager;

// The detail panel's lower row: the statistics card, the badges, the reset control and the
// note with its editor, for the game the panel shows. GUI thread.
class GameLowerRowState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEditingNote READ isEditingNote NOTIFY noteEditingChanged)
    Q_PROPERTY(QString editedNote READ editedNote WRITE setEditedNote NOTIFY editedNoteChanged)
  public:
    using Clock = std::function<QDateTime()>;

    // The card's five values, in order, and whether there is anything to reset.
    struct Card {
        QString lastOpened;
        QString daysSinceLastOpen;
        QString openCount;
        QString totalPlayTime;
        QString averageSession;
        bool canReset = false;

        friend bool operator==(const Card&, const Card&) = default;
    };

    // `now` is the current time unless a test sets it.
    GameLowerRowState(GameLibraryManager& library, LocalizationManager& localization,
                      GameInfoPanelState& panel, Clock now = {}, QObject* parent = nullptr);

    // The card of the shown game (dashes and zeros without one).
    Card card() const;
    // The card for a game at `now`; dates through `formatDate`, a day count of 0 as `today`.
    static Card cardOf(const Game& game, const QDateTime& now,
                       const std::function<QString(const QDateTime&)>& formatDate, const QString& today);
    QList<GameBadges::Badge> badges() const;

    // The stored note; none when the game has none.
    std::optional<QString> shownNote() const;
    bool isEditingNote() const { return m_isEditingNote; }
    const QString& editedNote() const { return m_editedNote; }
    void setEditedNote(const QString& text);
    // The editor starts with the stored note.
    void startEditingNote();
    // Stores the typed text as it stands (empty removes the note).
    void saveNote();
    // Leaves the editor; the library keeps its note.
    void cancelNote();

    // The table's text for the key, else its built-in English text.
    QString text(const QString& key) const;
    const QUuid& gameId() const;

  signals:
    // The shown game or its values changed: read the card, badges and note again.
    void changed();
    void noteEditingChanged(bool editing);
    void editedNoteChanged(const QString& text);
    void textsChanged();

  private:
    void setEditingNote(bool editing);

    GameLibraryManager& m_library;
    LocalizationManager& m_localization;
    GameInfoPanelState& m_panel;
    Clock m_now;
    bool m_isEditingNote = false;
    QString m_editedNote;
};
