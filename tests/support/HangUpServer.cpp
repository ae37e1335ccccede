/*
 * The accept handler is wired before listen() opens the port, and it runs from the event loop of
 * the thread that owns the object, so a blocked thread hangs up on nobody.
 */
#include "support/HangUpServer.h"

#include <QTcpSocket>

HangUpServer::HangUpServer()
{
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [socket] { socket->disconnectFromHost(); });
    });
}

bool HangUpServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void HangUpServer::close()
{
    m_server.close();
}

quint16 HangUpServer::port() const
{
    return m_server.serverPort();
}

QUrl HangUpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}
