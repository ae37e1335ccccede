/*
 * Derives what the account panel shows from the view model at each call and keeps only two flags
 * of its own. Those start false and are set by refreshCredentials, so it must run once before the
 * developer block or the forget button can show. Changes of the view model and of the language
 * leave here as one changed signal. Login, logout and forgetting the developer pair await their
 * work and then refresh the flags.
 */
#include "ui/scraper/ScrapeAccountState.h"

#include "core/LocalizationManager.h"
#include "scraper/ScreenScraperConfig.h"
#include "scraper/ScreenScraperViewModel.h"

#include <QPointer>

#include <algorithm>

namespace {

// Compared exactly, so any other spelling counts as a real level and is shown.
const QString unknownLevel = QStringLiteral("Unknown");

} // namespace

ScrapeAccountState::ScrapeAccountState(ScreenScraperViewModel& model, LocalizationManager& localization,
                                       QObject* parent)
    : QObject(parent), m_model(model), m_localization(localization)
{
    // The braced list works because these signals share one member pointer type; a signal with
    // other parameters needs its own connect.
    for (const auto signal :
         {&ScreenScraperViewModel::isAccountCheckedChanged, &ScreenScraperViewModel::isAuthenticatedChanged,
          &ScreenScraperViewModel::usernameChanged, &ScreenScraperViewModel::passwordChanged,
          &ScreenScraperViewModel::authErrorChanged, &ScreenScraperViewModel::accountLevelChanged,
          &ScreenScraperViewModel::quotaUsedChanged, &ScreenScraperViewModel::quotaMaxChanged})
        connect(&m_model, signal, this, &ScrapeAccountState::changed);
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this,
            &ScrapeAccountState::changed);
}

ScrapeAccountState::View ScrapeAccountState::view() const
{
    // Tested first, so the login form does not flash up before the stored account has been looked
    // for.
    if (!m_model.isAccountChecked())
        return View::checking;
    return m_model.isAuthenticated() ? View::summary : View::login;
}

QCoro::Task<> ScrapeAccountState::refreshCredentials()
{
    // The object may be destroyed while the coroutine is suspended, so this pointer is tested
    // after each co_await before a member is touched.
    QPointer<ScrapeAccountState> self(this);
    const std::optional<ScreenScraperCredentials> available =
        co_await ScreenScraperConfig::effectiveDeveloperCredentials();
    if (!self)
        co_return;
    const bool stored = co_await ScreenScraperConfig::hasDeveloperCredentialsOverride();
    if (!self)
        co_return;
    // Both flags change together after both answers, so listeners never see a half-updated pair.
    m_showsDeveloperBlock = !available.has_value();
    m_showsForgetButton = stored;
    emit changed();
}

bool ScrapeAccountState::canLogin() const
{
    return !m_model.username().isEmpty() && !m_model.password().isEmpty();
}

std::optional<QString> ScrapeAccountState::errorText() const
{
    if (m_model.authErrorStatus() == SecretStore::Status::noKeyring)
        return m_localization.localized(QStringLiteral("keyring_unavailable"));
    return m_model.authError();
}

QString ScrapeAccountState::loggedInMarkup() const
{
    return QStringLiteral("Logged in as <b>") + m_model.username().toHtmlEscaped() + QStringLiteral("</b>");
}

bool ScrapeAccountState::showsDetails() const
{
    return showsLevel() || showsQuota();
}

bool ScrapeAccountState::showsLevel() const
{
    return m_model.accountLevel() != unknownLevel;
}

bool ScrapeAccountState::showsQuota() const
{
    return m_model.quotaMax() >= 1;
}

QString ScrapeAccountState::quotaText() const
{
    return QString::number(m_model.quotaUsed()) + QStringLiteral(" / ") + QString::number(m_model.quotaMax());
}

double ScrapeAccountState::quotaFraction(qint64 used, qint64 max)
{
    return max <= 0 ? 0.0 : double(used) / double(max);
}

ScrapeAccountState::QuotaColor ScrapeAccountState::quotaColor(double fraction)
{
    // The limits belong to the upper band: 0.7 is already orange and 0.9 already red.
    if (fraction < 0.7)
        return QuotaColor::green;
    if (fraction < 0.9)
        return QuotaColor::orange;
    return QuotaColor::red;
}

double ScrapeAccountState::quotaFill(double fraction)
{
    return std::clamp(fraction, 0.0, 1.0);
}

QCoro::Task<> ScrapeAccountState::login()
{
    QPointer<ScrapeAccountState> self(this);
    co_await m_model.login();
    if (self)
        co_await refreshCredentials();
}

QCoro::Task<> ScrapeAccountState::logout()
{
    QPointer<ScrapeAccountState> self(this);
    co_await m_model.logout();
    if (self)
        co_await refreshCredentials();
}

QCoro::Task<> ScrapeAccountState::refreshAccount()
{
    co_await m_model.refreshAuthStatus();
}

QCoro::Task<> ScrapeAccountState::forgetDeveloperCredentials()
{
    QPointer<ScrapeAccountState> self(this);
    co_await ScreenScraperConfig::deleteDeveloperCredentials();
    if (!self)
        co_return;
    // Deleting the stored pair leaves the view model's copy, which would otherwise stay in the
    // form's fields.
    m_model.setDevID(QString());
    m_model.setDevPassword(QString());
    co_await refreshCredentials();
}
