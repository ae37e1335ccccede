#include "services/GeminiClient.h"

#include "core/AppPrefs.h"
#include "platform/HttpPolicy.h"
#include "services/DiscardingCookieJar.h"
#include "services/GeminiConfig.h"
#include "services/GeminiError.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>

namespace GeminiClient {
namespace {

// The process-wide session (GUI thread); it keeps no cookies and goes with the application.
QNetworkAccessManager& session()
{
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) {
        shared = new QNetworkAccessManager(QCoreApplication::instance());
        shared->setCookieJar(new DiscardingCookieJar(shared));
    }
    return *shared;
}

// One request's state, shared with the reply's signal handlers.
struct Transfer {
    QUrl address; // where the request goes now, redirects followed
    QByteArray body;
    std::optional<GeminiError> failure;

    void fail(QNetworkReply* reply, GeminiError error)
    {
        if (!failure)
            failure = std::move(error);
        if (reply->isRunning())
            reply->abort();
    }

    void head(QNetworkReply* reply)
    {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() >= maxAnswerBytes)
            fail(reply, GeminiError::invalidResponse());
    }

    void read(QNetworkReply* reply)
    {
        if (failure)
            return;
        body += reply->readAll();
        if (body.size() >= maxAnswerBytes)
            fail(reply, GeminiError::invalidResponse());
    }
};

// Errors of the transport itself (connection, TLS, proxy, cancellation), as opposed to the error
// codes Qt derives from an HTTP status.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// The key header travels with a followed redirect, so only one within the same origin is followed.
bool isAllowedRedirect(const QUrl& from, const QUrl& to)
{
    const auto port = [](const QUrl& url) { return url.port(url.scheme().toLower() == u"https" ? 443 : 80); };
    return HttpPolicy::isAllowedRedirect(from, to) &&
           from.scheme().compare(to.scheme(), Qt::CaseInsensitive) == 0 &&
           from.host().compare(to.host(), Qt::CaseInsensitive) == 0 && port(from) == port(to);
}

QString apiMessage(const QByteArray& body, int status)
{
    const QJsonValue error = QJsonDocument::fromJson(body).object().value(QStringLiteral("error"));
    const QJsonValue message = error.toObject().value(QStringLiteral("message"));
    if (error.isObject() && message.isString())
        return message.toString();
    return QStringLiteral("HTTP ") + QString::number(status);
}

QJsonDocument parse(const QByteArray& data)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        throw GeminiError::parseError(error.errorString());
    return document;
}

QJsonObject firstObjectOf(const QJsonValue& value)
{
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.isEmpty() || !array.first().isObject())
        throw GeminiError::invalidResponse();
    return array.first().toObject();
}

// The JSON inside candidates[0].content.parts[0].text.
QJsonValue answerOf(const QByteArray& body)
{
    const QJsonDocument document = parse(body);
    if (!document.isObject())
        throw GeminiError::invalidResponse();
    const QJsonObject candidate = firstObjectOf(document.object().value(QStringLiteral("candidates")));
    const QJsonValue content = candidate.value(QStringLiteral("content"));
    if (!content.isObject())
        throw GeminiError::invalidResponse();
    const QJsonObject part = firstObjectOf(content.toObject().value(QStringLiteral("parts")));
    const QJsonValue text = part.value(QStringLiteral("text"));
    if (!text.isString())
        throw GeminiError::invalidResponse();
    const QJsonDocument answer = parse(text.toString().toUtf8());
    if (answer.isArray())
        return answer.array();
    if (answer.isObject())
        return answer.object();
    throw GeminiError::invalidResponse();
}

QJsonValue finish(QNetworkReply* reply, const Transfer& transfer)
{
    if (transfer.failure)
        throw *transfer.failure;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(reply->error()))
        throw GeminiError::networkError(reply->errorString());
    if (!status.isValid())
        throw reply->error() == QNetworkReply::NoError ? GeminiError::invalidResponse()
                                                       : GeminiError::networkError(reply->errorString());
    const int code = status.toInt();
    if (code < 200 || code > 299)
        throw GeminiError::apiError(apiMessage(transfer.body, code));
    return answerOf(transfer.body);
}

} // namespace

std::optional<QUrl> endpointUrl()
{
    QString text = AppPrefs::string(baseUrlKey).value_or(QString()).trimmed();
    if (text.isEmpty())
        text = defaultBaseUrl;
    QUrl url(text, QUrl::StrictMode);
    if (!HttpPolicy::isAllowedUrl(url) || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + endpointPath);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QJsonObject requestBody(const QString& prompt, const QJsonObject& responseSchema, double temperature,
                        bool useGoogleSearch)
{
    const QJsonObject part{{QStringLiteral("text"), prompt}};
    const QJsonObject content{{QStringLiteral("parts"), QJsonArray{part}}};
    QJsonObject body{
        {QStringLiteral("contents"), QJsonArray{content}},
        {QStringLiteral("generationConfig"),
         QJsonObject{{QStringLiteral("responseMimeType"), QStringLiteral("application/json")},
                     {QStringLiteral("responseSchema"), responseSchema},
                     {QStringLiteral("temperature"), temperature}}},
    };
    if (useGoogleSearch)
        body.insert(QStringLiteral("tools"),
                    QJsonArray{QJsonObject{{QStringLiteral("google_search"), QJsonObject()}}});
    return body;
}

QCoro::Task<QJsonValue> generateJSON(QString prompt, QJsonObject responseSchema, double temperature,
                                     double timeoutSeconds, bool useGoogleSearch)
{
    const std::optional<QString> key = co_await GeminiConfig::readKey();
    if (!key || key->isEmpty())
        throw GeminiError::notConfigured();
    const std::optional<QUrl> url = endpointUrl();
    if (!url)
        throw GeminiError::invalidResponse();

    const auto timeout =
        std::chrono::milliseconds(qMax<qint64>(1, qint64(qMax(0.0, timeoutSeconds) * 1000.0)));
    QNetworkRequest request = HttpPolicy::request(*url, timeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setRawHeader("x-goog-api-key", key->toUtf8());
    const QByteArray body = QJsonDocument(requestBody(prompt, responseSchema, temperature, useGoogleSearch))
                                .toJson(QJsonDocument::Compact);

    auto transfer = std::make_shared<Transfer>();
    transfer->address = *url;
    QNetworkReply* reply = session().post(request, body);
    // The reply already carries the target when it reports a redirect, so the address is kept here.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [transfer, reply](const QUrl& to) {
        const QUrl target = transfer->address.resolved(to);
        if (!isAllowedRedirect(transfer->address, target))
            return transfer->fail(reply,
                                  GeminiError::networkError(QStringLiteral("Redirected to another address")));
        transfer->address = target;
        emit reply->redirectAllowed();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                     [transfer, reply] { transfer->head(reply); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [transfer, reply] { transfer->read(reply); });
    // The whole exchange ends by the deadline, however the bytes trickle in.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [transfer, reply] {
        transfer->fail(reply, GeminiError::networkError(QStringLiteral("The request timed out.")));
    });
    deadline.start(timeout);

    co_await reply;
    deadline.stop();
    // Continue from the event loop rather than from inside the reply's signal.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    if (!transfer->failure && reply->isOpen() && reply->bytesAvailable() > 0)
        transfer->read(reply);
    reply->deleteLater();
    co_return finish(reply, *transfer);
}

} // namespace GeminiClient
