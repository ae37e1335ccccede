/*
 * Runs curl transfers without blocking: curl says which sockets and time-outs it waits for, and
 * the event loop calls it back when one is due. add() hands a transfer to curl or queues it.
 * Notifiers and the timer lead through act() into curl and then to collect(), which reports what
 * has ended and has startWaiting() fill the freed places. A transfer is listed in m_running or in
 * m_waiting, not in both. Once startWaiting() finds both empty, the idle timer starts, and its end
 * replaces the multi handle to close unused connections.
 */
#include "platform/CurlSession.h"

#include "platform/HttpPolicy.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// A socket address as curl names it: the numeric address and the port.
bool sameAddress(const sockaddr_storage& address, const char* ip, int port)
{
    char text[INET6_ADDRSTRLEN] = {};
    int found = -1;
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        found = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        found = ntohs(v6.sin6_port);
    }
    // An address of another family leaves the port at -1 and the text empty, so it matches no real
    // endpoint.
    return found == port && ip && std::strcmp(text, ip) == 0;
}

} // namespace

CurlSession::CurlSession(QObject* parent) : QObject(parent)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    makeMulti();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] { closeIdleConnections(); });
}

CurlSession::~CurlSession()
{
    // Both containers are emptied before any callback runs, so a `done` that calls remove() finds
    // nothing left to take out of curl a second time.
    const std::map<CURL*, Transfer> running = std::move(m_running);
    const std::list<std::pair<CURL*, Transfer>> waiting = std::move(m_waiting);
    m_running.clear();
    m_waiting.clear();
    for (const auto& [easy, transfer] : running) {
        curl_multi_remove_handle(m_multi, easy);
        transfer.done(CURLE_ABORTED_BY_CALLBACK);
    }
    // These never reached curl, so there is no handle to remove from the multi handle.
    for (const auto& [easy, transfer] : waiting)
        transfer.done(CURLE_ABORTED_BY_CALLBACK);
    // Cleanup can close connections through onSocketClosed, which uses m_connections; it therefore
    // runs here, while the members still exist.
    curl_multi_cleanup(m_multi);
}

void CurlSession::makeMulti()
{
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlSession::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlSession::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    // The queue keeps within these already; curl's own limits also count unused connections.
    curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, long(maxPerOrigin));
    curl_multi_setopt(m_multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, long(maxTotal));
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, long(maxTotal));
}

bool CurlSession::add(CURL* easy, const QUrl& url, Started started, Done done)
{
    // A connection closes through the callback of the transfer that opened it.
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &CurlSession::onSocketOpened);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlSession::onSocketClosed);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    // While transfers run, curl closes the connections unused for longer than this itself.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(m_idleLifetime);
    // curl takes whole seconds, so the lifetime is rounded up: 1500 ms becomes 2, and 1 ms becomes
    // 1 rather than 0.
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, long(seconds.count()));
    Transfer transfer{url.scheme().toLower() + u"://" + url.host().toLower() + u':' +
                          QString::number(HttpPolicy::effectivePort(url)),
                      std::move(started), std::move(done)};
    // Never ahead of one waiting for the same server.
    const bool queued = std::any_of(m_waiting.begin(), m_waiting.end(), [&transfer](const auto& waiting) {
        return waiting.second.origin == transfer.origin;
    });
    // A refusal by curl is reported by the return value alone; `done` is dropped uncalled.
    if (!queued && hasRoom(transfer.origin))
        return begin(easy, std::move(transfer));
    m_waiting.emplace_back(easy, std::move(transfer));
    return true;
}

void CurlSession::remove(CURL* easy)
{
    // Erased first, so collect() no longer knows the handle and `done` cannot be called for it.
    if (m_running.erase(easy) > 0) {
        curl_multi_remove_handle(m_multi, easy);
        // Never from inside the caller's own stop.
        QMetaObject::invokeMethod(this, &CurlSession::startWaiting, Qt::QueuedConnection);
    }
    m_waiting.remove_if([easy](const auto& waiting) { return waiting.first == easy; });
}

