#include "platform/HttpTransfer.h"

#include "platform/DiscardingCookieJar.h"
#include "platform/HttpPolicy.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>

namespace HttpTransfer {
namespace {

using Kind = HttpTransferError::Kind;

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

std::optional<int> statusOf(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

// Errors below 201 are the connection's own (proxies included); above, Qt's names for statuses
// and protocol faults.
bool isConnectionFailure(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// One exchange's state, shared with the reply's signal handlers.
struct Exchange {
    Options options;
    QByteArray body;
    std::unique_ptr<QSaveFile> file;
    qint64 received = 0;                      // body bytes taken
    qint64 windowBytes = 0;                   // bytes read since the throughput floor last looked
    std::optional<HttpTransferError> failure; // only the first failure counts

    void fail(QNetworkReply* reply, HttpTransferError error)
    {
        if (!failure)
            failure = std::move(error);
        if (reply->isRunning())
            reply->abort();
    }

    HttpTransferError error(Kind kind, const QString& description, const QNetworkReply* reply) const
    {
        HttpTransferError::Details details;
        details.status = statusOf(reply).value_or(0);
        return HttpTransferError(kind, description, details);
    }

    HttpTransferError tooLarge(const QNetworkReply* reply) const
    {
        return error(Kind::tooLarge,
                     QStringLiteral("The answer is larger than the limit of %1 bytes.").arg(options.maxBytes),
                     reply);
    }

    HttpTransferError statusError(int status) const
    {
        HttpTransferError::Details details;
        details.status = status;
        details.body = body;
        return HttpTransferError(Kind::httpStatus, QStringLiteral("HTTP %1").arg(status), details);
    }

    bool allowsHop(const QUrl& from, const QUrl& to) const
    {
        return (options.redirects != Redirects::sameOrigin || isSameOrigin(from, to)) &&
               (!options.allowAddress || options.allowAddress(to));
    }

    void refuse(QNetworkReply* reply, const QUrl& target)
    {
        HttpTransferError::Details details;
        details.status = statusOf(reply).value_or(0);
        details.target = target;
        fail(reply,
             HttpTransferError(
                 Kind::refused,
                 QStringLiteral("The server redirected the request to an address that is not allowed."),
                 details));
    }

    // A success that announces a body over the cap ends before the body comes.
    void head(QNetworkReply* reply)
    {
        const std::optional<int> status = statusOf(reply);
        if (!status || !isSuccess(*status))
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > options.maxBytes)
            fail(reply, tooLarge(reply));
    }

    void read(QNetworkReply* reply)
    {
        if (failure) {
            windowBytes += reply->readAll().size();
            return;
        }
        const std::optional<int> status = statusOf(reply);
        // Only the start of an error page is kept; a longer one is cut off.
        const bool errorPage = status && !isSuccess(*status);
        const qint64 limit = errorPage ? qMin(options.maxBytes, maxErrorBodyBytes) : options.maxBytes;
        // One byte past the limit is enough to know it is passed: no more is ever taken.
        const QByteArray data = reply->read(qMin(reply->bytesAvailable(), limit - received + 1));
        windowBytes += data.size();
        if (data.size() > limit - received) {
            if (!errorPage)
                return fail(reply, tooLarge(reply));
            body += data.left(limit - received);
            return fail(reply, statusError(*status));
        }
        received += data.size();
        if (errorPage) {
            body += data;
            return;
        }
        if (!store(reply, data))
            return;
        if (options.onProgress) {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            options.onProgress(received, length.isValid() ? length.toLongLong() : -1);
        }
    }

    bool store(QNetworkReply* reply, const QByteArray& data)
    {
        if (options.file.isEmpty()) {
            body += data;
            return true;
        }
        if (!openFile(reply))
            return false;
        if (file->write(data) != data.size()) {
            fail(reply, fileError(reply));
            return false;
        }
        return true;
    }

    bool openFile(QNetworkReply* reply)
    {
        if (file)
            return true;
        file = std::make_unique<QSaveFile>(options.file);
        if (!file->open(QIODevice::WriteOnly)) {
            fail(reply, fileError(reply));
            return false;
        }
        return true;
    }

    HttpTransferError fileError(const QNetworkReply* reply) const
    {
        return error(Kind::fileSystem,
                     QStringLiteral("Cannot write ") + options.file + QStringLiteral(": ") +
                         file->errorString(),
                     reply);
    }

    // The outcome once the reply has finished.
    Response finish(QNetworkReply* reply)
    {
        if (!failure && reply->isOpen() && reply->bytesAvailable() > 0)
            read(reply);
        if (failure)
            throw *failure;
        const QNetworkReply::NetworkError networkError = reply->error();
        const std::optional<int> status = statusOf(reply);
        if (isConnectionFailure(networkError)) {
            // Qt ends a transfer that stays idle past the request's time-out as cancelled.
            if (networkError == QNetworkReply::OperationCanceledError ||
                networkError == QNetworkReply::TimeoutError)
                throw error(Kind::timedOut, QStringLiteral("The request timed out."), reply);
            HttpTransferError::Details details;
            details.status = status.value_or(0);
            details.networkError = int(networkError);
            throw HttpTransferError(Kind::transport, reply->errorString(), details);
        }
        if (!status) {
            if (networkError == QNetworkReply::NoError)
                throw error(Kind::noStatus, QStringLiteral("The answer is not an HTTP answer."), reply);
            HttpTransferError::Details details;
            details.networkError = int(networkError);
            throw HttpTransferError(Kind::transport, reply->errorString(), details);
        }
        if (!isSuccess(*status))
            throw statusError(*status);
        if (networkError != QNetworkReply::NoError) {
            HttpTransferError::Details details;
            details.status = *status;
            details.networkError = int(networkError);
            throw HttpTransferError(Kind::transport, reply->errorString(), details);
        }
        if (!options.file.isEmpty()) {
            // An empty body opens the file here.
            if (!openFile(reply))
                throw *failure;
            if (!file->commit())
                throw fileError(reply);
        }
        Response response{*status, options.file.isEmpty() ? body : QByteArray(), std::nullopt};
        if (reply->hasRawHeader("Content-Type"))
            response.contentType = QString::fromLatin1(reply->rawHeader("Content-Type"));
        return response;
    }
};

void applyPolicy(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    QSslConfiguration tls = request.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
}

QCoro::Task<Response> send(QNetworkAccessManager& session, QNetworkRequest request,
                           std::optional<QByteArray> upload, Options options)
{
    const QUrl url = request.url();
    if (!HttpPolicy::isAllowedUrl(url) || (options.allowAddress && !options.allowAddress(url))) {
        HttpTransferError::Details details;
        details.target = url;
        throw HttpTransferError(Kind::refused, QStringLiteral("The address is not allowed."), details);
    }
    if (options.cancel.isCancelled())
        throw HttpTransferError(Kind::cancelled, QStringLiteral("Operation canceled"));
    applyPolicy(request);

    auto exchange = std::make_shared<Exchange>();
    exchange->options = std::move(options);
    const Options& settings = exchange->options;

    // Deleted later, never from inside one of its own signals.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
        upload ? session.post(request, *upload) : session.get(request),
        [](QNetworkReply* r) { r->deleteLater(); });
    QNetworkReply* const reply = owner.get();
    reply->setReadBufferSize(readBufferBytes);
    if (settings.onStarted)
        settings.onStarted(reply);

    HttpPolicy::followSafeRedirects(
        reply, [exchange, reply](const QUrl& target) { exchange->refuse(reply, target); },
        [exchange](const QUrl& from, const QUrl& to) { return exchange->allowsHop(from, to); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                     [exchange, reply] { exchange->head(reply); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [exchange, reply] { exchange->read(reply); });
    const QMetaObject::Connection cancelled = settings.cancel.onCancel(reply, [exchange, reply] {
        exchange->fail(reply, HttpTransferError(Kind::cancelled, QStringLiteral("Operation canceled")));
    });

    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, reply, [exchange, reply] {
        exchange->fail(reply,
                       exchange->error(Kind::timedOut, QStringLiteral("The request timed out."), reply));
    });
    if (settings.deadline)
        deadline.start(*settings.deadline);
    QTimer floor;
    floor.setTimerType(Qt::PreciseTimer);
    QObject::connect(&floor, &QTimer::timeout, reply, [exchange, reply] {
        if (exchange->windowBytes < exchange->options.floor->bytes)
            exchange->fail(
                reply, exchange->error(Kind::timedOut, QStringLiteral("The transfer is too slow."), reply));
        exchange->windowBytes = 0;
    });
    if (settings.floor)
        floor.start(settings.floor->window);

    co_await reply;
    deadline.stop();
    floor.stop();
    // Continue from the event loop rather than from inside the signal (of the reply, a timer or a
    // cancel) that ended it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    // Whatever happens, drop the handlers and any unfinished file before returning.
    const auto cleanup = qScopeGuard([exchange, reply, cancelled] {
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        QObject::disconnect(cancelled);
        exchange->file.reset();
    });
    co_return exchange->finish(reply);
}

} // namespace

QNetworkAccessManager* makeSession(QObject* parent)
{
    auto* session = new QNetworkAccessManager(parent);
    session->setCookieJar(new DiscardingCookieJar(session));
    return session;
}

QNetworkAccessManager& sharedSession()
{
    static QPointer<QNetworkAccessManager> shared;
    if (!shared)
        shared = makeSession(QCoreApplication::instance());
    return *shared;
}

bool isSameOrigin(const QUrl& from, const QUrl& to)
{
    const auto port = [](const QUrl& url) { return url.port(url.scheme().toLower() == u"https" ? 443 : 80); };
    return from.scheme().compare(to.scheme(), Qt::CaseInsensitive) == 0 &&
           from.host().compare(to.host(), Qt::CaseInsensitive) == 0 && port(from) == port(to);
}

QCoro::Task<Response> get(QNetworkAccessManager& session, QNetworkRequest request, Options options)
{
    return send(session, std::move(request), std::nullopt, std::move(options));
}

QCoro::Task<Response> post(QNetworkAccessManager& session, QNetworkRequest request, QByteArray body,
                           Options options)
{
    return send(session, std::move(request), std::move(body), std::move(options));
}

} // namespace HttpTransfer
