#include "platform/HttpTransfer.h"

#include "platform/BodyDecoder.h"
#include "platform/BodySink.h"
#include "platform/CurlSession.h"
#include "platform/HttpPolicy.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QTimer>

#include <deque>
#include <memory>

namespace HttpTransfer {
namespace {

using Kind = HttpTransferError::Kind;
using std::chrono::milliseconds;

QString& extraAuthorities()
{
    static QString file;
    return file;
}

bool isSuccess(long status)
{
    return status >= 200 && status <= 299;
}

bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpTransferError invalidAnswer(int status = 0)
{
    HttpTransferError::Details details;
    details.status = status;
    return HttpTransferError(Kind::invalidAnswer, QStringLiteral("The server sent an invalid answer."),
                             details);
}

// curl's failures by what failed, with a line that never names the address.
HttpTransferError transportError(CURLcode code, int status)
{
    Kind kind = Kind::network;
    QString text = QStringLiteral("The network transfer failed.");
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        kind = Kind::hostNotFound;
        text = QStringLiteral("Host not found.");
        break;
    case CURLE_COULDNT_CONNECT:
        kind = Kind::connectionRefused;
        text = QStringLiteral("Connection refused.");
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        kind = Kind::tls;
        text = QStringLiteral("The secure connection failed.");
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        kind = Kind::connectionLost;
        text = QStringLiteral("The server closed the connection.");
        break;
    default:
        break;
    }
    HttpTransferError::Details details;
    details.status = status;
    return HttpTransferError(kind, text, details);
}

// One request's answer as it comes in: the headers of the newest answer block.
struct Answer {
    long status = 0;
    qint64 headerBytes = 0; // every block of the hop counts
    int headerLines = 0;
    bool started = false;  // a byte of the answer has come
    bool complete = false; // the final block's headers have ended
    QByteArray location;
    std::optional<QByteArray> contentType;
    std::optional<qint64> length;
    QList<QByteArray> codings;  // the body comes compressed and is taken decompressed
    bool ownConnection = false; // HTTP/1: no other transfer shares the connection
};

// One turn of the event loop takes at most this much of a body on a connection of its own (curl
// reads up to a hundred pieces at each socket event): the rest waits for the next turn.
constexpr qint64 turnBudget = 256 * 1024;

// One exchange, from its first request to its outcome, on one session; redirects are followed
// here, one hop at a time, each judged before it is asked for. Lives on the coroutine's frame.
class Exchange : public QObject {
  public:
    Exchange(CurlSession& session, const HttpTransferRequest& request, std::optional<QByteArray> upload,
             Options options)
        : m_session(&session), m_options(std::move(options)), m_upload(std::move(upload)),
          m_idle(request.idleTimeout), m_url(request.url)
    {
        for (const auto& [name, value] : request.headers)
            m_headers.append(name + ": " + value);
        // Only the headers the caller names go out (curl would add "Accept: */*").
        if (!request.header("Accept"))
            m_headers.append("Accept:");
        // A caller that names its encodings takes the bytes as they come; otherwise the body sink
        // unpacks them (curl would do it on this thread).
        m_decode = !request.header("Accept-Encoding");
        if (m_decode)
            m_headers.append(QByteArray("Accept-Encoding: ") + BodyDecoder::accepted);
        for (QTimer* timer : {&m_idleTimer, &m_deadlineTimer, &m_headerTimer, &m_floorTimer}) {
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
        }
        const auto timedOut = [this](const QString& text) {
            return [this, text] { stop(error(Kind::timedOut, text)); };
        };
        connect(&m_idleTimer, &QTimer::timeout, this, timedOut(QStringLiteral("The request timed out.")));
        connect(&m_deadlineTimer, &QTimer::timeout, this, timedOut(QStringLiteral("The request timed out.")));
        connect(&m_headerTimer, &QTimer::timeout, this,
                [this] { stop(invalidAnswer(int(m_answer.status))); });
        connect(&m_floorTimer, &QTimer::timeout, this, [this] { checkFloor(); });
        m_ended.start();
    }

