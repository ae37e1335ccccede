#pragma once

#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <functional>
#include <map>
#include <set>

class QSocketNotifier;

// libcurl's multi interface driven by the event loop of the thread that owns the session: one socket
// notifier per direction for each of curl's sockets and one timer for its time-outs, so nothing
// ever blocks that thread. Transfers of one session share its connections. curl's cookie engine is
// never turned on: no cookie is ever kept or sent.
class CurlSession : public QObject {
    Q_OBJECT
  public:
    // Called once a transfer has ended, with curl's outcome; from the event loop, never from inside
    // add() or remove(). CURLE_ABORTED_BY_CALLBACK: the session went away first.
    using Done = std::function<void(CURLcode)>;

    explicit CurlSession(QObject* parent = nullptr);
    ~CurlSession() override;

    // The session that goes with `owner`, made on first use and deleted with it.
    static CurlSession& of(QObject& owner);

    // Starts `easy` (set up by the caller); false when curl refuses it.
    bool add(CURL* easy, Done done);
    // Stops `easy` at once and closes its connection if it is unfinished; `done` is not called.
    // Never from inside one of curl's callbacks.
    void remove(CURL* easy);

    // Whether the connection `easy` is about to send its request on (between the given addresses,
    // as curl's pre-request callback names them) was reused and already holds bytes nobody asked
    // for, in the socket or decrypted and unread: what a server sent past the end of an earlier
    // answer would be taken as this request's answer. HTTP/2's framing keeps answers apart, so its
    // connections never count. From curl's pre-request callback.
    bool holdsUnreadBytes(CURL* easy, const char* localIp, int localPort, const char* peerIp,
                          int peerPort) const;

  private:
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

    CURLM* m_multi;
    QTimer m_timer;
    std::map<curl_socket_t, Watch> m_watches;
    std::map<CURL*, Done> m_running;
    std::set<curl_socket_t> m_connections; // the sockets of the session's connections
};
