#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

// A failure of the ScreenScraper client that the user is told about; what() is the description in
// UTF-8. The descriptions are fixed English sentences.
class ScreenScraperError : public std::runtime_error {
  public:
    enum class Kind {
        apiError,               // payload: the service's message
        networkError,           // payload: what went wrong
        coverRegionUnavailable, // payload: a region code
        missingDeveloperCredentials,
        notAuthenticated,
        invalidCredentials,
        rateLimitExceeded,
        dailyQuotaExceeded,
        gameNotFound,
        noMediaAvailable,
        fileUnreadable, // payload: why the file could not be read, shown as it stands
        // The service gave no answer about the game: a server error or no connection. Payload:
        // what it gave instead ("HTTP 503", or the transfer's failure). Its text is the string
        // table's.
        serviceNotAnswering,
    };

    explicit ScreenScraperError(Kind kind, const QString& payload = {});

    static ScreenScraperError apiError(const QString& message)
    {
        return ScreenScraperError(Kind::apiError, message);
    }
    static ScreenScraperError networkError(const QString& message)
    {
        return ScreenScraperError(Kind::networkError, message);
    }
    // The same error, caused by an answer with the HTTP `status`.
    ScreenScraperError withStatus(int status) const
    {
        ScreenScraperError error = *this;
        error.m_status = status;
        return error;
    }

    Kind kind() const { return m_kind; }
    const QString& payload() const { return m_payload; }
    // The HTTP status of the answer behind the error, when one is.
    std::optional<int> status() const { return m_status; }
    QString description() const;

    static QString description(Kind kind, const QString& payload);

  private:
    Kind m_kind;
    QString m_payload;
    std::optional<int> m_status;
};
