#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <stdexcept>

// Why an HTTP transfer gave no usable answer. Each client turns it into its own error; what() is a
// short English line that never names the address.
class HttpTransferError : public std::runtime_error {
  public:
    enum class Kind {
        refused,           // an address or a redirect hop the rules do not allow
        cancelled,         // the caller's token stopped it
        timedOut,          // idle too long, or past the deadline
        tooSlow,           // slower than the throughput floor
        tooLarge,          // the body passed the cap, announced or while streaming
        httpStatus,        // the final answer was not 2xx
        invalidAnswer,     // not HTTP, or a header block past its limits of size or time
        tooManyRedirects,  // more redirects than allowed, or a loop
        hostNotFound,      // the host name could not be resolved
        connectionRefused, // no connection to the host could be made
        connectionLost,    // the connection broke before the answer was complete
        tls,               // the secure connection failed: an unverified certificate, no shared cipher
        network,           // any other failure of the transfer, the session going away included
        fileSystem,        // the body could not be written to its file
    };

    struct Details {
        int status = 0;  // the HTTP status of an httpStatus failure
        QByteArray body; // the start of an error answer's body
        QUrl target;     // the refused address
    };

    HttpTransferError(Kind kind, const QString& description);
    HttpTransferError(Kind kind, const QString& description, Details details);

    Kind kind() const { return m_kind; }
    int status() const { return m_details.status; }
    const QByteArray& body() const { return m_details.body; }
    const QUrl& target() const { return m_details.target; }
    QString description() const;

  private:
    Kind m_kind;
    Details m_details;
};
