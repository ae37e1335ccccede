#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class LocalizationManager;
class ScreenScraperViewModel;

// The rules of the account panel over the sheet's view model: which half shows, the developer
// block and the forget button (as the credential store answered at the last refresh), when Login
// is enabled, the error text, and the quota line and bar.
class ScrapeAccountState : public QObject {
    Q_OBJECT
  public:
    enum class View {
        checking, // the stored account is still being looked for
        login,
        summary,
    };
    enum class QuotaColor { green, orange, red };

    ScrapeAccountState(ScreenScraperViewModel& model, LocalizationManager& localization,
                       QObject* parent = nullptr);

    ScreenScraperViewModel& model() const { return m_model; }
    View view() const;

    // Asks the credential store again whether a developer pair is available and whether one is stored.
    QCoro::Task<> refreshCredentials();
    bool showsDeveloperBlock() const { return m_showsDeveloperBlock; }
    bool showsForgetButton() const { return m_showsForgetButton; }

    bool canLogin() const;
    // The text under the login fields; a credential save that found no keyring says so in the
    // user's language.
    std::optional<QString> errorText() const;
    // "Logged in as" with the name in bold, the name escaped.
    QString loggedInMarkup() const;

    bool showsDetails() const;
    bool showsLevel() const;
    bool showsQuota() const;
    QString quotaText() const;
    // used / max, not clamped; 0 without an allowance.
    static double quotaFraction(qint64 used, qint64 max);
    static QuotaColor quotaColor(double fraction);
    // The share of the track the bar fills: never past its end.
    static double quotaFill(double fraction);

    // The panel's actions; each refreshes the developer block and the forget button after.
    QCoro::Task<> login();
    QCoro::Task<> logout();
    QCoro::Task<> refreshAccount();
    QCoro::Task<> forgetDeveloperCredentials();

  signals:
    // Anything the panel shows may have changed.
    void changed();

  private:
    ScreenScraperViewModel& m_model;
    LocalizationManager& m_localization;
    bool m_showsDeveloperBlock = false;
    bool m_showsForgetButton = false;
};
