#pragma once

#include "ui/PopoverFrame.h"

class QLabel;
class QLineEdit;
class QToolButton;
class TopBarState;

// The top bar's search popover: the search field, its clear button and the count of the
// library's matching games.
class LibrarySearchPopover : public PopoverFrame {
    Q_OBJECT
  public:
    static constexpr int fieldWidth = 250;

    explicit LibrarySearchPopover(TopBarState& state, QWidget* parent = nullptr);

    // Opens under the anchor.
    void popUp(QWidget* anchor);

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void refresh();

    TopBarState& m_state;
    QLineEdit* m_field;
    QToolButton* m_clear;
    QWidget* m_counts;
    QLabel* m_count;
    QLabel* m_inAllConsoles;
};
