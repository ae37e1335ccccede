/*
 * Runs the update check from address to alert, either some time after launch or on request. Both
 * ways go through performCheck(), which lets one fetch run at a time and gives its result to a
 * caller that arrives meanwhile; present() then uses the check's number so that one announcement
 * serves both. The preferences keep the time of the last valid feed and the last version announced
 * at launch, which limit only the launch check. Coroutines here can outlive the manager, so they
 * hold a QPointer to test after a suspension.
 */
#include "services/UpdateManager.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"
#include "platform/HttpTransferSession.h"
#include "services/UpdateAlertTexts.h"
#include "services/UpdateCore.h"
#include "services/UpdateError.h"

#include <QCoreApplication>
#include <QCoroSignal>

namespace {

// Read at each use rather than stored, so a language switched during a fetch applies to the alert
// that follows.
SupportedLanguage uiLanguage()
{
    return LocalizationManager::shared().currentLanguage();
}

} // namespace

UpdateManager::Environment UpdateManager::Environment::standard()
{
    Environment environment;
    const QString version = QCoreApplication::applicationVersion();
    // An application without a version runs as "0", so a feed version with a piece above zero
    // counts as newer.
    environment.currentVersion = version.isEmpty() ? QStringLiteral("0") : version;
    return environment;
}

// Takes over the alerts and the opener. The one session made here serves every fetch, and
// UpdateClient only borrows it.
UpdateManager::UpdateManager(std::unique_ptr<UpdateAlerts> alerts, std::unique_ptr<UrlOpener> opener,
                             Environment environment, QObject* parent)
    : QObject(parent), m_alerts(std::move(alerts)), m_opener(std::move(opener)),
      m_env(std::move(environment)), m_session(new HttpTransferSession(this))
{
}

UpdateManager::~UpdateManager() = default;

// Starts nothing when checks are switched off, no address is usable or the last check is too
// recent, and shows no alert in these cases. An unset preference counts as switched on.
void UpdateManager::checkOnLaunch()
{
    if (!AppPrefs::boolean(checkUpdatesKey, true))
        return;
    if (!configuredSource()) {
        AppLog::general().info(QStringLiteral("Update check skipped: no update feed configured (") +
                               feedBaseUrlKey + QStringLiteral(" is empty or not an allowed address)"));
        return;
    }
    // Widened to 64 bits before the conversion to milliseconds: a count of 86400 gives 86400000.
    // Without a usable last check the test is skipped and the check runs.
    if (const auto last = lastCheck();
        last && last->msecsTo(m_env.now()) < qint64(launchInterval.count()) * 1000)
        return;
    // The task is not awaited; QCoro starts it at once and it runs on after the returned object is
    // gone.
    runLaunchCheck(QPointer<UpdateManager>(this));
}

// The guarded pointer is a parameter, so it lives in the coroutine's frame and can be tested after
// the delay even if the manager has been destroyed.
QCoro::Task<> UpdateManager::runLaunchCheck(QPointer<UpdateManager> self)
{
    co_await self->m_env.sleep(launchDelay);
    if (!self)
        co_return;
    const CheckResult result = co_await self->performCheck();
    // At launch, failures and "up to date" end here without an alert.
    if (!self || result.kind != CheckResult::Kind::available)
        co_return;
    // Each published version is announced once at launch, even when the user answers "Later".
    if (AppPrefs::string(lastNotifiedKey) == result.info->version)
        co_return;
    // Stored before the alert is shown, so quitting while it is open still counts as announced.
    AppPrefs::setValue(lastNotifiedKey, result.info->version);
    co_await self->present(result);
}

// Has an alert for every outcome, and considers neither the launch interval nor the version
// already announced.
QCoro::Task<> UpdateManager::checkNow()
{
    QPointer<UpdateManager> self(this);
    const CheckResult result = co_await performCheck();
    if (!self)
        co_return;
    switch (result.kind) {
    case CheckResult::Kind::available:
        co_await present(result);
        break;
    case CheckResult::Kind::upToDate:
        co_await m_alerts->show(UpdateAlertTexts::upToDate(uiLanguage(), m_env.currentVersion));
        break;
    case CheckResult::Kind::failed:
        co_await m_alerts->show(UpdateAlertTexts::failed(uiLanguage()));
        break;
    case CheckResult::Kind::notConfigured:
        co_await m_alerts->show(UpdateAlertTexts::notConfigured(uiLanguage(), AppPrefs::settingsFile()));
        break;
    case CheckResult::Kind::notHttps:
        // The address is read again because the result carries only the kind of fault.
        co_await m_alerts->show(UpdateAlertTexts::notHttps(configuredAddress(), AppPrefs::settingsFile()));
        break;
    case CheckResult::Kind::unusableAddress:
        co_await m_alerts->show(
            UpdateAlertTexts::unusableAddress(configuredAddress(), AppPrefs::settingsFile()));
        break;
    }
}

