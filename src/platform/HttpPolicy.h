#pragma once

#include "platform/HttpTransferRequest.h"

#include <QUrl>

#include <chrono>

// The rules every HTTP request of the program follows: TLS always verified, plain http only to
// this computer, no redirect that drops to a less safe scheme, and an idle time-out.
namespace HttpPolicy {

// Whether plain http to this computer is accepted. A service that is always https elsewhere refuses
// it, and allows it only to let tests serve it locally.
enum class Loopback { allowed, refused };

// https with a host anywhere; plain http only to a loopback address or "localhost", and only when
// `loopback` allows it.
bool isAllowedUrl(const QUrl& url, Loopback loopback = Loopback::allowed);
// The port `url` names, else its scheme's own (443 for https, 80 otherwise): another port is
// another server.
int effectivePort(const QUrl& url);
// A redirect lands only where isAllowedUrl holds and never goes from https to http.
bool isAllowedRedirect(const QUrl& from, const QUrl& to);

// A request for HttpTransfer (which always verifies TLS peers and judges every redirect hop) with
// the program's user agent and the idle time-out (no bytes for that long ends the transfer).
HttpTransferRequest request(const QUrl& url, std::chrono::milliseconds idleTimeout);

} // namespace HttpPolicy
