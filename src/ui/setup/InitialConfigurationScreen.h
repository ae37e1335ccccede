#pragma once

#include "ui/RoutedPage.h"
#include "ui/setup/FlowDelay.h"

struct AppContext;
class InitialConfigurationState;
class ModalPrompts;
class QLabel;
class QVBoxLayout;
class QProgressBar;
class QPushButton;
class QWidget;
class Spinner;
class WindowPresenter;

// The full-window first-run screen over a dimmed backdrop: a panel with the introduction, the
// counting or scanning progress, the error box and the configure, guide and close actions.
class InitialConfigurationScreen : public RoutedPage {
    Q_OBJECT
  public:
    InitialConfigurationScreen(AppContext& context, WindowPresenter& presenter, ModalPrompts& prompts,
                               FlowDelay delay = realFlowDelay(), QWidget* parent = nullptr);

    InitialConfigurationState& state() { return *m_state; }

    void appear() override;
    void disappear() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // The symbol and the title.
    QVBoxLayout* makeHeader();
    // The message and the paragraph under it.
    QVBoxLayout* makeIntroduction();
    QWidget* makeCountingSection();
    // The bar, the status and the percentage.
    QWidget* makeScanningSection();
    // The warning and its detail, in an orange box.
    QWidget* makeErrorBox();
    // Configure, guide and close, the spinner on the first.
    QWidget* makeActions();
    void refresh();

    AppContext& m_context;
    InitialConfigurationState* m_state;
    QLabel* m_title;
    QLabel* m_message;
    QLabel* m_paragraph;
    QWidget* m_counting;
    QLabel* m_countingText;
    QWidget* m_scanning;
    QProgressBar* m_scanBar;
    QLabel* m_scanStatus;
    QLabel* m_scanPercent;
    QWidget* m_error;
    QLabel* m_errorMessage;
    QLabel* m_errorDetail;
    QPushButton* m_configure;
    Spinner* m_spinner;
    QPushButton* m_guide;
    QPushButton* m_close;
};
