#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QMutex>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QThread;

// One request as the server received it.
struct HttpRequestRecord {
    QByteArray method;
    QString target;                       // path and query, as sent
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    std::chrono::steady_clock::time_point arrival; // when the whole request had come in
    int inFlight = 0; // requests received and not yet fully answered at that moment, this one included
};

// A canned answer. Every answer closes the connection once sent.
struct CannedResponse {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool sendContentLength = true; // false: the body ends when the connection closes
    qsizetype chunkSize = 0;       // send the body in pieces of this size (0: at once)
    int chunkIntervalMs = 0;       // pause between pieces: a slow, throttled body
    qsizetype stallAfter = -1;     // stop after this many body bytes until releaseStalled()
    int delayMs = 0;               // wait this long before answering
    bool unanswered = false;       // never answer; the connection stays open until the client leaves

    static CannedResponse redirect(int status, const QString& location);
};

// An HTTP/1.1 server on 127.0.0.1 with canned answers by path, for network tests.
// Unknown paths get 404. By default it lives on the test's thread and is driven by its event loop;
// on its own thread it sees arrivals at their real time whatever the test's thread is doing (its
// handlers then run on that thread).
class LoopbackHttpServer : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<CannedResponse(const HttpRequestRecord&)>;
    enum class Thread { caller, own };

    explicit LoopbackHttpServer(Thread thread = Thread::caller);
    ~LoopbackHttpServer() override;

    // http://127.0.0.1:<port> + path
    QUrl url(const QString& path) const;
    quint16 port() const;

    // Answers a path (matched with its query first, then without).
    void answer(const QString& path, const CannedResponse& response);
    void answer(const QString& path, Handler handler);

    QList<HttpRequestRecord> requests() const;
    // Body bytes sent so far, over all connections.
    qint64 bodyBytesSent() const;
    // Sends the rest of every stalled answer.
    void releaseStalled();

  signals:
    void requestReceived(const HttpRequestRecord& request);

  private:
    void listen();
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const HttpRequestRecord& request);
    void sendHead(QTcpSocket* socket, const CannedResponse& response);
    void sendBody(QTcpSocket* socket, const CannedResponse& response, qsizetype offset);
    void finishAnswer(QTcpSocket* socket);

    std::unique_ptr<QThread> m_thread; // set when the server runs on its own thread
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
    QMap<QTcpSocket*, QByteArray> m_buffers;
    QSet<QTcpSocket*> m_answering;

    mutable QMutex m_mutex; // guards the members below, shared with the test's thread
    QMap<QString, Handler> m_handlers;
    QList<HttpRequestRecord> m_requests;
    QList<std::function<void()>> m_stalled;
    qint64 m_bodyBytesSent = 0;
};