QCoro::Task<UpdateManager::CheckResult> UpdateManager::performCheck()
{
    // While the flag is set, its next change can only be to false, so waiting for one signal is
    // enough.
    if (m_isChecking) {
        // Share the running check's answer rather than fail or ask twice.
        co_await qCoro(this, &UpdateManager::isCheckingChanged);
        co_return m_lastResult;
    }
    const std::optional<UpdateSource> source = configuredSource();
    if (!source) {
        using Fault = UpdateCore::FeedAddressFault;
        const Fault fault =
            UpdateCore::addressFault(configuredAddress(), m_env.feedLoopback).value_or(Fault::blank);
        const CheckResult::Kind kind = fault == Fault::notHttps   ? CheckResult::Kind::notHttps
                                       : fault == Fault::unusable ? CheckResult::Kind::unusableAddress
                                                                  : CheckResult::Kind::notConfigured;
        // Nothing was fetched, so the flag and m_lastResult stay untouched and 0 stands in for a
        // check number.
        co_return CheckResult{kind, std::nullopt, 0};
    }
    QPointer<UpdateManager> self(this);
    setChecking(true);
    const CheckResult result = co_await fetchAndCompare(*source);
    if (!self)
        co_return result;
    // Has to come before setChecking(false), whose signal wakes the waiting callers that then read
    // m_lastResult.
    m_lastResult = result;
    setChecking(false);
    co_return result;
}

QCoro::Task<UpdateManager::CheckResult> UpdateManager::fetchAndCompare(UpdateSource source)
{
    // Gives each fetch its own number, by which present() recognises a shared result.
    const quint64 check = ++m_checks;
    QPointer<UpdateManager> self(this);
    try {
        const UpdateClient client(source.feedURL, *m_session, m_env.fetchDeadline);
        const QByteArray feed = co_await client.fetch();
        // The empty result is never shown: the callers find their own pointer null as well and
        // stop.
        if (!self)
            co_return CheckResult{};
        const UpdateInfo info = UpdateCore::parse(feed, Language::rawValue(uiLanguage()), source);
        // Reached only when parse() has accepted the feed, so a failed check does not hold off the
        // next launch check. The format is the one lastCheck() reads.
        AppPrefs::setValue(lastCheckKey, m_env.now().toUTC().toString(Qt::ISODateWithMs));
        if (UpdateCore::isNewer(info.version, m_env.currentVersion))
            co_return CheckResult{CheckResult::Kind::available, info, check};
        co_return CheckResult{CheckResult::Kind::upToDate, std::nullopt, check};
    } catch (const UpdateError& error) {
        AppLog::general().info(QStringLiteral("Update check failed (") + QString::fromLatin1(error.what()) +
                               QStringLiteral(") for ") + source.feedURL.toString());
    }
    co_return CheckResult{CheckResult::Kind::failed, std::nullopt, check};
}

QCoro::Task<> UpdateManager::present(CheckResult result)
{
    // If the user asks while launch check 3 is fetching, both callers get a result numbered 3. The
    // first announces it; the second waits for that alert to close, or returns at once if it
    // already has.
    if (result.check == m_announcedCheck) {
        // The launch check and a manual check shared this answer: one announcement serves both.
        if (m_announcementOpen)
            co_await qCoro(this, &UpdateManager::announcementClosed);
        co_return;
    }
    // Set before the alert suspends this coroutine, so a second caller finds the number already
    // taken.
    m_announcedCheck = result.check;
    m_announcementOpen = true;
    // Needs a result of kind available, the only kind that comes with an info.
    const UpdateInfo info = *result.info;
    QPointer<UpdateManager> self(this);
    const int button =
        co_await m_alerts->show(UpdateAlertTexts::announcement(uiLanguage(), info, m_env.currentVersion));
    if (!self)
        co_return;
    // Any other index, -1 included, skips the opener and goes straight to closing.
    if (button == 0 && !m_opener->open(info.url)) {
        AppLog::general().warning(QStringLiteral("Could not open the download page ") + info.url.toString());
        // The address stays where the user can copy it.
        co_await m_alerts->show(UpdateAlertTexts::noBrowser(info.url));
        if (!self)
            co_return;
    }
    // Cleared before the signal, so a later caller does not wait for one that has already been
    // sent.
    m_announcementOpen = false;
    emit announcementClosed();
}

std::optional<UpdateSource> UpdateManager::configuredSource() const
{
    return UpdateCore::sourceFrom(
        configuredAddress(), AppPrefs::string(codeHostDomainKey).value_or(QString()), m_env.feedLoopback);
}

QString UpdateManager::configuredAddress() const
{
    return AppPrefs::string(feedBaseUrlKey).value_or(QString());
}

std::optional<QDateTime> UpdateManager::lastCheck() const
{
    const auto text = AppPrefs::string(lastCheckKey);
    if (!text)
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    // A time in the future, as after the clock was set back, counts as no check; it would
    // otherwise block launch checks until the clock caught up.
    if (!date.isValid() || date > m_env.now())
        return std::nullopt;
    return date;
}

// Emits only on a real change, which the wait in performCheck() relies on.
void UpdateManager::setChecking(bool checking)
{
    if (m_isChecking == checking)
        return;
    m_isChecking = checking;
    emit isCheckingChanged();
}
