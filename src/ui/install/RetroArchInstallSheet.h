#pragma once

#include "installing/RetroArchInstallTarget.h"
#include "installing/RetroArchInstallerViewModel.h"

#include <QDialog>
#include <QPointer>

class LocalizationManager;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class Spinner;

// The sheet in which the user confirms and follows the install of a core, of RetroArch or of an
// update of RetroArch: one page per phase of its model. Closing it however it closes (its close
// button, Esc, the window's own close) cancels a running install first; the model then lives on
// until the install has ended, so its clean-up still happens.
class RetroArchInstallSheet : public QDialog {
    Q_OBJECT
  public:
    // The main window's rows: RetroArch missing, and a core missing (the request is the item).
    inline static const QString sheetId = QStringLiteral("retroArchInstaller");
    inline static const QString coreSheetId = QStringLiteral("coreInstall");
    static constexpr int minimumWidth = 480;
    static constexpr int minimumHeight = 320;

    RetroArchInstallSheet(
        const RetroArchInstallTarget& target, LocalizationManager& localization, QWidget* parent = nullptr,
        RetroArchInstallerViewModel::Installers installers = RetroArchInstallerViewModel::Installers::live());
    ~RetroArchInstallSheet() override;

    // Opens a sheet window-modal over `parent` (a window without a presenter); it deletes itself
    // once closed.
    static RetroArchInstallSheet* openOver(QWidget* parent, const RetroArchInstallTarget& target,
                                           LocalizationManager& localization);

    RetroArchInstallerViewModel* model() const { return m_model; }

    void reject() override;

  private:
    // Close, and the title in the middle.
    QHBoxLayout* makeToolbar();
    // The symbol, title and body of the question, with cancel and confirm.
    void addConfirmPage();
    // The stage, the bar and the percentage, of a measured install.
    void addProgressPage();
    // The spinner and the stage, of an install that gives no measure.
    void addSpinnerPage();
    void addSuccessPage();
    // The title, the message and the manual guide.
    void addFailurePage();
    void showPhase();
    void showTexts();
    void openGuide();

    LocalizationManager& m_localization;
    QPointer<RetroArchInstallerViewModel> m_model;
    QLabel* m_title;
    QPushButton* m_close;
    QStackedWidget* m_pages;
    QLabel* m_confirmTitle;
    QLabel* m_confirmBody;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    QProgressBar* m_progress;
    QLabel* m_progressStage;
    QLabel* m_percent;
    Spinner* m_spinner;
    QLabel* m_spinnerStage;
    QLabel* m_successTitle;
    QLabel* m_successBody;
    QPushButton* m_successOk;
    QLabel* m_failureTitle;
    QLabel* m_failureMessage;
    QPushButton* m_guide;
    QPushButton* m_failureOk;
};