void CurlSession::setIdleLifetime(std::chrono::milliseconds lifetime)
{
    m_idleLifetime = lifetime;
}

bool CurlSession::hasRoom(const QString& origin) const
{
    if (int(m_running.size()) >= maxTotal)
        return false;
    const auto sameOrigin = [&origin](const auto& running) { return running.second.origin == origin; };
    // With 8 transfers running to one origin the count is not below maxPerOrigin, so a ninth waits
    // even though 24 of the 32 places are free.
    return std::count_if(m_running.begin(), m_running.end(), sameOrigin) < maxPerOrigin;
}

bool CurlSession::begin(CURL* easy, Transfer transfer)
{
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK)
        return false;
    m_idleTimer.stop();
    // A copy, because `started` may call remove(), which destroys the entry in m_running while the
    // callback still runs.
    const Started started = transfer.started;
    m_running.emplace(easy, std::move(transfer));
    if (started)
        started();
    return true;
}

void CurlSession::startWaiting()
{
    // Goes through the whole queue instead of stopping at the first transfer without room: an
    // origin with all its places taken must not hold back another one. Within one origin the
    // oldest still goes first. Refused transfers are only noted here, because their `done` may add
    // or remove transfers and so change the list being walked.
    std::vector<Done> refused;
    for (auto waiting = m_waiting.begin(); waiting != m_waiting.end();) {
        if (!hasRoom(waiting->second.origin)) {
            ++waiting;
            continue;
        }
        auto [easy, transfer] = std::move(*waiting);
        waiting = m_waiting.erase(waiting);
        Done done = transfer.done;
        if (!begin(easy, std::move(transfer)))
            refused.push_back(std::move(done));
    }
    // Started before the refused callbacks below, so that one adding a new transfer stops the
    // timer again through begin().
    if (m_running.empty() && m_waiting.empty())
        m_idleTimer.start(m_idleLifetime);
    for (const Done& done : refused)
        done(CURLE_FAILED_INIT);
}

void CurlSession::closeIdleConnections()
{
    if (!m_running.empty() || !m_waiting.empty())
        return;
    // Nothing runs: a new multi handle leaves every connection of the old one closed.
    curl_multi_cleanup(m_multi);
    // A time-out asked for by the old handle must not reach the new one.
    m_timer.stop();
    // Called from the idle timer and not from a notifier's signal, so the notifiers can be deleted
    // directly, unlike in unwatch().
    for (const auto& [socket, watch] : m_watches) {
        delete watch.read;
        delete watch.write;
    }
    m_watches.clear();
    makeMulti();
}

bool CurlSession::holdsUnreadBytes(CURL* easy, const char* localIp, int localPort, const char* peerIp,
                                   int peerPort) const
{
    // A count above zero means this transfer opened a new connection, which cannot hold anything
    // left from an earlier answer.
    long connects = 0;
    if (curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects) != CURLE_OK || connects > 0)
        return false;
    const curl_socket_t socket = connectionSocket(localIp, localPort, peerIp, peerPort);
    if (socket == CURL_SOCKET_BAD)
        return false;
    curl_tlssessioninfo* tls = nullptr;
    curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &tls);
    if (tls && tls->backend == CURLSSLBACKEND_OPENSSL && tls->internals) {
        auto* const ssl = static_cast<SSL*>(tls->internals);
        const unsigned char* protocol = nullptr;
        unsigned int length = 0;
        SSL_get0_alpn_selected(ssl, &protocol, &length);
        // The protocol name is not null-terminated, so its length is checked before the bytes.
        // "http/1.1" has length 8 and goes on to the checks below.
        if (length == 2 && std::memcmp(protocol, "h2", 2) == 0)
            return false;
        // Bytes OpenSSL has already decrypted have left the socket, where poll() could not see
        // them.
        if (SSL_pending(ssl) > 0)
            return true;
    }
    pollfd waiting{socket, POLLIN, 0};
    // The zero time-out makes this a look without waiting. A hang-up or an error counts as well,
    // since poll() reports both unasked, and so do TLS records not yet decrypted.
    return ::poll(&waiting, 1, 0) > 0;
}

