/*
 * Sends the account, details, search and media requests to the service on behalf of one client.
 * Requests carry the developer pair and a user's credentials, go through the shared request layer,
 * and come back through SSResponse. Two kinds of work are shared between callers: the profile load
 * and searches with the same key. Each is registered before its first suspension, runs as a
 * separate coroutine and hands its result or exception to the waiters through a promise. The
 * loaded profile sets the thread count of the request layer, so details and media requests load it
 * first.
 */
#include "scraper/ScreenScraperAPI.h"

#include "core/AppLog.h"
#include "core/PlainText.h"
#include "installing/Downloader.h"
#include "platform/Delay.h"
#include "platform/DownloadSlot.h"
#include "platform/HttpPolicy.h"
#include "platform/TaskCancelled.h"
#include "scraper/GameIdentification.h"
#include "scraper/SSDecodingError.h"
#include "scraper/SSResponse.h"
#include "scraper/SSTransferError.h"
#include "scraper/ScreenScraperConfig.h"
#include "scraper/ScreenScraperError.h"
#include "scraper/ScreenScraperMediaChoice.h"
#include "scraper/ScreenScraperMediaPipeline.h"
#include "scraper/ScreenScraperMetadata.h"
#include "scraper/ScreenScraperSystemMapper.h"

#include <QCoroFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QScopeGuard>

namespace {

const QString accountEndpoint = QStringLiteral("ssuserInfos.php");
const QString detailsEndpoint = QStringLiteral("jeu.php");
const QString searchEndpoint = QStringLiteral("jeuRecherche.php");
// The system id asked for when the table has none (arcade).
constexpr int fallbackSystemID = 75;
// Counted from zero: attempts 0, 1 and 2 make three tries with two waits between them.
constexpr int lastSearchAttempt = 2;

// An id of "0" counts as no id, just like a missing or empty one.
bool hasUsableId(const SSGame& game)
{
    return game.id && !game.id->isEmpty() && *game.id != u"0";
}

// Waits for a shared result unless `cancel` ends the wait first (TaskCancelled).
template <typename T> QCoro::Task<T> awaitShared(QFuture<T> shared, CancelToken cancel)
{
    // Two events can end the wait, the result or the cancel, and both finish this one promise.
    // Each handler holds a share of it, so the later one still finds it alive.
    auto woken = std::make_shared<QPromise<void>>();
    woken->start();
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &watcher, [woken] { woken->finish(); });
    cancel.onCancel(&watcher, [woken] { woken->finish(); });
    // The future is set only after the handler is connected, so a result that is already there is
    // not missed.
    watcher.setFuture(shared);
    const QFuture<void> wakeUp = woken->future();
    co_await wakeUp;
    // Cancellation is checked before the result is read, so it wins when both have happened. Past
    // this point the shared future has finished, and awaiting it gives the value or rethrows the
    // search's exception.
    cancel.throwIfCancelled();
    T result = co_await shared;
    co_return result;
}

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

// An answer that decodes but holds no account record is taken as wrong credentials. Malformed
// records end here too, because SSResponseData leaves them out.
SSUser accountRecord(const QByteArray& body)
{
    const SSResponse answer = SSResponse::decode(body);
    if (!answer.response || !answer.response->ssuser)
        throw ScreenScraperError(ScreenScraperError::Kind::invalidCredentials);
    return *answer.response->ssuser;
}

// Returned rather than thrown, so that a caller can attach an HTTP status first.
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
    case Kind::tooSlow:
        return QStringLiteral("the media server is too slow");
    case Kind::transport:
    case Kind::cancelled:
        break;
    }
    return QStringLiteral("network error");
}

} // namespace

std::shared_ptr<ScreenScraperAPI> ScreenScraperAPI::create(const ScreenScraperTimings& timings)
{
    // The object has to be owned by a shared_ptr: the coroutines below call shared_from_this(),
    // which throws when there is no such owner.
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
    // Holds the object alive while this coroutine is suspended, even if the caller lets go of it.
    // The other coroutines that take "self" do so for the same reason.
    const auto self = shared_from_this();
    if (m_profile)
        co_return *m_profile;
    if (m_loading) {
        consoleLine(QStringLiteral("⏳ [Auth] User profile already loading, waiting for existing request..."));
        // The future is copied because runProfileLoad resets m_loading while callers are still
        // waiting.
        const QFuture<SSUserProfile> pending = *m_loading;
        SSUserProfile profile = co_await pending;
        co_return profile;
    }
    // The load is registered before anything is awaited, so callers that follow share it.
    auto promise = std::make_shared<QPromise<SSUserProfile>>();
    promise->start();
    const QFuture<SSUserProfile> pending = promise->future();
    m_loading = pending;
    // Not awaited: a QCoro task starts at once and runs on when its handle is dropped. It may even
    // finish inside this call and reset m_loading, so the wait below uses the local future.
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
        // The thread count is applied before spacing() is read, so the console lines report the
        // wait that follows from this profile. Both happen before any waiter resumes.
        m_requests->applyAccountThreads(profile.maxthreads);
        for (const QString& line : profile.consoleLines(m_requests->spacing()))
            consoleLine(line);
        m_loading.reset();
        promise->addResult(profile);
    } catch (...) {
        // Clearing the load before the promise finishes lets a caller that sees the failure start
        // a new one. The exception goes to the waiters, since nobody awaits this coroutine.
        m_loading.reset();
        promise->setException(std::current_exception());
    }
    promise->finish();
}

