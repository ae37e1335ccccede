#pragma once

#include "ui/setup/FlowDelay.h"

#include <QWidget>

struct AppContext;
class FirstScanState;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The scan screen laid over the whole of its parent while a newly chosen ROM root is scanned:
// the logo, a card with the progress and the status with its dots, or the error and a close
// button. It starts its scan when shown and hides itself when done.
class FirstScanOverlay : public QWidget {
    Q_OBJECT
  public:
    FirstScanOverlay(AppContext& context, QWidget* parent, FlowDelay delay = realFlowDelay());
    ~FirstScanOverlay() override;

    FirstScanState& state() { return *m_state; }

  signals:
    // The overlay closed itself (after a scan that found games, or from its close button).
    void closed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // The card: its heading, the progress, the message, the status, the error and close.
    QWidget* makeCard();
    // The bar and the percentage.
    QWidget* makeProgress();
    // The status and its dots.
    QHBoxLayout* makeStatusRow();
    // The note and the time it may take.
    QVBoxLayout* makeFooter();
    void refresh();

    AppContext& m_context;
    FirstScanState* m_state;
    QLabel* m_title;
    QWidget* m_progress;
    QProgressBar* m_bar;
    QLabel* m_percent;
    QLabel* m_message;
    QLabel* m_status;
    QLabel* m_dots;
    QLabel* m_error;
    QPushButton* m_close;
    QLabel* m_note;
    QLabel* m_timeInfo;
    bool m_started = false;
};