curl_socket_t CurlSession::connectionSocket(const char* localIp, int localPort, const char* peerIp,
                                            int peerPort) const
{
    // Both ends are compared because several connections may lead to the same server; their local
    // ports tell them apart. A socket whose addresses cannot be read, such as one no longer
    // connected, is passed over.
    for (const curl_socket_t socket : m_connections) {
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 &&
            getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0 &&
            sameAddress(local, localIp, localPort) && sameAddress(peer, peerIp, peerPort))
            return socket;
    }
    return CURL_SOCKET_BAD;
}

int CurlSession::onSocketOpened(void* session, curl_socket_t socket, curlsocktype purpose)
{
    if (purpose == CURLSOCKTYPE_IPCXN)
        static_cast<CurlSession*>(session)->m_connections.insert(socket);
    return CURL_SOCKOPT_OK;
}

int CurlSession::onSocketClosed(void* session, curl_socket_t socket)
{
    // Forgotten before it is closed, as the system may give the same number to the next socket.
    // curl leaves the closing to this callback, so without the close() the descriptor would leak.
    static_cast<CurlSession*>(session)->m_connections.erase(socket);
    return ::close(socket);
}

int CurlSession::onSocket(CURL*, curl_socket_t socket, int what, void* session, void*)
{
    auto* self = static_cast<CurlSession*>(session);
    if (what == CURL_POLL_REMOVE)
        self->unwatch(socket);
    else
        self->watch(socket, what);
    return 0;
}

int CurlSession::onTimer(CURLM*, long timeoutMs, void* session)
{
    auto* self = static_cast<CurlSession*>(session);
    // curl may not be called back from inside its own callback: a due time-out waits for the loop.
    if (timeoutMs < 0)
        self->m_timer.stop();
    else
        self->m_timer.start(int(timeoutMs));
    return 0;
}

void CurlSession::watch(curl_socket_t socket, int what)
{
    // The first call for a socket creates an empty entry and then both notifiers; later calls only
    // switch them. CURL_POLL_IN leaves read on and write off, CURL_POLL_INOUT turns both on. An
    // idle writable socket would otherwise signal without end.
    Watch& watch = m_watches[socket];
    const auto notifier = [this, socket](QSocketNotifier::Type type, int event) {
        auto* made = new QSocketNotifier(qintptr(socket), type, this);
        connect(made, &QSocketNotifier::activated, this, [this, socket, event] { act(socket, event); });
        return made;
    };
    if (!watch.read)
        watch.read = notifier(QSocketNotifier::Read, CURL_CSELECT_IN);
    if (!watch.write)
        watch.write = notifier(QSocketNotifier::Write, CURL_CSELECT_OUT);
    watch.read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch.write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void CurlSession::unwatch(curl_socket_t socket)
{
    const auto found = m_watches.find(socket);
    if (found == m_watches.end())
        return;
    // Possibly inside the notifier's own signal: it goes once the loop is back.
    for (QSocketNotifier* notifier : {found->second.read, found->second.write}) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    m_watches.erase(found);
}

void CurlSession::act(curl_socket_t socket, int events)
{
    int running = 0;
    // curl may call onSocket() and onTimer() before this returns, so watches and the timer can
    // change here. The running count is required by curl but not used: collect() reads the
    // messages instead.
    curl_multi_socket_action(m_multi, socket, events, &running);
    collect();
}

void CurlSession::collect()
{
    int left = 0;
    bool ended = false;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // Both values are taken now, because the message does not outlive
        // curl_multi_remove_handle().
        CURL* const easy = message->easy_handle;
        const CURLcode result = message->data.result;
        const auto found = m_running.find(easy);
        if (found == m_running.end())
            continue;
        // The transfer has left m_running and curl before `done` runs, so a callback that calls
        // add() finds the place free.
        const Done done = std::move(found->second.done);
        m_running.erase(found);
        curl_multi_remove_handle(m_multi, easy);
        done(result);
        ended = true;
    }
    // Places are refilled once, after all messages are read, not after each one.
    if (ended)
        startWaiting();
}
