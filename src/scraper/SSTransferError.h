#pragma once

#include "platform/HttpTransferError.h"

#include <QString>

#include <stdexcept>

// A request to the service that ended without an answer. The description names only the kind of
// failure, never the address (it carries the account's keys).
class SSTransferError : public std::runtime_error {
  public:
    enum class Kind {
        timedOut,         // idle past the request's time-out, or longer than a whole transfer may take
        cannotConnect,    // connection refused
        connectionLost,   // the server closed the connection before answering
        hostNotFound,     // name resolution failed
        tls,              // the secure connection failed
        redirectRefused,  // a redirect the HTTP rules do not allow
        tooManyRedirects, // more redirects than allowed, or a loop
        tooLarge,         // the answer passed the size limit while it streamed
        other,
    };

    explicit SSTransferError(Kind kind);

    // The kind of a transfer's failure that gave no answer (a status or a cancel is none of these).
    static Kind kindOf(HttpTransferError::Kind failure);

    Kind kind() const { return m_kind; }
    QString description() const;
    // Time-outs, refused connections and lost connections are worth another attempt.
    bool isRetryable() const;

  private:
    Kind m_kind;
};
