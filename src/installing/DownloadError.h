#pragma once

#include <QString>

#include <stdexcept>

// A failed download. what() is the description shown to the user, in UTF-8.
class DownloadError : public std::runtime_error {
  public:
    enum class Kind {
        transport,  // network, name resolution, TLS, time-out, an invalid answer
        tooSlow,    // slower than the throughput floor
        cancelled,  // the owner's cancel operation stopped it
        httpStatus, // the final response was not 2xx
        fileSystem, // the body could not be stored
        tooLarge,   // the body passed the size limit
        refused,    // an address or redirect the HTTP rules do not allow
    };

    DownloadError(Kind kind, const QString& description, int httpStatus = 0);

    Kind kind() const { return m_kind; }
    // The status code for Kind::httpStatus, else 0.
    int httpStatus() const { return m_httpStatus; }
    QString description() const;

  private:
    Kind m_kind;
    int m_httpStatus;
};
