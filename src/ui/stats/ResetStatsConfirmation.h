#pragma once

#include <QMessageBox>
#include <QUuid>

class GameLibraryManager;
class LocalizationManager;
class QPushButton;

// Asks before a game's play statistics are cleared: "Reset Stats" clears them in the library,
// "cancel" leaves them. The game's title is shown as it stands.
class ResetStatsConfirmation : public QMessageBox {
    Q_OBJECT
  public:
    // The id under which the detail panel presents it; its item is the game's id.
    inline static const QString sheetId = QStringLiteral("resetGameStats");

    ResetStatsConfirmation(GameLibraryManager& library, const LocalizationManager& localization,
                           const QUuid& gameId, QWidget* parent = nullptr);

    // The message for a title: the table's format with the title in place of its "%@".
    static QString message(const LocalizationManager& localization, const QString& title);

    const QUuid& gameId() const { return m_gameId; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* cancelButton() const { return m_cancel; }

  private:
    QUuid m_gameId;
    QPushButton* m_reset;
    QPushButton* m_cancel;
};
