#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

// One "generateContent" request to Gemini asking for JSON shaped by a response schema (GUI thread).
// The key is read from the keyring on every call and travels only in the "x-goog-api-key" header.
// Nothing is logged, kept or retried.
namespace GeminiClient {

inline const QString baseUrlKey = QStringLiteral("gemini_api_base_url");
inline const QString defaultBaseUrl = QStringLiteral("https://generativelanguage.googleapis.com");
inline const QString endpointPath = QStringLiteral("/v1beta/models/gemini-3.6-flash:generateContent");
// An answer this long or longer is abandoned.
inline constexpr qint64 maxAnswerBytes = 16 * 1024 * 1024;

// The endpoint under the setting's base address (default when unset); nullopt when the HTTP rules
// do not allow the base or it carries a query or fragment.
std::optional<QUrl> endpointUrl();

// The request body: the prompt as the one part of the one content, the generation settings, and
// Google Search as a tool when asked for.
QJsonObject requestBody(const QString& prompt, const QJsonObject& responseSchema, double temperature,
                        bool useGoogleSearch);

// The parsed JSON (an object or an array) of the first part's text. Throws GeminiError:
// notConfigured (before any traffic), networkError (no complete answer within `timeoutSeconds`),
// apiError (a status outside 200-299), invalidResponse (no usable address, an answer of the wrong
// shape or over maxAnswerBytes), parseError (the answer or its text is not JSON).
QCoro::Task<QJsonValue> generateJSON(QString prompt, QJsonObject responseSchema, double temperature,
                                     double timeoutSeconds, bool useGoogleSearch);

} // namespace GeminiClient
