#pragma once

#include "ui/UndismissableDialog.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QThreadPool>

class BookmarkRepairState;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// Checks that the stored folder bookmarks still give access, one row per key once done. Only
// its close button closes it, and only once the check is complete.
class BookmarkRepairSheet : public UndismissableDialog {
    Q_OBJECT
  public:
    static constexpr int sheetWidth = 450;
    static constexpr int runningHeight = 250;
    static constexpr int completeHeight = 400;

    // The check runs on `pool`.
    explicit BookmarkRepairSheet(QStringList keys, QWidget* parent = nullptr,
                                 QThreadPool* pool = QThreadPool::globalInstance());

    BookmarkRepairState& state() { return *m_state; }

    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QCoro::Task<> run();
    void showState();

    QStringList m_keys;
    QThreadPool* m_pool;
    BookmarkRepairState* m_state;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_status;
    QProgressBar* m_progress;
    QWidget* m_results;
    QVBoxLayout* m_rows;
    QPushButton* m_close;
};
