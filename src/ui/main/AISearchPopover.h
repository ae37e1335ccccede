#pragma once

#include "ui/PopoverFrame.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class Spinner;
class TopBarState;

// The top bar's natural-language search popover: the request field (Return searches,
// Shift+Return breaks the line), the status line and the clear and search buttons.
class AISearchPopover : public PopoverFrame {
    Q_OBJECT
  public:
    static constexpr int fieldWidth = 280;
    static constexpr int maxFieldLines = 3;

    explicit AISearchPopover(TopBarState& state, QWidget* parent = nullptr);

    void popUp(QWidget* anchor);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void refresh();
    void fitField();

    TopBarState& m_state;
    QLabel* m_privacyNote;
    QPlainTextEdit* m_field;
    QLabel* m_status;
    QPushButton* m_clearFilter;
    QPushButton* m_submit;
    Spinner* m_progress;
};
