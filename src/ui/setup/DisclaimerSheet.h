#pragma once

#include "ui/UndismissableDialog.h"

#include <functional>

struct AppContext;
class DisclaimerState;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The first-run disclaimer over the main window: a card with the text, the language menu, and
// the exit and accept buttons (Return accepts). Nothing else closes it.
class DisclaimerSheet : public UndismissableDialog {
    Q_OBJECT
  public:
    DisclaimerSheet(AppContext& context, std::function<void()> quit, QWidget* parent = nullptr);

    DisclaimerState& state() { return *m_state; }
    QMenu& languageMenu() { return *m_languageMenu; }

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // The shield and the title.
    QVBoxLayout* makeHeader();
    // The language menu, at the right.
    QHBoxLayout* makeLanguageRow();
    // The disclaimer's text, scrolling.
    QScrollArea* makeTextScroll();
    // Exit and accept.
    QHBoxLayout* makeButtons();
    QHBoxLayout* makeFooter();
    void retranslate();

    AppContext& m_context;
    DisclaimerState* m_state;
    QWidget* m_card;
    QLabel* m_title;
    QLabel* m_text;
    QLabel* m_footer;
    QToolButton* m_languageButton;
    QMenu* m_languageMenu;
    QPushButton* m_exit;
    QPushButton* m_accept;
    bool m_shown = false;
};
