#pragma once

#include <QFrame>
#include <QPointer>

class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class QuotaBar;
class ScrapeAccountState;
class ScreenScraperViewModel;

// The account panel of the scrape options: nothing while the stored account is looked for, the
// login form (with the developer block when no developer pair is available), or the summary
// with the level and the daily quota. A thin view of ScrapeAccountState.
class ScrapeAccountPanel : public QFrame {
    Q_OBJECT
  public:
    explicit ScrapeAccountPanel(ScrapeAccountState& state, QWidget* parent = nullptr);

  private:
    QWidget* makeLoginForm();
    QWidget* makeDeveloperBlock(QWidget* form);
    QWidget* makeLoginErrorRow(QWidget* form);
    QWidget* makeForgetButton(QWidget* form);
    void connectLoginForm(ScreenScraperViewModel& model);
    QWidget* makeSummary();
    QLayout* makeSummaryTop(QWidget* summary);
    QWidget* makeLevelRow();
    QWidget* makeQuotaBlock();
    void showState();

    QPointer<ScrapeAccountState> m_state;
    QWidget* m_checking;
    QWidget* m_loginForm;
    QWidget* m_summary;
    QWidget* m_developerBlock = nullptr;
    QLineEdit* m_devID = nullptr;
    QLineEdit* m_devPassword = nullptr;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_password = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_login = nullptr;
    QPushButton* m_forget = nullptr;
    QLabel* m_loggedIn = nullptr;
    QWidget* m_details = nullptr;
    QWidget* m_levelRow = nullptr;
    QLabel* m_level = nullptr;
    QWidget* m_quotaBlock = nullptr;
    QLabel* m_quota = nullptr;
    QuotaBar* m_quotaBar = nullptr;
};
