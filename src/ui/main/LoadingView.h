#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

#include <functional>

class GameLibraryManager;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class ScanProgressState;

// The manual-scan overlay: runs a full scan of the ROM root as soon as it is shown and
// follows its progress; closes when the scan finishes or returns, or on Cancel.
class LoadingView : public QDialog {
    Q_OBJECT
  public:
    explicit LoadingView(GameLibraryManager& library, QWidget* parent = nullptr);
    // Runs `scan` instead of the library's full scan.
    LoadingView(GameLibraryManager& library, std::function<QCoro::Task<>()> scan, QWidget* parent = nullptr);
    ~LoadingView() override;

    ScanProgressState& state() { return *m_state; }

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // The bar and the percentage under it.
    QVBoxLayout* makeProgressBlock();

    ScanProgressState* m_state;
    QProgressBar* m_progressBar;
    QLabel* m_percent;
    QLabel* m_status;
    QPushButton* m_cancel;
    bool m_started = false;
};
