#pragma once

#include "platform/CancelToken.h"
#include "platform/HttpTransferError.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

// One HTTP exchange as every client of the program makes it (GUI thread): HttpPolicy's TLS and
// redirect rules on every hop, a size cap checked while the body streams, time limits,
// cancellation, and one error type (HttpTransferError) for every failure.
namespace HttpTransfer {

// Qt holds at most this much of an answer that has not been read yet.
inline constexpr qint64 readBufferBytes = 256 * 1024;
// How much of an error answer's body is kept; a longer one is cut off.
inline constexpr qint64 maxErrorBodyBytes = 64 * 1024;

// Fewer than `bytes` body bytes within any `window` ends the transfer as timed out.
struct ThroughputFloor {
    qint64 bytes = 0;
    std::chrono::milliseconds window{0};
};

enum class Redirects {
    policy,     // where HttpPolicy::isAllowedRedirect holds: never to a less safe scheme
    sameOrigin, // also the same scheme, host and port: a client that sends keys follows only these
};

struct Options {
    // The largest body taken; a larger one, announced or streamed, fails with tooLarge.
    qint64 maxBytes = 0;
    // The whole exchange, redirects included, ends by then. The idle time-out is the request's.
    std::optional<std::chrono::milliseconds> deadline;
    std::optional<ThroughputFloor> floor;
    Redirects redirects = Redirects::sameOrigin;
    // Checked on the first address and every redirect target, besides the rules above.
    std::function<bool(const QUrl&)> allowAddress;
    // Non-empty: a 2xx body streams into this file, written only when the transfer succeeds.
    // Otherwise it is kept in memory.
    QString file;
    CancelToken cancel;
    // Body bytes taken so far and the announced length (-1 when none).
    std::function<void(qint64 received, qint64 total)> onProgress;
    // The reply once it exists, before any answer (GUI thread).
    std::function<void(QNetworkReply*)> onStarted;
};

struct Response {
    int status = 0;
    QByteArray body; // empty when the body went to Options::file
    std::optional<QString> contentType;
};

// GET or POST (with `body`) of `request`. Returns a 2xx answer; throws HttpTransferError for
// everything else, a non-2xx status with the start of its body.
QCoro::Task<Response> get(QNetworkAccessManager& session, QNetworkRequest request, Options options);
QCoro::Task<Response> post(QNetworkAccessManager& session, QNetworkRequest request, QByteArray body,
                           Options options);

// A session that keeps no cookies.
QNetworkAccessManager* makeSession(QObject* parent);
// The process-wide session of that kind (GUI thread); it goes with the application.
QNetworkAccessManager& sharedSession();

// Whether a redirect from `from` to `to` keeps the same scheme, host and port.
bool isSameOrigin(const QUrl& from, const QUrl& to);

} // namespace HttpTransfer
