#pragma once

#include "platform/CancelToken.h"
#include "platform/HttpTransferError.h"
#include "platform/HttpTransferRequest.h"
#include "platform/HttpTransferSession.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QObject;

// One HTTP exchange as every client of the program makes it (GUI thread), on libcurl driven by the
// event loop: HttpPolicy's TLS and redirect rules on every hop (at most maxRedirects), a bounded
// header block, a size cap checked while the (decompressed) body streams, time limits,
// cancellation, and one error type (HttpTransferError) for every failure. A connection that holds
// bytes past the end of an answer is never used again.
namespace HttpTransfer {

// How much of an error answer's body is kept; a longer one is cut off.
inline constexpr qint64 maxErrorBodyBytes = 64 * 1024;
// The header block of one answer (redirects and informational answers each count on their own):
// past either limit the answer is invalid.
inline constexpr qint64 maxHeaderBytes = 64 * 1024;
inline constexpr int maxHeaderLines = 100;
// Redirects followed at most; one more, or one back to an address already asked, fails.
inline constexpr int maxRedirects = 10;

// Fewer than `bytes` body bytes in the last `window` end the transfer as too slow, judged over a
// window that slides with the transfer once a whole one has passed since the first body byte (the
// wait for that byte is the idle time-out's).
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
    // From the first byte of an answer to the end of its headers; slower is an invalid answer.
    std::chrono::milliseconds headerDeadline = std::chrono::seconds(15);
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
    // The running transfer, once it exists; it is deleted when the transfer ends (GUI thread).
    std::function<void(QObject*)> onStarted;
    // Each time a request is about to go out on its connection (every redirect hop included).
    std::function<void()> onRequestSent;
};

struct Response {
    int status = 0;
    QByteArray body; // empty when the body went to Options::file
    std::optional<QString> contentType;
};

// GET or POST (with `body`) of `request`. Returns a 2xx answer; throws HttpTransferError for
// everything else, a non-2xx status with the start of its body.
QCoro::Task<Response> get(HttpTransferSession& session, HttpTransferRequest request, Options options);
QCoro::Task<Response> post(HttpTransferSession& session, HttpTransferRequest request, QByteArray body,
                           Options options);

// Whether a redirect from `from` to `to` keeps the same scheme, host and port.
bool isSameOrigin(const QUrl& from, const QUrl& to);

// A PEM file of certificate authorities trusted besides the system's (a private mirror's, the
// tests'); empty: the system's alone. GUI thread; for transfers started afterwards.
void setExtraCertificateAuthorities(const QString& pemFile);

} // namespace HttpTransfer