QCoro::Task<SSUserProfile> ScreenScraperAPI::fetchProfile()
{
    // The user is looked up before the developer pair, so a client with no stored account gets
    // notAuthenticated even when both are missing.
    const ScreenScraperCredentials user = co_await storedUser();
    consoleLine(QStringLiteral("🔑 [Auth] Loading user profile from ScreenScraper..."));
    const ScreenScraperCredentials developer = co_await developerPair();
    // Arguments are named: a temporary inside a co_await expression is not safe with GCC 12.
    const ScreenScraperQuery::Parameters parameters = ScreenScraperQuery::baseParameters(developer, user);
    const QByteArray body = co_await m_requests->makeBasicRequest(accountEndpoint, parameters);
    SSUserProfile profile = SSUserProfile::from(accountRecord(body), user.name);
    co_return profile;
}

// Checks the given name and password, not the stored ones, by asking for the account record. The
// cached profile and the thread count stay as they are, and failures reach the caller as
// exceptions.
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
    // Only this redacted form goes into the traces below; the full address can carry the account's
    // keys.
    const QString shown = ScreenScraperQuery::redactUrl(url);
    if (!HttpPolicy::isAllowedUrl(url)) {
        consoleLine(QStringLiteral("❌ [Download] Failed: address not allowed: ") + shown);
        throw mediaDownloadFailed();
    }
    // A failed profile load ends the download here, before a place is taken.
    if (!m_profile)
        co_await loadUserProfile();
    // A media file may take long: it has a place of its own, so the account's requests go on.
    RequestGate::Ticket ticket = co_await m_requests->waitForMediaTurn(cancel);

    const ScreenScraperTimings& timings = m_requests->timings();
    Downloader::Options options;
    options.maxBytes = maxBytes;
    options.idleTimeout = timings.mediaIdleTimeout;
    // A trickling server ends here instead of holding a place for hours.
    options.floor = HttpTransfer::ThroughputFloor{timings.mediaFloorBytes, timings.mediaFloorWindow};
    // Every hop, not only the first address, stays on the service's hosts.
    const QUrl base = ScreenScraperQuery::baseUrl().value_or(QUrl());
    // The answer is negated: an address passes only when mediaUrlRefusal finds no reason to refuse
    // it. The base is captured by value, so the check does not depend on this frame's local.
    options.allowAddress = [base](const QUrl& address) {
        return !ScreenScraperMediaPipeline::mediaUrlRefusal(address, base);
    };
    QCoro::Task<Downloader::Result> fetching = Downloader::fetch(url, cancel, {}, options);
    try {
        Downloader::Result result = co_await std::move(fetching);
        // The place is given back as soon as the transfer ends, before the result is handed on.
        ticket.release();
        consoleLine(QStringLiteral("🎨 [Download] Media downloaded to temp location"));
        co_return TempMedia{result.path, result.contentType};
    } catch (const DownloadError& error) {
        // A cancel is reported as TaskCancelled and is not traced, so callers can tell it from a
        // real failure.
        if (error.kind() == DownloadError::Kind::cancelled)
            throw TaskCancelled();
        consoleLine(QStringLiteral("❌ [Download] Failed: ") + downloadFailure(error) +
                    QStringLiteral(" for ") + shown);
        if (error.kind() == DownloadError::Kind::httpStatus)
            throw mediaDownloadFailed().withStatus(error.httpStatus());
    }
    // Reached by the download errors that have no HTTP status; they were traced above and share
    // one general error.
    throw mediaDownloadFailed();
}

GameInfoUpdate ScreenScraperAPI::extractGameInfo(const SSGame& game, const QString& preferredLanguage)
{
    return ScreenScraperMetadata::extractGameInfo(game, preferredLanguage);
}

QMap<SSMediaType, QUrl> ScreenScraperAPI::getMediaURLs(const SSGame& game,
                                                       const QSet<SSMediaType>& mediaTypes,
                                                       const QString& preferredRegion, bool strict)
{
    return ScreenScraperMediaChoice::getMediaURLs(game, mediaTypes, preferredRegion, strict);
}

