#pragma once

#include "support/TestCertificates.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QThread;

// An answer a well-behaved server never gives. Bodies are made while they are sent, never held
// whole, and the server writes only as fast as the client reads.
struct HostileAnswer {
    enum class Kind {
        endlessHeaderLine, // a status line, then one header line that never ends
        headerLines,       // a status line, then `count` short header lines, then a small body
        slowHeaderLines,   // a status line, then one short header line every 100 ms, never ending
        redirect,          // 302 to `location`
        gzipBomb,          // 200 with "Content-Encoding: gzip" of `count` zero bytes
        trickle,           // 200 with a body of `count` bytes at `bytesPerSecond`
        fine,              // 200 with the body "fine"
        strayAnswer,       // 200 with a body of `count` bytes and, in the same write, a whole second
                           // answer with the body "forged"; the connection stays open for more requests
        keptOpen,          // 200 with the body "fine"; the connection stays open for more requests
    };
    Kind kind = Kind::fine;
    qint64 count = 0;
    QByteArray location = {};
    int bytesPerSecond = 0;
};

// An HTTP/1.1 server on 127.0.0.1, on its own thread, with hostile answers by path (unknown paths:
// 404); with certificates it speaks https only. Every answer but a stray or kept-open one closes its
// connection.
class HostileHttpServer : public QObject {
  public:
    explicit HostileHttpServer(std::optional<TestCertificates> tls = std::nullopt);
    ~HostileHttpServer() override;

    // http(s)://127.0.0.1:<port> + path
    QUrl url(const QString& path) const;
    void answer(const QString& path, HostileAnswer answer);
    // How many requests came for each path.
    QMap<QString, int> requestsByPath() const;
    // Bytes written to all connections so far.
    qint64 bytesSent() const;
    // Connections accepted and not yet closed.
    int openConnections() const;

  private:
    struct Connection;

    void listen();
    void accept(QTcpSocket* socket);
    void onReadyRead(Connection* connection);
    void pump(Connection* connection);

    std::optional<TestCertificates> m_tls;
    std::unique_ptr<QThread> m_thread;
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;

    mutable QMutex m_mutex; // guards the members below, shared with the test's thread
    QMap<QString, HostileAnswer> m_answers;
    QMap<QString, int> m_requests;
    qint64 m_bytesSent = 0;
    int m_openConnections = 0;
};
