#pragma once

#include <QDialog>
#include <QPointer>

class QAbstractItemModel;
class QLabel;
class QLayout;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class WikidataEnrichState;

// The enrichment sheet: a thin view of WikidataEnrichState. Idle: how many games lack a genre
// and the start button; running: progress, counters, the current title, the log and Cancel;
// complete: the three totals and the log. While a run goes on nothing closes it.
class WikidataEnrichSheet : public QDialog {
    Q_OBJECT
  public:
    static constexpr int sheetWidth = 480;
    static constexpr int sheetHeight = 460;
    static constexpr int logMaximumHeight = 140;

    explicit WikidataEnrichSheet(WikidataEnrichState& state, QWidget* parent = nullptr);

    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QLayout* makeHeader();
    QWidget* makePhases();
    void makeIdlePage();
    void makeRunningPage();
    void makeCompletePage();
    QWidget* makeLog(QAbstractItemModel& lines);
    QWidget* makeButtons();
    void connectState(WikidataEnrichState& state);
    void showPhase();
    void showProgress();
    void showTexts();

    QPointer<WikidataEnrichState> m_state;
    QLabel* m_globe;
    QLabel* m_title;
    QPushButton* m_headerClose;
    QStackedWidget* m_phases;
    QLabel* m_intro;
    QLabel* m_explanation;
    QProgressBar* m_progress;
    QLabel* m_position;
    QLabel* m_counters;
    QLabel* m_currentTitle;
    QLabel* m_updatedIcon;
    QLabel* m_updated;
    QLabel* m_noMatchIcon;
    QLabel* m_noMatch;
    QWidget* m_failedRow;
    QLabel* m_failedIcon;
    QLabel* m_failed;
    QListView* m_log;
    QStackedWidget* m_buttons;
    QPushButton* m_start;
    QPushButton* m_cancel;
    QPushButton* m_close;
};
