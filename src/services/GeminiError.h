#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Why a Gemini request gave no answer. The texts are English in every language.
class GeminiError : public std::exception {
  public:
    enum class Kind {
        apiError,        // the service answered with an error status
        networkError,    // no complete answer arrived
        notConfigured,   // no API key stored
        invalidResponse, // an answer of the wrong shape
        parseError,      // the answer, or the text inside it, is not JSON
    };

    // The service's message loses its control characters and is cut to maxMessageLength.
    static GeminiError apiError(const QString& message);
    static GeminiError networkError(const QString& message);
    static GeminiError notConfigured();
    static GeminiError invalidResponse();
    // The JSON parser's own error text, shown as it is.
    static GeminiError parseError(const QString& parserMessage);

    static constexpr qsizetype maxMessageLength = 300;

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    // The text the user sees, e.g. "Gemini API error: quota exceeded".
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

  private:
    GeminiError(Kind kind, QString message);

    Kind m_kind;
    QString m_message;
    QByteArray m_what;
};
