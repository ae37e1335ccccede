/*
 * Builds the errors through one private constructor, with a factory for each kind, and words each
 * kind for the user.
 */
#include "services/GeminiError.h"

#include "core/PlainText.h"

// m_what is made from description(), which reads m_kind and m_message, so both must stay declared
// before it in the class. Keeping the bytes lets what() return a pointer that lives as long as the
// error.
GeminiError::GeminiError(Kind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_what(description().toUtf8())
{
}

GeminiError GeminiError::apiError(const QString& message)
{
    // Control characters go first, so the length limit applies to the text that remains.
    return {Kind::apiError, PlainText::cut(PlainText::withoutControls(message), maxMessageLength)};
}

GeminiError GeminiError::networkError(const QString& message)
{
    return {Kind::networkError, message};
}

GeminiError GeminiError::notConfigured()
{
    return {Kind::notConfigured, QString()};
}

GeminiError GeminiError::invalidResponse()
{
    return {Kind::invalidResponse, QString()};
}

GeminiError GeminiError::parseError(const QString& parserMessage)
{
    return {Kind::parseError, parserMessage};
}

QString GeminiError::description() const
{
    switch (m_kind) {
    case Kind::apiError:
        return QStringLiteral("Gemini API error: ") + m_message;
    case Kind::networkError:
        return QStringLiteral("Network error: ") + m_message;
    case Kind::notConfigured:
        return QStringLiteral("No Gemini API key configured. Add one in Settings.");
    case Kind::invalidResponse:
        return QStringLiteral("Gemini returned an unexpected response.");
    case Kind::parseError:
        return m_message;
    }
    return QString();
}
