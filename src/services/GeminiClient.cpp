/*
 * Turns a prompt and a response schema into one POST to Gemini and hands back the JSON found in
 * the answer. generateJSON reads the key, builds the address, encodes the body on a worker thread,
 * sends it and passes the reply to answerOf. Transfer errors are translated into a GeminiError by
 * geminiError, and answers of the wrong form are rejected as one while they are unpacked. The key
 * is checked before the address, and both before anything is sent.
 */
#include "services/GeminiClient.h"

#include "core/AppPrefs.h"
#include "platform/HttpPolicy.h"
#include "platform/HttpTransfer.h"
#include "services/GeminiConfig.h"
#include "services/GeminiError.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>

namespace GeminiClient {
namespace {

// A body that is not JSON, such as a proxy's HTML page, parses to an empty document, so the
// lookups yield undefined values and the text falls back to the status, for example "HTTP 502".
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
    // toArray gives an empty array for a value that is not one, and the emptiness test comes
    // before first(), which must not be called on an empty array.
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
    // The model's answer is JSON held in a string, so it needs a second parse: the text
    // {"matches":[]} comes back as an object with one member.
    const QJsonDocument answer = parse(text.toString().toUtf8());
    if (answer.isArray())
        return answer.array();
    if (answer.isObject())
        return answer.object();
    throw GeminiError::invalidResponse();
}

GeminiError geminiError(const HttpTransferError& error)
{
    using Kind = HttpTransferError::Kind;
    switch (error.kind()) {
    case Kind::refused:
        return GeminiError::networkError(QStringLiteral("Redirected to another address"));
    case Kind::timedOut:
    case Kind::tooSlow:
        return GeminiError::networkError(QStringLiteral("The request timed out."));
    case Kind::tooLarge:
    case Kind::invalidAnswer:
        return GeminiError::invalidResponse();
    case Kind::httpStatus:
        return GeminiError::apiError(apiMessage(error.body(), error.status()));
    // Kinds that need no wording of their own leave the switch and use the transfer's own
    // description.
    case Kind::tooManyRedirects:
    case Kind::cancelled:
    case Kind::hostNotFound:
    case Kind::connectionRefused:
    case Kind::connectionLost:
    case Kind::tls:
    case Kind::network:
    case Kind::fileSystem:
        break;
    }
    return GeminiError::networkError(error.description());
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
    // Trailing slashes go because endpointPath starts with one: a base path "/proxy//" becomes
    // "/proxy", and the full path then starts with "/proxy/v1beta/models".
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
    // Without search the "tools" member is absent rather than empty.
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

    // Negative values count as zero and the result is at least 1 ms: 2.5 s gives 2500 ms, while
    // 0.0004 s truncates to 0 and is raised to 1.
    const auto timeout =
        std::chrono::milliseconds(qMax<qint64>(1, qint64(qMax(0.0, timeoutSeconds) * 1000.0)));
    HttpTransferRequest request = HttpPolicy::request(*url, timeout);
    request.setHeader("Content-Type", "application/json");
    request.setHeader("x-goog-api-key", key->toUtf8());
    // A long prompt takes longer to encode than a frame.
    QFuture<QByteArray> encoding = QtConcurrent::run([prompt, responseSchema, temperature, useGoogleSearch] {
        // The inputs are captured by value, so the worker does not touch this coroutine's
        // parameters.
        return QJsonDocument(requestBody(prompt, responseSchema, temperature, useGoogleSearch))
            .toJson(QJsonDocument::Compact);
    });
    const QByteArray body = co_await encoding;

    HttpTransfer::Options options;
    // An answer of maxAnswerBytes is already too long.
    options.maxBytes = maxAnswerBytes - 1;
    // The whole exchange ends by the deadline, however the bytes trickle in.
    options.deadline = timeout;
    // The key header travels with a followed redirect, so only one within the same origin is followed.
    options.redirects = HttpTransfer::Redirects::sameOrigin;

    // The translated error is held here and thrown once the handler has ended. A GeminiError from
    // answerOf is not an HttpTransferError, so it passes the handler unchanged.
    std::optional<GeminiError> failure;
    try {
        auto exchange = HttpTransfer::post(HttpTransferSession::shared(), request, body, options);
        const HttpTransfer::Response response = co_await std::move(exchange);
        co_return answerOf(response.body);
    } catch (const HttpTransferError& error) {
        failure = geminiError(error);
    }
    // Reached only through the handler, so failure is set.
    throw *failure;
}

} // namespace GeminiClient
