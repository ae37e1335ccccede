#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

// One request as the server received it.
struct HttpRequestRecord {
    QByteArray method;
    QString target;                       // path and query, as sent
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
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

    static CannedResponse redirect(int status, const QString& location);
};

// An HTTP/1.1 server on 127.0.0.1 with canned answers by path, for network tests.
// Unknown paths get 404. Lives on the test's thread and is driven by its event loop.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<CannedResponse(const HttpRequestRecord&)>;

    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    // http://127.0.0.1:<port> + path
    QUrl url(const QString& path) const;
    quint16 port() const;

    // Answers a path (matched with its query first, then without).
    void answer(const QString& path, const CannedResponse& response);
    void answer(const QString& path, Handler handler);

    QList<HttpRequestRecord> requests() const { return m_requests; }
    // Body bytes sent so far, over all connections.
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }
    // Sends the rest of every stalled answer.
    void releaseStalled();

  signals:
    void requestReceived(const HttpRequestRecord& request);

  private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const HttpRequestRecord& request);
    void sendBody(QTcpSocket* socket, const CannedResponse& response, qsizetype offset);

    QTcpServer* m_server;
    QMap<QString, Handler> m_handlers;
    QMap<QTcpSocket*, QByteArray> m_buffers;
    QList<HttpRequestRecord> m_requests;
    QList<std::function<void()>> m_stalled;
    qint64 m_bodyBytesSent = 0;
};