    ~Exchange() override
    {
        stopHop();
        QObject::disconnect(m_cancelled);
    }

    void start()
    {
        m_clock.start();
        m_visited.insert(normalized(m_url));
        if (m_options.deadline)
            m_deadlineTimer.start(*m_options.deadline);
        m_cancelled = m_options.cancel.onCancel(
            this, [this] { stop(HttpTransferError(Kind::cancelled, QStringLiteral("Operation canceled"))); });
        if (m_options.onStarted)
            m_options.onStarted(this);
        startHop();
    }

    QFuture<void> ended() { return m_ended.future(); }

    // The outcome once ended() has finished.
    Response outcome() const
    {
        if (m_failure)
            throw *m_failure;
        return m_response;
    }

  private:
    static QUrl normalized(const QUrl& url)
    {
        return url.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
    }

    HttpTransferError error(Kind kind, const QString& text) const
    {
        HttpTransferError::Details details;
        details.status = int(m_answer.status);
        return HttpTransferError(kind, text, details);
    }

    HttpTransferError tooLarge() const
    {
        return error(
            Kind::tooLarge,
            QStringLiteral("The answer is larger than the limit of %1 bytes.").arg(m_options.maxBytes));
    }

    HttpTransferError statusError() const
    {
        HttpTransferError::Details details;
        details.status = int(m_answer.status);
        details.body = m_body;
        return HttpTransferError(Kind::httpStatus, QStringLiteral("HTTP %1").arg(m_answer.status), details);
    }

    HttpTransferError fileError(const QString& reason) const
    {
        return error(Kind::fileSystem,
                     QStringLiteral("Cannot write ") + m_options.file + QStringLiteral(": ") + reason);
    }

    // Inside curl's callbacks: the first failure counts; the callback then makes curl stop.
    void note(HttpTransferError failure)
    {
        if (!m_failure)
            m_failure = std::move(failure);
    }

    // Outside curl's callbacks: ends the exchange at once, unless its whole body is being put away.
    void stop(HttpTransferError failure)
    {
        if (!m_closing)
            fail(std::move(failure));
    }

    void fail(HttpTransferError failure)
    {
        if (m_done)
            return;
        note(std::move(failure));
        stopHop();
        end();
    }

    void stopHop()
    {
        if (!m_easy)
            return;
        if (m_session)
            m_session->remove(m_easy);
        curl_easy_cleanup(std::exchange(m_easy, nullptr));
        curl_slist_free_all(std::exchange(m_headerList, nullptr));
    }

