/*
 * Sends the API requests and turns each outcome into a body or an exception. makeRequest and
 * makeBasicRequest build the address and go through send and exchange, where enter makes them wait
 * for a place in the gate and for the spacing between requests; accept then judges the status. The
 * account's thread count, the spacing and the quota flag are shared by the requests of one layer,
 * so a single 431 stops those that follow. The member coroutines hold a shared reference to the
 * layer, which must therefore be owned by a shared_ptr, as create arranges.
 */
#include "scraper/ScreenScraperRequestLayer.h"

#include "core/AppLog.h"
#include "core/PlainText.h"
#include "platform/Delay.h"
#include "platform/HttpPolicy.h"
#include "platform/HttpTransfer.h"
#include "platform/TaskCancelled.h"
#include "scraper/SSTransferError.h"
#include "scraper/ScreenScraperError.h"

#include <QStringDecoder>

#include <algorithm>
#include <exception>
#include <limits>

namespace {

using Clock = RequestSpacing::Clock;
using std::chrono::milliseconds;

// Attempts count from 0, so 2 means three sends in all. The retry delays are indexed by attempt
// and need an entry for 0 and 1.
constexpr int lastAttempt = 2;
constexpr qsizetype excerptLength = 100;
// A longer answer is no answer of the service: it ends while it streams.
constexpr qint64 maxAnswerBytes = 8 * 1024 * 1024;

// Returns without an exception when cancelled, so the caller has to check the token afterwards.
QCoro::Task<> sleepUntil(Clock::time_point when, CancelToken cancel)
{
    for (Clock::time_point now = Clock::now(); now < when && !cancel.isCancelled(); now = Clock::now()) {
        // Rounded up: with 0.4 ms left, truncation would give a wait of 0 ms and the loop would
        // spin until the time is reached.
        const auto wait = std::chrono::ceil<milliseconds>(when - now);
        co_await Delay::wait(wait, cancel);
    }
}

// Fractions are cut off, so 1500 ms is shown as "1".
QString wholeSeconds(milliseconds duration)
{
    return QString::number(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

// The start of an error body for logs and messages: UTF-8 ("Unknown error" when it is not),
// without control characters and the account's keys, cut to 100 characters.
QString bodyExcerpt(const QByteArray& body, const ScreenScraperQuery::Parameters& parameters)
{
    // Stateless makes a sequence broken off at the end of the body an error instead of keeping it
    // for a next call. The conversion runs when the result is assigned to the QString, so hasError
    // can be asked only after that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(body);
    if (decoder.hasError())
        return QStringLiteral("Unknown error");
    // The order matters: a control character inside a secret would keep it from being recognised,
    // and cutting first could leave half a secret at the end that no longer matches.
    return PlainText::cut(ScreenScraperQuery::redactText(PlainText::withoutControls(text), parameters),
                          excerptLength);
}

// The endpoint's address with its parameters; an address that cannot be built is an API error.
QUrl requestUrl(const QString& endpoint, const ScreenScraperQuery::Parameters& parameters)
{
    // Both failures are ScreenScraperErrors, which makeRequest does not catch, so a bad address is
    // not tried again.
    const auto base = ScreenScraperQuery::baseUrl();
    if (!base)
        throw ScreenScraperError::apiError(QStringLiteral("Invalid URL"));
    const auto url = ScreenScraperQuery::buildUrl(*base, endpoint, parameters);
    if (!url)
        throw ScreenScraperError::apiError(QStringLiteral("Invalid URL parameters"));
    return *url;
}

// Only the keys added below reach the log, which leaves the account's keys out of the line. A
// negative length stands for the whole value.
QString requestLine(const QString& endpoint, const ScreenScraperQuery::Parameters& parameters)
{
    QStringList pieces{endpoint};
    const auto add = [&](const char* key, qsizetype length = -1) {
        const auto it = parameters.constFind(QString::fromLatin1(key));
        if (it != parameters.constEnd())
            pieces.append(QString::fromLatin1(key) + u'=' + (length < 0 ? *it : it->left(length)));
    };
    add("systemeid");
    add("sha1", 8);
    add("romnom");
    add("recherche");
    add("gameid");
    return QStringLiteral("🌐 [Request] ") + pieces.join(u' ');
}

} // namespace

std::shared_ptr<ScreenScraperRequestLayer>
ScreenScraperRequestLayer::create(const ScreenScraperTimings& timings)
{
    // shared_from_this in the coroutines relies on the shared_ptr made here; on an object without
    // such an owner it throws.
    return std::make_shared<ScreenScraperRequestLayer>(Private{}, timings);
}

ScreenScraperRequestLayer::ScreenScraperRequestLayer(Private, const ScreenScraperTimings& timings)
    : m_timings(timings), m_session(new HttpTransferSession, [](HttpTransferSession* session) {
          // Never deleted inside one of its transfers' callbacks.
          session->deleteLater();
      })
{
}

ScreenScraperRequestLayer::~ScreenScraperRequestLayer() = default;

void ScreenScraperRequestLayer::applyAccountThreads(qint64 maxthreads)
{
    // A count of 0 or less becomes 1, and the upper bound keeps the casts to int exact. Both gates
    // receive the full number; it is not divided between API requests and media downloads.
    const qint64 threads = std::clamp<qint64>(maxthreads, 1, std::numeric_limits<int>::max());
    m_accountThreads = threads;
    m_gate.setCapacity(int(threads));
    m_mediaGate.setCapacity(int(threads));
}

milliseconds ScreenScraperRequestLayer::spacing() const
{
    // Until applyAccountThreads has run there is no thread count, and the spacing without a
    // profile applies. enter reads the value once per request, so a new count affects only
    // requests that read it later.
    if (!m_accountThreads)
        return m_timings.spacingWithoutProfile;
    return *m_accountThreads == 1 ? m_timings.spacingSingleThread : m_timings.spacingMultiThread;
}

void ScreenScraperRequestLayer::throwIfQuotaSpent() const
{
    if (m_quotaExceeded)
        throw ScreenScraperError(ScreenScraperError::Kind::dailyQuotaExceeded);
}

QCoro::Task<RequestGate::Ticket> ScreenScraperRequestLayer::waitForTurn(CancelToken cancel)
{
    return enter(m_gate, std::move(cancel));
}

QCoro::Task<RequestGate::Ticket> ScreenScraperRequestLayer::waitForMediaTurn(CancelToken cancel)
{
    return enter(m_mediaGate, std::move(cancel));
}

// Common to API and media turns: the gates differ, but the spacing and the quota check are shared.
// Cancellation and quota are checked again after each wait, because another request may have
// received a 431 while this one was suspended.
QCoro::Task<RequestGate::Ticket> ScreenScraperRequestLayer::enter(RequestGate& gate, CancelToken cancel)
{
    const auto self = shared_from_this();
    cancel.throwIfCancelled();
    throwIfQuotaSpent();
    RequestGate::Ticket ticket = co_await gate.enter();
    cancel.throwIfCancelled();
    throwIfQuotaSpent();
    const milliseconds gap = spacing();
    // The start time is reserved only once the place in the gate is held, so a request still
    // queued at the gate takes up no slot.
    Clock::time_point start = m_spacing.reserve(Clock::now(), gap);
    for (;;) {
        co_await sleepUntil(start, cancel);
        cancel.throwIfCancelled();
        throwIfQuotaSpent();
        const Clock::time_point now = Clock::now();
        // The reserved time is only a plan, and tryStart has the last word. If it answers 300 ms
        // at the time 1000 ms, the start moves to 1300 ms and the checks run again after that
        // wait.
        const auto wait = m_spacing.tryStart(now, gap);
        if (!wait)
            break;
        start = now + *wait;
    }
    co_return ticket;
}

// The idle timeout is the caller's and travels in the request, while the layer's transfer limit
// becomes the deadline set in exchange.
QCoro::Task<ScreenScraperRequestLayer::Answer>
ScreenScraperRequestLayer::send(QUrl url, milliseconds idleTimeout, CancelToken cancel)
{
    const auto self = shared_from_this();
    Answer answer =
        co_await exchange(*m_session, HttpPolicy::request(url, idleTimeout), m_timings.transferLimit, cancel);
    co_return answer;
}

QCoro::Task<ScreenScraperRequestLayer::Answer>
ScreenScraperRequestLayer::exchange(HttpTransferSession& session, HttpTransferRequest request,
                                    milliseconds transferLimit, CancelToken cancel)
{
    // The caller may drop its reference while this coroutine is suspended; this one keeps the
    // session, the gate and the spacing alive until the end.
    const auto self = shared_from_this();
    RequestGate::Ticket ticket = co_await waitForTurn(cancel);

    HttpTransfer::Options options;
    options.maxBytes = maxAnswerBytes;
    options.deadline = transferLimit;
    options.cancel = cancel;
    // The callback holds a bare `this`, which `self` in this frame keeps valid while the transfer
    // is awaited. It reports the moment of sending to the spacing, which can be later than the
    // start granted by enter.
    options.onRequestSent = [this] { m_spacing.sent(Clock::now()); };
    std::optional<HttpTransferError> failure;
    try {
        auto transfer = HttpTransfer::get(session, request, options);
        HttpTransfer::Response response = co_await std::move(transfer);
        ticket.release();
        co_return Answer{response.status, std::move(response.body)};
    } catch (const HttpTransferError& error) {
        // Copied out of the handler so that the ticket is given back in one place before the kinds
        // are told apart.
        failure = error;
    }
    // The place in the gate goes back as soon as the transfer has ended.
    ticket.release();
    using Kind = HttpTransferError::Kind;
    // An error status is still an answer, so it is returned with its body for accept to judge; an
    // unreadable answer is returned without a status. Cancellation leaves as TaskCancelled, and
    // the remaining kinds become SSTransferError, the type makeRequest may retry.
    switch (failure->kind()) {
    case Kind::httpStatus:
        co_return Answer{failure->status(), failure->body()};
    case Kind::invalidAnswer:
        co_return Answer{std::nullopt, failure->body()};
    case Kind::cancelled:
        throw TaskCancelled();
    case Kind::tooManyRedirects:
        consoleLine(QStringLiteral("⚠️ [Request] ") + failure->description());
        break;
    case Kind::refused:
        consoleLine(QStringLiteral("⚠️ [Request] Refused a redirect to ") +
                    ScreenScraperQuery::redactUrl(failure->target()));
        break;
    // These kinds are spelled out instead of using a default, so that compiler warnings can point
    // at a kind added later.
    case Kind::timedOut:
    case Kind::tooSlow:
    case Kind::tooLarge:
    case Kind::hostNotFound:
    case Kind::connectionRefused:
    case Kind::connectionLost:
    case Kind::tls:
    case Kind::network:
    case Kind::fileSystem:
        break;
    }
    throw SSTransferError(SSTransferError::kindOf(failure->kind()));
}

// Returns the body for 200 to 299 and throws for everything else. `detailed` does not change which
// statuses fail, only what is logged and how the message of the general error reads.
QByteArray ScreenScraperRequestLayer::accept(const Answer& answer,
                                             const ScreenScraperQuery::Parameters& parameters, bool detailed)
{
    using Kind = ScreenScraperError::Kind;
    const auto log = [detailed](const QString& line) {
        if (detailed)
            consoleLine(line);
    };
    if (!answer.status)
        throw ScreenScraperError::networkError(QStringLiteral("Invalid response"));
    const int status = *answer.status;
    const QString code = QString::number(status);
    if (status >= 200 && status <= 299) {
        log(QStringLiteral("✅ [Response] HTTP ") + code);
        return answer.body;
    }
    if (status == 401 || status == 403) {
        log(QStringLiteral("⚠️ HTTP ") + code + QStringLiteral(": Invalid credentials"));
        throw ScreenScraperError(Kind::invalidCredentials);
    }
    if (status == 404) {
        log(QStringLiteral("⚠️ HTTP 404"));
        throw ScreenScraperError(Kind::gameNotFound);
    }
    if (status == 429) {
        log(QStringLiteral("⚠️ HTTP 429: Rate limit exceeded"));
        throw ScreenScraperError(Kind::rateLimitExceeded);
    }
    if (status == 431) {
        // Set before the throw: throwIfQuotaSpent reads it in enter, so requests already waiting
        // for their turn, media included, stop at their next check.
        m_quotaExceeded = true;
        log(QStringLiteral("⚠️ HTTP 431: Daily quota exceeded; no more requests are sent"));
        throw ScreenScraperError(Kind::dailyQuotaExceeded);
    }
    const QString excerpt = bodyExcerpt(answer.body, parameters);
    // Without detailed logging the excerpt travels in the exception, as in "HTTP 500: Server
    // busy". With it the excerpt goes to the log and the message is just "HTTP 500".
    if (!detailed)
        throw ScreenScraperError::apiError(QStringLiteral("HTTP ") + code + QStringLiteral(": ") + excerpt)
            .withStatus(status);
    consoleLine(QStringLiteral("❌ HTTP ") + code + QStringLiteral(": ") + excerpt);
    // Lists the names of the parameters that were sent, not their values, since these include the
    // account's passwords.
    if (status >= 400 && status <= 499 &&
        (answer.body.contains("obligatoire") || answer.body.contains("required")))
        consoleLine(QStringLiteral("⚠️ [Missing Params] Check required parameters: ") +
                    parameters.keys().join(u", "));
    throw ScreenScraperError::apiError(QStringLiteral("HTTP ") + code).withStatus(status);
}

QCoro::Task<QByteArray> ScreenScraperRequestLayer::makeRequest(QString endpoint,
                                                               ScreenScraperQuery::Parameters parameters,
                                                               milliseconds timeout, CancelToken cancel)
{
    const auto self = shared_from_this();
    for (int attempt = 0;; ++attempt) {
        // co_await is not allowed inside a catch handler, so the exception and its traits are
        // carried out of it and the waiting happens below.
        std::exception_ptr failure;
        bool timedOut = false;
        bool retryable = false;
        try {
            // Built anew for each attempt, so a base address changed in the settings meanwhile is
            // used by the next one.
            const QUrl url = requestUrl(endpoint, parameters);
            consoleLine(attempt == 0
                            ? requestLine(endpoint, parameters)
                            : QStringLiteral("🔄 [Retry %1/%2] ").arg(attempt).arg(lastAttempt) + endpoint);
            const Answer answer = co_await send(url, timeout, cancel);
            QByteArray body = accept(answer, parameters, true);
            co_return body;
        } catch (const SSTransferError& error) {
            // Only transfer failures arrive here. What accept throws for an HTTP status goes
            // straight to the caller and is not retried.
            failure = std::current_exception();
            timedOut = error.kind() == SSTransferError::Kind::timedOut;
            retryable = error.isRetryable();
        }
        if (timedOut) {
            consoleLine(QStringLiteral("⏱️ [Timeout] Adding %1s cooldown before retry")
                            .arg(wholeSeconds(m_timings.timeoutCooldown)));
            // This comes on top of the retry delay: a cooldown of 5 s and a delay of 2 s would put
            // 7 s between two attempts. The place in the gate was given back in exchange, so other
            // requests can go on meanwhile.
            co_await Delay::wait(m_timings.timeoutCooldown, cancel);
            cancel.throwIfCancelled();
        }
        if (attempt == lastAttempt || !retryable) {
            if (retryable)
                consoleLine(QStringLiteral("❌ [Timeout] ") + endpoint +
                            QStringLiteral(" failed after %1 attempts").arg(lastAttempt + 1));
            std::rethrow_exception(failure);
        }
        // Attempt 2 has left the loop above, so the index is 0 or 1.
        const milliseconds delay = m_timings.retryDelays[size_t(attempt)];
        consoleLine(QStringLiteral("❌ [Timeout] ") + endpoint + QStringLiteral(" – retry in ") +
                    wholeSeconds(delay) + u's');
        co_await Delay::wait(delay, cancel);
        // Without this check a run cancelled during the delay would go on to log and prepare
        // another attempt.
        cancel.throwIfCancelled();
    }
}

// A single try without the request log lines or retries. It still passes through the gate, the
// spacing and the quota check, and a 431 received here blocks later requests too.
QCoro::Task<QByteArray> ScreenScraperRequestLayer::makeBasicRequest(QString endpoint,
                                                                    ScreenScraperQuery::Parameters parameters)
{
    const auto self = shared_from_this();
    const QUrl url = requestUrl(endpoint, parameters);
    // This token is never cancelled, so once started the request ends only with an answer or a
    // failure.
    const CancelToken uncancelled;
    const Answer answer = co_await send(url, m_timings.basicRequestTimeout, uncancelled);
    QByteArray body = accept(answer, parameters, false);
    co_return body;
}