std::optional<QString> ScreenScraperAPI::genreDisplayText(const std::optional<QList<SSGenre>>& genres,
                                                          const QString& preferredLanguage)
{
    return ScreenScraperMetadata::genreDisplayText(genres, preferredLanguage);
}

QCoro::Task<SSGame> ScreenScraperAPI::getGameDetails(int gameID, ConsoleType console)
{
    const auto self = shared_from_this();
    // Awaited only for its exception: with a cached profile, a client whose stored user is gone
    // still stops here with notAuthenticated.
    co_await storedUser();
    if (!m_profile)
        co_await loadUserProfile();
    const int systemID = ScreenScraperSystemMapper::systemID(console.rawValue()).value_or(fallbackSystemID);
    ScreenScraperQuery::Parameters parameters = co_await baseParameters();
    parameters.insert(QStringLiteral("gameid"), QString::number(gameID));
    parameters.insert(QStringLiteral("systemeid"), QString::number(systemID));
    const QByteArray body =
        co_await m_requests->makeRequest(detailsEndpoint, parameters, m_requests->timings().detailsTimeout);
    const SSResponse answer = SSResponse::decode(body);
    // Games that failed to decode also leave the list unset, so they too end as gameNotFound. The
    // last check guards first(), which must not be called on an empty list.
    if (!answer.response || !answer.response->jeux || answer.response->jeux->isEmpty())
        throw ScreenScraperError(ScreenScraperError::Kind::gameNotFound);
    co_return answer.response->jeux->first();
}

QCoro::Task<QList<SSGame>> ScreenScraperAPI::performGlobalSearch(QString normalizedName, int systemID,
                                                                 QString preferredLanguage,
                                                                 CancelToken cancel)
{
    const auto self = shared_from_this();
    // System 75 and the name "metroid" give the key "75:metroid", so the same name on two systems
    // makes two searches.
    const QString key = QString::number(systemID) + u':' + normalizedName;
    std::shared_ptr<SharedSearch> shared;
    if (const auto running = m_searches.constFind(key); running != m_searches.constEnd()) {
        consoleLine(QStringLiteral("⏳ [GlobalSearch] Already in progress for '") + PlainText::traced(key) +
                    QStringLiteral("', awaiting existing task"));
        shared = *running;
    } else {
        // Registered before anything is awaited, so identical searches that follow share it.
        auto promise = std::make_shared<QPromise<QList<SSGame>>>();
        promise->start();
        shared = std::make_shared<SharedSearch>();
        shared->result = promise->future();
        m_searches.insert(key, shared);
        runSearch(key, shared, normalizedName, systemID, preferredLanguage, promise);
    }
    // The search stops once no caller waits for it any more; a later caller starts a new one.
    ++shared->waiting;
    // Runs on every way out, including a cancel. With two callers, the first to leave lowers the
    // count from 2 to 1 and the search goes on; the second brings it to 0 and stops the search
    // unless it has finished. "self" is declared earlier, so it outlives this guard.
    const auto leave = qScopeGuard([this, key, shared] {
        if (--shared->waiting > 0 || shared->result.isFinished())
            return;
        // The entry is removed only if it is still this search, as a newer one may hold the key by
        // now. Removing it before the stop keeps later callers from joining a search that is
        // ending.
        if (m_searches.value(key) == shared)
            m_searches.remove(key);
        shared->stop.cancel();
    });
    const QFuture<QList<SSGame>> result = shared->result;
    // The caller's token ends only this caller's wait. The search itself listens to shared->stop,
    // which the guard above triggers.
    QList<SSGame> games = co_await awaitShared(result, cancel);
    co_return games;
}

QCoro::Task<> ScreenScraperAPI::runSearch(QString key, std::shared_ptr<SharedSearch> shared,
                                          QString normalizedName, int systemID, QString preferredLanguage,
                                          std::shared_ptr<QPromise<QList<SSGame>>> promise)
{
    const auto self = shared_from_this();
    const auto forget = [this, &key, &shared] {
        if (m_searches.value(key) == shared)
            m_searches.remove(key);
    };
    try {
        const QList<SSGame> games =
            co_await search(normalizedName, systemID, preferredLanguage, shared->stop);
        // Forgotten before the result is published, so a caller that wakes and searches again
        // starts a new request instead of joining a finished one.
        forget();
        promise->addResult(games);
    } catch (...) {
        forget();
        // Every caller still waiting gets this exception through the shared future.
        promise->setException(std::current_exception());
    }
    promise->finish();
}