    void startHop()
    {
        m_answer = {};
        m_easy = curl_easy_init();
        if (!m_easy || !m_session)
            return stop(transportError(CURLE_FAILED_INIT, 0));
        const QByteArray url = m_url.toEncoded();
        curl_easy_setopt(m_easy, CURLOPT_URL, url.constData());
        curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
        // A transfer stopped while its host name is being resolved leaves the resolver thread to
        // finish on its own: otherwise removing it waits for a name server that may never answer.
        curl_easy_setopt(m_easy, CURLOPT_QUICK_EXIT, 1L);
        curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L);
        // A download to disk is held whenever the disk falls behind: curl (7.88) holds a connection
        // of its own soundly, an HTTP/2 stream sharing one less so (it can stall its neighbours).
        if (!m_options.file.isEmpty())
            curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        // The environment's proxies play no part.
        curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
        curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!extraAuthorities().isEmpty())
            curl_easy_setopt(m_easy, CURLOPT_CAINFO, QFile::encodeName(extraAuthorities()).constData());
        for (const QByteArray& header : m_headers)
            m_headerList = curl_slist_append(m_headerList, header.constData());
        if (m_upload) {
            // The body goes at once, without waiting for the server's go-ahead.
            m_headerList = curl_slist_append(m_headerList, "Expect:");
            curl_easy_setopt(m_easy, CURLOPT_POST, 1L);
            curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_upload->size()));
            curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, m_upload->constData());
        }
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headerList);
        curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
        curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
        curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(m_easy, CURLOPT_PREREQFUNCTION, &Exchange::onRequest);
        curl_easy_setopt(m_easy, CURLOPT_PREREQDATA, this);
        if (std::exchange(m_connectionSpoilt, false))
            curl_easy_setopt(m_easy, CURLOPT_FRESH_CONNECT, 1L);
        // The idle time starts once the session runs the hop, not while it waits its turn.
        m_idleTimer.stop();
        if (!m_session->add(
                m_easy, m_url, [this] { touch(); }, [this](CURLcode result) { hopEnded(result); }))
            stop(transportError(CURLE_FAILED_INIT, 0));
    }

    void touch()
    {
        if (m_idle.count() > 0)
            m_idleTimer.start(m_idle);
    }

    static int onRequest(void* self, char* peerIp, char* localIp, int peerPort, int localPort)
    {
        auto* exchange = static_cast<Exchange*>(self);
        // Never on a connection with bytes left over: the hop starts again on a new one.
        if (exchange->m_session &&
            exchange->m_session->holdsUnreadBytes(exchange->m_easy, localIp, localPort, peerIp, peerPort)) {
            exchange->m_connectionSpoilt = true;
            return CURL_PREREQFUNC_ABORT;
        }
        if (exchange->m_options.onRequestSent)
            exchange->m_options.onRequestSent();
        return CURL_PREREQFUNC_OK;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self)
    {
        const qsizetype length = qsizetype(size * count);
        return static_cast<Exchange*>(self)->header(QByteArrayView(data, length)) ? size_t(length) : 0;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self)
    {
        return static_cast<Exchange*>(self)->body(QByteArrayView(data, qsizetype(size * count)));
    }

    bool header(QByteArrayView line)
    {
        if (m_failure)
            return false;
        touch();
        if (!m_answer.started) {
            m_answer.started = true;
            m_headerTimer.start(m_options.headerDeadline);
        }
        m_answer.headerBytes += line.size();
        ++m_answer.headerLines;
        if (m_answer.headerBytes > maxHeaderBytes || m_answer.headerLines > maxHeaderLines) {
            note(invalidAnswer());
            return false;
        }
        const QByteArrayView text = line.trimmed();
        if (text.startsWith("HTTP/")) {
            // A new answer block (after an informational one): its own headers.
            m_answer.location.clear();
            m_answer.contentType.reset();
            m_answer.length.reset();
            m_answer.codings.clear();
            return true;
        }
        if (text.isEmpty())
            return headersEnded();
        const qsizetype colon = text.indexOf(':');
        if (colon <= 0)
            return true;
        const QByteArray name = text.first(colon).trimmed().toByteArray().toLower();
        const QByteArray value = text.sliced(colon + 1).trimmed().toByteArray();
        if (name == "location") {
            m_answer.location = value;
        } else if (name == "content-type") {
            m_answer.contentType = value;
        } else if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            if (ok && length >= 0)
                m_answer.length = length;
        } else if (name == "content-encoding" && m_decode) {
            m_answer.codings += BodyDecoder::codings(value);
        }
        return true;
    }

    bool headersEnded()
    {
        long status = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
        // An informational answer or a proxy's: the answer proper follows.
        if (status < 200)
            return true;
        m_answer.status = status;
        m_answer.complete = true;
        m_headerTimer.stop();
        // The body of a redirect is not wanted: the hop ends here.
        if (isRedirect(status) && !m_answer.location.isEmpty())
            return false;
        if (isSuccess(status) && m_answer.length && *m_answer.length > m_options.maxBytes) {
            note(tooLarge());
            return false;
        }
        long version = 0;
        curl_easy_getinfo(m_easy, CURLINFO_HTTP_VERSION, &version);
        m_answer.ownConnection = version == CURL_HTTP_VERSION_1_0 || version == CURL_HTTP_VERSION_1_1;
        openSink();
        return true;
    }

    // The answer's body goes to a sink that unpacks and stores it off this thread; only the start of
    // an error page is kept, in memory.
    void openSink()
    {
        const bool success = isSuccess(m_answer.status);
        BodySink::Setup setup;
        setup.codings = m_answer.codings;
        setup.limit = success ? m_options.maxBytes : qMin(m_options.maxBytes, maxErrorBodyBytes);
        if (success)
            setup.file = m_options.file;
        BodySink::Events events;
        events.progress = [this](qint64 taken) { progress(taken); };
        events.room = [this] {
            if (std::exchange(m_heldForRoom, false)) {
                touch();
                release();
            }
        };
        events.settled = [this](const BodySink::Outcome& outcome) { settled(outcome); };
        m_sinkSettled = false;
        m_sink = std::make_unique<BodySink>(*this, std::move(setup), std::move(events));
    }

    size_t body(QByteArrayView data)
    {
        if (m_failure || !m_answer.complete || !m_sink)
            return 0;
        // Past this turn's share curl keeps the bytes and holds the transfer until the next turn.
        if (m_answer.ownConnection && m_turnBytes >= turnBudget) {
            m_heldForTurn = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // The sink is behind (a slow disk): the transfer is held until it has room again, and the
        // idle time-out waits meanwhile.
        if (!m_sink->offer(data)) {
            m_heldForRoom = true;
            m_idleTimer.stop();
            return CURL_WRITEFUNC_PAUSE;
        }
        if (m_turnBytes == 0)
            QMetaObject::invokeMethod(
                this, [this] { nextTurn(); }, Qt::QueuedConnection);
        m_turnBytes += data.size();
        touch();
        if (m_received == 0 && !data.isEmpty())
            startFloor();
        m_received += data.size();
        return size_t(data.size());
    }

    void nextTurn()
    {
        m_turnBytes = 0;
        if (std::exchange(m_heldForTurn, false))
            release();
    }

    void release()
    {
        if (m_heldForTurn || m_heldForRoom || m_done || !m_easy)
            return;
        if (const CURLcode result = curl_easy_pause(m_easy, CURLPAUSE_CONT); result != CURLE_OK)
            stop(transportError(result, int(m_answer.status)));
    }

    // Of a 2xx body only.
    void progress(qint64 taken)
    {
        if (m_done || taken <= m_taken || !isSuccess(m_answer.status))
            return;
        m_taken = taken;
        if (m_options.onProgress) {
            const bool encoded = !m_answer.codings.isEmpty();
            m_options.onProgress(taken, m_answer.length && !encoded ? *m_answer.length : -1);
        }
    }

    // From the sink, at a failure or once the body is put away.
    void settled(const BodySink::Outcome& outcome)
    {
        m_sinkSettled = true;
        if (m_done)
            return finish();
        const bool success = isSuccess(m_answer.status);
        switch (outcome.failure) {
        case BodySink::Failure::overflow:
            m_body = outcome.body;
            return fail(success ? tooLarge() : statusError());
        case BodySink::Failure::invalid:
            return fail(invalidAnswer(int(m_answer.status)));
        case BodySink::Failure::file:
            return fail(fileError(outcome.fileError));
        case BodySink::Failure::none:
            break;
        }
        progress(outcome.taken);
        m_body = outcome.body;
        if (!success) {
            note(statusError());
        } else {
            m_response.status = int(m_answer.status);
            if (m_options.file.isEmpty())
                m_response.body = std::move(m_body);
            if (m_answer.contentType)
                m_response.contentType = QString::fromLatin1(*m_answer.contentType);
        }
        end();
    }

    // The window is looked at in slices: the bytes taken at each slice's end are kept for a window.
    static constexpr int floorSlices = 8;

    milliseconds floorSlice() const { return qMax(milliseconds(1), m_options.floor->window / floorSlices); }

    void startFloor()
    {
        if (!m_options.floor || m_options.floor->bytes <= 0)
            return;
        m_floorMarks.push_back({m_clock.elapsed(), 0});
        m_floorTimer.start(floorSlice());
    }

    void checkFloor()
    {
        const ThroughputFloor& floor = *m_options.floor;
        const qint64 now = m_clock.elapsed();
        m_floorMarks.push_back({now, m_received});
        if (m_floorMarks.size() > floorSlices) {
            // The oldest mark is a whole window back: what came since is judged.
            const FloorMark oldest = m_floorMarks.front();
            m_floorMarks.pop_front();
            const qint64 span = qMax<qint64>(1, now - oldest.at);
            const qint64 window = qMax<qint64>(1, floor.window.count());
            if ((m_received - oldest.received) * window < floor.bytes * span)
                return stop(error(Kind::tooSlow, QStringLiteral("The transfer is too slow.")));
        }
        m_floorTimer.start(floorSlice());
    }

    // From the session, outside curl's callbacks: the hop's request is over.
    void hopEnded(CURLcode result)
    {
        curl_easy_cleanup(std::exchange(m_easy, nullptr));
        curl_slist_free_all(std::exchange(m_headerList, nullptr));
        m_headerTimer.stop();
        if (m_failure)
            return end();
        // Its spoilt connection is closed; the request goes again on a new one.
        if (m_connectionSpoilt)
            return startHop();
        if (result == CURLE_ABORTED_BY_CALLBACK) {
            note(transportError(result, 0));
            return end();
        }
        if (m_answer.complete && isRedirect(m_answer.status) && !m_answer.location.isEmpty())
            return follow();
        judge(result);
    }

    void follow()
    {
        const QUrl target = m_url.resolved(QUrl::fromEncoded(m_answer.location, QUrl::TolerantMode));
        if (m_hops >= maxRedirects) {
            note(error(
                Kind::tooManyRedirects,
                QStringLiteral("The server redirected the request more than %1 times.").arg(maxRedirects)));
            return end();
        }
        const bool allowed = target.isValid() && HttpPolicy::isAllowedRedirect(m_url, target) &&
                             (m_options.redirects != Redirects::sameOrigin || isSameOrigin(m_url, target)) &&
                             (!m_options.allowAddress || m_options.allowAddress(target));
        if (!allowed) {
            HttpTransferError::Details details;
            details.status = int(m_answer.status);
            details.target = target;
            note(HttpTransferError(
                Kind::refused,
                QStringLiteral("The server redirected the request to an address that is not allowed."),
                details));
            return end();
        }
        if (m_visited.contains(normalized(target))) {
            note(error(Kind::tooManyRedirects,
                       QStringLiteral("The server redirected the request in a loop.")));
            return end();
        }
        ++m_hops;
        m_visited.insert(normalized(target));
        // Only 307 and 308 repeat a POST; the others go on with a GET.
        if (m_answer.status != 307 && m_answer.status != 308)
            m_upload.reset();
        m_url = target;
        startHop();
    }

    void judge(CURLcode result)
    {
        if (result != CURLE_OK) {
            if (!m_answer.complete && (m_answer.started || result == CURLE_WEIRD_SERVER_REPLY ||
                                       result == CURLE_UNSUPPORTED_PROTOCOL || result == CURLE_OUT_OF_MEMORY))
                note(invalidAnswer());
            else
                note(transportError(result, int(m_answer.status)));
            return end();
        }
        if (!m_answer.complete || !m_sink) {
            note(invalidAnswer());
            return end();
        }
        // The whole body has come: the sink's outcome is the exchange's, whatever stops it meanwhile.
        m_closing = true;
        stopTimers();
        QObject::disconnect(m_cancelled);
        m_sink->close(true);
    }

    void stopTimers()
    {
        for (QTimer* timer : {&m_idleTimer, &m_deadlineTimer, &m_headerTimer, &m_floorTimer})
            timer->stop();
    }

    void end()
    {
        if (m_done)
            return;
        m_done = true;
        stopTimers();
        QObject::disconnect(m_cancelled);
        // A failed transfer leaves no file: the sink removes what it wrote before the outcome goes.
        if (m_sink && !m_sinkSettled)
            return m_sink->close(false);
        finish();
    }

    void finish()
    {
        if (!std::exchange(m_finished, true))
            m_ended.finish();
    }

    QPointer<CurlSession> m_session;
    Options m_options;
    std::optional<QByteArray> m_upload;
    milliseconds m_idle;
    QUrl m_url;
    QList<QByteArray> m_headers;
    bool m_decode = true;

    CURL* m_easy = nullptr;
    curl_slist* m_headerList = nullptr;
    int m_hops = 0;
    bool m_connectionSpoilt = false; // the hop's reused connection held bytes past an answer
    QSet<QUrl> m_visited;
    Answer m_answer;
    QByteArray m_body; // an error page's start
    std::unique_ptr<BodySink> m_sink;
    bool m_sinkSettled = false;
    bool m_heldForRoom = false; // curl holds the body until the sink has room
    bool m_heldForTurn = false; // or until the event loop's next turn
    qint64 m_turnBytes = 0;     // taken in this turn
    bool m_closing = false;     // the whole body has come; the sink puts it away
    qint64 m_received = 0;      // raw body bytes, as the floor judges them
    qint64 m_taken = 0;         // decoded, as reported
    struct FloorMark {
        qint64 at; // since the start
        qint64 received;
    };
    std::deque<FloorMark> m_floorMarks; // the last window's, oldest first
    std::optional<HttpTransferError> m_failure;
    Response m_response;
    bool m_done = false;
    bool m_finished = false;

    QElapsedTimer m_clock;
    QTimer m_idleTimer;
    QTimer m_deadlineTimer;
    QTimer m_headerTimer;
    QTimer m_floorTimer;
    QMetaObject::Connection m_cancelled;
    QPromise<void> m_ended;
};

