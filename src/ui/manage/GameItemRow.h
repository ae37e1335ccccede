#pragma once

#include "ui/manage/GameItemRowState.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLayout;
class QLineEdit;
class QMessageBox;
class QPushButton;

// A row of the game management list in edit mode: the title and ROM file name fields, the
// system badge and core, Save, Cancel and Delete. The list draws the rows in display mode; only a
// row being edited is a widget. A failed save shows its alert over the window.
class GameItemRow : public QWidget {
    Q_OBJECT
  public:
    GameItemRow(Game game, GameItemRowState::Environment environment, const LocalizationManager& localization,
                QWidget* parent = nullptr);

    GameItemRowState& state() const { return *m_state; }
    QMessageBox* errorAlert() const;
    QMessageBox* unscannedWarning() const;

    // The card's look, shared with the list's drawing of rows in display mode.
    static constexpr int padding = 12;
    static constexpr int spacing = 12;
    static constexpr qreal cornerRadius = 8;
    static QColor badgeColor(bool cdGame);
    static QColor deleteColor();
    static QColor cardColor(const QPalette& palette);

  signals:
    void deleteRequested(const QUuid& id);
    // Saved or cancelled: the row goes back to display mode.
    void editingEnded(const QUuid& id);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLayout* makeRomBlock();
    QLayout* makeInfoRow();
    QLayout* makeButtons();
    void connectState();
    void showError();
    void showUnscannedWarning();

    const LocalizationManager& m_localization;
    GameItemRowState* m_state;
    QLineEdit* m_title;
    QLineEdit* m_romFileName;
    QPointer<QMessageBox> m_alert;
    QPointer<QMessageBox> m_question;
};
