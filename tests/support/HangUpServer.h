#pragma once

#include <QString>
#include <QTcpServer>
#include <QUrl>

// A server on 127.0.0.1 that answers nothing: it closes each connection once a request comes in.
// Once closed, its port refuses connections.
class HangUpServer {
  public:
    HangUpServer();

    // Listens on a free port; false when it cannot.
    bool listen();
    void close();
    quint16 port() const;
    // http://127.0.0.1:<port> + path
    QUrl url(const QString& path) const;

  private:
    QTcpServer m_server;
};