QCoro::Task<QList<SSGame>> ScreenScraperAPI::search(QString normalizedName, int systemID,
                                                    QString preferredLanguage, CancelToken stop)
{
    const ScreenScraperTimings& timings = m_requests->timings();
    // The single-thread time-out needs a loaded profile with fewer than 2 threads; without a
    // profile the general one applies.
    const std::chrono::milliseconds timeout =
        m_profile && m_profile->maxthreads < 2 ? timings.searchTimeoutSingleThread : timings.searchTimeout;
    const QString quoted = u'\'' + PlainText::traced(normalizedName) + u'\'';
    consoleLine(QStringLiteral("🔍 [GlobalSearch] Searching jeuRecherche.php for ") + quoted +
                QStringLiteral(" [systemID %1] — timeout: %2s")
                    .arg(systemID)
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
    ScreenScraperQuery::Parameters parameters = co_await baseParameters();
    parameters.insert(QStringLiteral("recherche"), normalizedName);
    parameters.insert(QStringLiteral("langue"), preferredLanguage);
    parameters.insert(QStringLiteral("systemeid"), QString::number(systemID));

    // The loop has no condition: it ends by returning games, by an exception, or by the rethrow
    // after the last attempt. The parameters are built once and serve every attempt.
    for (int attempt = 0;; ++attempt) {
        // The failure is kept for later because co_await is not allowed inside a catch block, and
        // the wait before a retry needs it.
        std::exception_ptr failure;
        bool retryable = false;
        try {
            const QByteArray body =
                co_await m_requests->makeRequest(searchEndpoint, parameters, timeout, stop);
            const SSResponse answer = SSResponse::decode(body);
            QList<SSGame> games;
            if (answer.response && answer.response->jeux) {
                for (const SSGame& game : *answer.response->jeux) {
                    if (hasUsableId(game))
                        games.append(game);
                }
            }
            // An empty list is a normal result and is not retried, whether the service sent no
            // games or none had a usable id.
            if (games.isEmpty())
                consoleLine(QStringLiteral("❌ [GlobalSearch] No results for ") + quoted);
            else
                consoleLine(QStringLiteral("✅ [GlobalSearch] Found %1 result(s) for ").arg(games.size()) +
                            quoted);
            co_return games;
        } catch (const ScreenScraperError& error) {
            // The service says so when it knows no such game.
            if (error.kind() != ScreenScraperError::Kind::gameNotFound)
                throw;
            consoleLine(QStringLiteral("❌ [GlobalSearch] No results for ") + quoted);
            co_return QList<SSGame>{};
        } catch (const SSTransferError& error) {
            failure = std::current_exception();
            retryable = error.isRetryable();
        } catch (const SSDecodingError&) {
            // "retryable" stays false, so an unreadable answer is rethrown after this attempt
            // instead of being asked for again.
            failure = std::current_exception();
        }
        // A lost connection on attempts 0 and 1 leads to a wait and another try; on attempt 2 it
        // is rethrown. A TLS failure is rethrown on attempt 0 already.
        if (attempt == lastSearchAttempt || !retryable) {
            consoleLine(attempt == lastSearchAttempt
                            ? QStringLiteral("❌ [GlobalSearch] Failed after %1 attempts for ")
                                      .arg(lastSearchAttempt + 1) +
                                  quoted
                            : QStringLiteral("❌ [GlobalSearch] Non-retryable error for ") + quoted);
            std::rethrow_exception(failure);
        }
        // Only attempts 0 and 1 get here, so retryDelays needs at least two entries, and a higher
        // lastSearchAttempt needs more.
        const std::chrono::milliseconds delay = timings.retryDelays[size_t(attempt)];
        consoleLine(QStringLiteral("⏱️ [Timeout] jeuRecherche.php timed out for ") + quoted +
                    QStringLiteral(" — retry in %1s (attempt %2/%3)")
                        .arg(std::chrono::duration_cast<std::chrono::seconds>(delay).count())
                        .arg(attempt + 1)
                        .arg(lastSearchAttempt));
        co_await Delay::wait(delay, stop);
        // Without this check, a search that was stopped during the wait would go on to another
        // request.
        stop.throwIfCancelled();
    }
}

QCoro::Task<std::optional<SSGame>> ScreenScraperAPI::searchGameSimple(GameLookupInput input, int systemID,
                                                                      ScreenScraperAccountType accountType,
                                                                      QString preferredLanguage,
                                                                      CancelToken cancel)
{
    // Gets a shared pointer to this object, so no separate "self" is needed. It lives in this
    // coroutine's frame until run() has finished, which is why the result is awaited here and not
    // passed on as a task.
    GameIdentification identification(shared_from_this(), input, systemID, accountType, preferredLanguage,
                                      cancel);
    std::optional<SSGame> game = co_await identification.run();
    co_return game;
}