QCoro::Task<Response> send(HttpTransferSession& session, HttpTransferRequest request,
                           std::optional<QByteArray> upload, Options options)
{
    const QUrl url = request.url;
    if (!HttpPolicy::isAllowedUrl(url) || (options.allowAddress && !options.allowAddress(url))) {
        HttpTransferError::Details details;
        details.target = url;
        throw HttpTransferError(Kind::refused, QStringLiteral("The address is not allowed."), details);
    }
    if (options.cancel.isCancelled())
        throw HttpTransferError(Kind::cancelled, QStringLiteral("Operation canceled"));
    // A line break in a header (a pasted key, say) would start a header of its own.
    for (const auto& [name, value] : request.headers) {
        if (name.contains('\r') || name.contains('\n') || value.contains('\r') || value.contains('\n') ||
            value.contains('\0'))
            throw HttpTransferError(
                Kind::network, QStringLiteral("A request header holds a line break, so nothing was sent."));
    }

    Exchange exchange(session.curl(), request, std::move(upload), std::move(options));
    exchange.start();
    // Resumes from the event loop, never from inside the session's or a timer's signal.
    const QFuture<void> ended = exchange.ended();
    co_await ended;
    co_return exchange.outcome();
}

} // namespace

bool isSameOrigin(const QUrl& from, const QUrl& to)
{
    return from.scheme().compare(to.scheme(), Qt::CaseInsensitive) == 0 &&
           from.host().compare(to.host(), Qt::CaseInsensitive) == 0 &&
           HttpPolicy::effectivePort(from) == HttpPolicy::effectivePort(to);
}

void setExtraCertificateAuthorities(const QString& pemFile)
{
    extraAuthorities() = pemFile;
}

QCoro::Task<Response> get(HttpTransferSession& session, HttpTransferRequest request, Options options)
{
    return send(session, std::move(request), std::nullopt, std::move(options));
}

QCoro::Task<Response> post(HttpTransferSession& session, HttpTransferRequest request, QByteArray body,
                           Options options)
{
    return send(session, std::move(request), std::move(body), std::move(options));
}

} // namespace HttpTransfer
