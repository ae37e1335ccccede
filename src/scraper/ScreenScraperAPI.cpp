#include "scraper/ScreenScraperAPI.h"

#include "core/AppLog.h"
#include "installing/DownloadSlot.h"
#include "installing/Downloader.h"
#include "installing/TaskCancelled.h"
#include "platform/HttpPolicy.h"
#include "scraper/SSResponse.h"
#include "scraper/ScreenScraperConfig.h"
#include "scraper/ScreenScraperError.h"

#include <QCoroFuture>
#include <QPromise>

namespace {

const QString accountEndpoint = QStringLiteral("ssuserInfos.php");

QCoro::Task<ScreenScraperCredentials> developerPair()
{
    const auto pair = co_await ScreenScraperConfig::effectiveDeveloperCredentials();
    if (!pair) {
        consoleLine(QStringLiteral("⚠️ [Auth] No ScreenScraper developer pair: none is stored (devid and "
                                   "devpassword) and none was built in"));
        throw ScreenScraperError(ScreenScraperError::Kind::missingDeveloperCredentials);
    }
    co_return *pair;
}

QCoro::Task<ScreenScraperCredentials> storedUser()
{
    const auto user = co_await ScreenScraperConfig::userCredentials();
    if (!user)
        throw ScreenScraperError(ScreenScraperError::Kind::notAuthenticated);
    co_return *user;
}

SSUser accountRecord(const QByteArray& body)
{
    const SSResponse answer = SSResponse::decode(body);
    if (!answer.response || !answer.response->ssuser)
        throw ScreenScraperError(ScreenScraperError::Kind::invalidCredentials);
    return *answer.response->ssuser;
}

ScreenScraperError mediaDownloadFailed()
{
    return ScreenScraperError::networkError(QStringLiteral("Failed to download media"));
}

// Why a download failed, without its description: that names the address in full.
QString downloadFailure(const DownloadError& error)
{
    using Kind = DownloadError::Kind;
    switch (error.kind()) {
    case Kind::httpStatus:
        return QStringLiteral("bad response status (HTTP %1)").arg(error.httpStatus());
    case Kind::tooLarge:
        return QStringLiteral("the file is larger than the limit");
    case Kind::fileSystem:
        return QStringLiteral("the temporary file could not be written");
    case Kind::refused:
        return QStringLiteral("an address or redirect that is not allowed");
    case Kind::transport:
    case Kind::cancelled:
        break;
    }
    return QStringLiteral("network error");
}

} // namespace

std::shared_ptr<ScreenScraperAPI> ScreenScraperAPI::create(const ScreenScraperTimings& timings)
{
    return std::make_shared<ScreenScraperAPI>(Private{}, timings);
}

ScreenScraperAPI::ScreenScraperAPI(Private, const ScreenScraperTimings& timings)
    : m_requests(ScreenScraperRequestLayer::create(timings))
{
}

QCoro::Task<ScreenScraperQuery::Parameters> ScreenScraperAPI::baseParameters()
{
    const ScreenScraperCredentials user = co_await storedUser();
    const ScreenScraperCredentials developer = co_await developerPair();
    co_return ScreenScraperQuery::baseParameters(developer, user);
}

QCoro::Task<SSUserProfile> ScreenScraperAPI::loadUserProfile()
{
    const auto self = shared_from_this();
    if (m_profile)
        co_return *m_profile;
    if (m_loading) {
        consoleLine(QStringLiteral("⏳ [Auth] User profile already loading, waiting for existing request..."));
        const QFuture<SSUserProfile> pending = *m_loading;
        SSUserProfile profile = co_await pending;
        co_return profile;
    }
    // The load is registered before anything is awaited, so callers that follow share it.
    auto promise = std::make_shared<QPromise<SSUserProfile>>();
    promise->start();
    const QFuture<SSUserProfile> pending = promise->future();
    m_loading = pending;
    runProfileLoad(promise);
    SSUserProfile profile = co_await pending;
    co_return profile;
}

QCoro::Task<> ScreenScraperAPI::runProfileLoad(std::shared_ptr<QPromise<SSUserProfile>> promise)
{
    const auto self = shared_from_this();
    try {
        const SSUserProfile profile = co_await fetchProfile();
        m_profile = profile;
        m_requests->applyAccountThreads(profile.maxthreads);
        for (const QString& line : profile.consoleLines(m_requests->spacing()))
            consoleLine(line);
        m_loading.reset();
        promise->addResult(profile);
    } catch (...) {
        m_loading.reset();
        promise->setException(std::current_exception());
    }
    promise->finish();
}

QCoro::Task<SSUserProfile> ScreenScraperAPI::fetchProfile()
{
    const ScreenScraperCredentials user = co_await storedUser();
    consoleLine(QStringLiteral("🔑 [Auth] Loading user profile from ScreenScraper..."));
    const ScreenScraperCredentials developer = co_await developerPair();
    // Arguments are named: a temporary inside a co_await expression is not safe with GCC 12.
    const ScreenScraperQuery::Parameters parameters = ScreenScraperQuery::baseParameters(developer, user);
    const QByteArray body = co_await m_requests->makeBasicRequest(accountEndpoint, parameters);
    SSUserProfile profile = SSUserProfile::from(accountRecord(body), user.name);
    co_return profile;
}

QCoro::Task<SSUser> ScreenScraperAPI::verifyCredentials(QString username, QString password)
{
    const auto self = shared_from_this();
    const ScreenScraperCredentials developer = co_await developerPair();
    const ScreenScraperQuery::Parameters parameters =
        ScreenScraperQuery::baseParameters(developer, {username, password});
    const QByteArray body = co_await m_requests->makeBasicRequest(accountEndpoint, parameters);
    SSUser record = accountRecord(body);
    co_return record;
}

QCoro::Task<ScreenScraperAPI::TempMedia> ScreenScraperAPI::downloadMediaToTemp(QUrl url, qint64 maxBytes,
                                                                               CancelToken cancel)
{
    const auto self = shared_from_this();
    const QString shown = ScreenScraperQuery::redactUrl(url);
    if (!HttpPolicy::isAllowedUrl(url)) {
        consoleLine(QStringLiteral("❌ [Download] Failed: address not allowed: ") + shown);
        throw mediaDownloadFailed();
    }
    if (!m_profile)
        co_await loadUserProfile();
    RequestGate::Ticket ticket = co_await m_requests->waitForTurn(cancel);

    Downloader::Options options;
    options.maxBytes = maxBytes;
    options.idleTimeout = m_requests->timings().mediaIdleTimeout;
    // Shared with the cancel callback, which may run after this frame is gone.
    const auto slot = std::make_shared<DownloadSlot>();
    QCoro::Task<Downloader::Result> fetching = Downloader::fetch(url, *slot, {}, options);
    if (QNetworkReply* reply = slot->current())
        cancel.onCancel(reply, [slot] { slot->cancel(); });
    try {
        Downloader::Result result = co_await std::move(fetching);
        ticket.release();
        consoleLine(QStringLiteral("🎨 [Download] Media downloaded to temp location"));
        co_return TempMedia{result.path, result.contentType};
    } catch (const DownloadError& error) {
        if (error.kind() == DownloadError::Kind::cancelled)
            throw TaskCancelled();
        consoleLine(QStringLiteral("❌ [Download] Failed: ") + downloadFailure(error) +
                    QStringLiteral(" for ") + shown);
    }
    throw mediaDownloadFailed();
}
