#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <set>

class QSocketNotifier;

// libcurl's multi interface driven by the event loop of the thread that owns the session: one socket
// notifier per direction for each of curl's sockets and one timer for its time-outs, so nothing
// ever blocks that thread. Transfers of one session share its connections, at most maxPerOrigin
// to one scheme, host and port and maxTotal in all; further transfers wait their turn in order.
// Connections left unused for idleLifetime are closed. curl's cookie engine is never turned on:
// no cookie is ever kept or sent.
class CurlSession : public QObject {
    Q_OBJECT
  public:
    static constexpr int maxPerOrigin = 8;
    static constexpr int maxTotal = 32;
    static constexpr std::chrono::milliseconds idleLifetime = std::chrono::seconds(15);

    // Called once a transfer has left the queue and curl runs it (possibly from inside add()).
    using Started = std::function<void()>;
    // Called once a transfer has ended, with curl's outcome; from the event loop, never from inside
    // add() or remove(). CURLE_ABORTED_BY_CALLBACK: the session went away first.
    using Done = std::function<void(CURLcode)>;

    explicit CurlSession(QObject* parent = nullptr);
    ~CurlSession() override;

    // Starts `easy` (set up by the caller) for `url`, or queues it while the limits are reached;
    // false when curl refuses it at once.
    bool add(CURL* easy, const QUrl& url, Started started, Done done);
    // Stops `easy` at once, running or waiting, and closes its connection if it is unfinished;
    // `done` is not called. Never from inside one of curl's callbacks.
    void remove(CURL* easy);

    // Shortens how long unused connections stay open (tests).
    void setIdleLifetime(std::chrono::milliseconds lifetime);

    // Whether the connection `easy` is about to send its request on (between the given addresses,
    // as curl's pre-request callback names them) was reused and already holds bytes nobody asked
    // for, in the socket or decrypted and unread: what a server sent past the end of an earlier
    // answer would be taken as this request's answer. HTTP/2's framing keeps answers apart, so its
    // connections never count. From curl's pre-request callback.
    bool holdsUnreadBytes(CURL* easy, const char* localIp, int localPort, const char* peerIp,
                          int peerPort) const;

  private:
    struct Transfer {
        QString origin;
        Started started;
        Done done;
    };
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* session, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* session);
    static int onSocketOpened(void* session, curl_socket_t socket, curlsocktype purpose);
    static int onSocketClosed(void* session, curl_socket_t socket);
    curl_socket_t connectionSocket(const char* localIp, int localPort, const char* peerIp,
                                   int peerPort) const;
    void watch(curl_socket_t socket, int what);
    void unwatch(curl_socket_t socket);
    void act(curl_socket_t socket, int events);
    void collect();
    void makeMulti();
    bool hasRoom(const QString& origin) const;
    bool begin(CURL* easy, Transfer transfer);
    void startWaiting();
    void closeIdleConnections();

    CURLM* m_multi = nullptr;
    QTimer m_timer;
    QTimer m_idleTimer;
    std::chrono::milliseconds m_idleLifetime = idleLifetime;
    std::map<curl_socket_t, Watch> m_watches;
    std::map<CURL*, Transfer> m_running;
    std::list<std::pair<CURL*, Transfer>> m_waiting; // oldest first
    std::set<curl_socket_t> m_connections;           // the sockets of the session's connections
};
