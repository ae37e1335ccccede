/*
 * Plays scripted HTTP answers, among them endless, oversized and slow ones, to try out a client.
 * The constructor starts a thread that runs listen(), and sockets, timers and Connection states
 * are then used on that thread, while a test's thread sets answers and reads counters under
 * m_mutex. accept() ties a Connection to each socket, onReadyRead() waits for a full request head
 * and picks the answer, and pump() makes the long ones piece by piece, called again whenever the
 * socket has passed bytes on.
 */
#include "support/HostileHttpServer.h"

#include "support/OwnThread.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <zlib.h>

namespace {

// The server writes more only once less than this waits in the socket.
constexpr qint64 backlogBytes = 64 * 1024;
// A plain socket with 65,535 bytes waiting still gets one more piece, so an endless header line
// keeps at most 81,919 bytes in it.
constexpr qint64 pieceBytes = 16 * 1024;

} // namespace

// State of one connection, owned by the handler of its socket's disconnected signal; the other
// handlers only borrow it.
struct HostileHttpServer::Connection {
    QTcpSocket* socket = nullptr;
    QByteArray request;
    // While true, incoming bytes stay unread in the socket. Only the two answers that keep the
    // connection open clear it again.
    bool answering = false;
    HostileAnswer answer;
    qint64 produced = 0; // header lines, zero bytes or body bytes made so far
    // Set when no more bytes are to be made, or when the client has gone.
    bool finished = false;
    // Set for a gzip answer only. It lives on between pump() calls, so that all pieces form one
    // compressed stream.
    std::unique_ptr<z_stream> zip;
    QTimer* timer = nullptr;

    ~Connection()
    {
        // Frees the buffers zlib holds behind the struct, which deleting the struct alone would
        // leak.
        if (zip)
            deflateEnd(zip.get());
    }
};

HostileHttpServer::HostileHttpServer(std::optional<TestCertificates> tls) : m_tls(std::move(tls))
{
    // m_tls is already set here, since listen() reads it on the new thread.
    m_thread = OwnThread::start(*this, [this] { listen(); });
}

HostileHttpServer::~HostileHttpServer()
{
    // The thread ends while the members still exist, because its handlers use the mutex and the
    // counters.
    OwnThread::end(*this, *m_thread);
}

// Must run on the server's own thread: the objects made here take that thread, and a child has to
// share its parent's.
void HostileHttpServer::listen()
{
    if (m_tls) {
        auto* server = new QSslServer(this);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(m_tls->serverCertificatePem, QSsl::Pem));
        configuration.setPrivateKey(QSslKey(m_tls->serverKeyPem, QSsl::Ec, QSsl::Pem));
        // No certificate is asked of the client.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        // A TLS connection joins the pending queue only after its handshake; newConnection may
        // come before that and find the queue empty.
        connect(server, &QSslServer::pendingConnectionAvailable, this, [this, server] {
            while (QTcpSocket* socket = server->nextPendingConnection())
                accept(socket);
        });
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                accept(socket);
        });
    }
    // Port 0 lets the system pick a free port, which is read back for url().
    m_server->listen(QHostAddress::LocalHost, 0);
    m_port = m_server->serverPort();
}

QUrl HostileHttpServer::url(const QString& path) const
{
    const QString scheme = m_tls ? QStringLiteral("https") : QStringLiteral("http");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(path));
}

void HostileHttpServer::answer(const QString& path, HostileAnswer answer)
{
    // A second answer for a path replaces the first. The key is compared with the whole request
    // target, so "/a?x=1" needs an entry of its own.
    QMutexLocker lock(&m_mutex);
    m_answers.insert(path, std::move(answer));
}

QMap<QString, int> HostileHttpServer::requestsByPath() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

// Counts what pump() and the trickle timer hand to the socket, whether or not the client has read
// it. Heads written by onReadyRead() and the short fixed answers are left out.
qint64 HostileHttpServer::bytesSent() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytesSent;
}

int HostileHttpServer::openConnections() const
{
    QMutexLocker lock(&m_mutex);
    return m_openConnections;
}

void HostileHttpServer::accept(QTcpSocket* socket)
{
    socket->setParent(this);
    auto connection = std::make_shared<Connection>();
    connection->socket = socket;
    // A raw pointer is enough for these handlers: they hang on the same socket as the one that
    // owns the state.
    Connection* const raw = connection.get();
    connect(socket, &QTcpSocket::readyRead, this, [this, raw] { onReadyRead(raw); });
    // Bytes that leave the socket make room in the backlog, so this signal ties the output to the
    // client's reading speed.
    connect(socket, &QTcpSocket::bytesWritten, this, [this, raw] { pump(raw); });
    // On a TLS socket bytesWritten reports plain bytes taken for encryption; only this signal
    // tells that encrypted ones went out.
    if (auto* secure = qobject_cast<QSslSocket*>(socket))
        connect(secure, &QSslSocket::encryptedBytesWritten, this, [this, raw] { pump(raw); });
    {
        QMutexLocker lock(&m_mutex);
        ++m_openConnections;
    }
    // The state lives as long as its socket.
    connect(socket, &QTcpSocket::disconnected, socket, [this, connection] {
        // Keeps pump() and the trickle timer quiet until deleteLater() takes effect.
        connection->finished = true;
        connection->socket->deleteLater();
        QMutexLocker lock(&m_mutex);
        --m_openConnections;
    });
    // Bytes that came in before readyRead was connected raise no signal of their own.
    onReadyRead(raw);
}

void HostileHttpServer::onReadyRead(Connection* connection)
{
    if (connection->answering)
        return;
    connection->request += connection->socket->readAll();
    // The blank line ends the head, which may arrive in several reads. A request body is not
    // waited for.
    const qsizetype end = connection->request.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    connection->answering = true;
    const QList<QByteArray> requestLine =
        connection->request.left(connection->request.indexOf("\r\n")).split(' ');
    // "GET /a HTTP/1.1" gives "/a"; a line without a space gives an empty path instead of failing.
    const QString path = QString::fromUtf8(requestLine.value(1));
    std::optional<HostileAnswer> answer;
    {
        QMutexLocker lock(&m_mutex);
        // Counted before the lookup, so paths that end in a 404 count too.
        ++m_requests[path];
        if (m_answers.contains(path))
            answer = m_answers.value(path);
    }
    QTcpSocket* const socket = connection->socket;
    if (!answer) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        connection->finished = true;
        socket->disconnectFromHost();
        return;
    }
    // A copy, as pump() and the timers still need it after this call, and a later answer() must
    // not change it halfway.
    connection->answer = *answer;
    using Kind = HostileAnswer::Kind;
    switch (answer->kind) {
    case Kind::endlessHeaderLine:
        // No line end follows, so all that pump() adds belongs to this one header.
        socket->write("HTTP/1.1 200 OK\r\nX-Endless: ");
        break;
    case Kind::headerLines:
        socket->write("HTTP/1.1 200 OK\r\n");
        break;
    case Kind::redirect:
        socket->write("HTTP/1.1 302 Found\r\nLocation: " + answer->location +
                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        connection->finished = true;
        break;
    case Kind::gzipBomb:
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
                      "Connection: close\r\n\r\n");
        // make_unique zeroes the struct, and null allocator fields make zlib use its own.
        connection->zip = std::make_unique<z_stream>();
        // 15 is the largest window, 32 KiB; adding 16 asks for a gzip wrapper instead of a zlib
        // one.
        deflateInit2(connection->zip.get(), 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
        break;
    case Kind::slowHeaderLines: {
        socket->write("HTTP/1.1 200 OK\r\n");
        connection->timer = new QTimer(socket);
        QObject::connect(connection->timer, &QTimer::timeout, socket, [connection] {
            connection->socket->write("X-Slow-" + QByteArray::number(connection->produced++) + ": v\r\n");
        });
        // The timer alone writes from here on; pump() returns at once for this kind.
        connection->timer->start(100);
        return;
    }
    case Kind::trickle: {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                      QByteArray::number(answer->count) + "\r\nConnection: close\r\n\r\n");
        // A tenth of the rate ten times a second; the timer goes with its socket.
        connection->timer = new QTimer(socket);
        QObject::connect(connection->timer, &QTimer::timeout, socket, [this, connection] {
            if (connection->finished)
                return;
            // At 300 bytes a second and a count of 1000, 33 ticks send 30 bytes each and the 34th
            // sends the last 10. Rates below 10 still send one byte a tick.
            const qint64 piece = qMin<qint64>(qMax(1, connection->answer.bytesPerSecond / 10),
                                              connection->answer.count - connection->produced);
            connection->socket->write(QByteArray(piece, 'x'));
            connection->produced += piece;
            {
                QMutexLocker lock(&m_mutex);
                m_bytesSent += piece;
            }
            if (connection->produced >= connection->answer.count) {
                connection->finished = true;
                connection->timer->stop();
                connection->socket->disconnectFromHost();
            }
        });
        connection->timer->start(100);
        return;
    }
    case Kind::fine:
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\nConnection: "
                      "close\r\n\r\nfine");
        connection->finished = true;
        break;
    case Kind::strayAnswer:
    case Kind::keptOpen:
        if (answer->kind == Kind::keptOpen)
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\nfine");
        else
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                          QByteArray::number(answer->count) + "\r\n\r\n" + QByteArray(answer->count, 'x') +
                          "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n\r\nforged");
        // The next request on this connection is answered as well.
        connection->request.remove(0, end + 4);
        // finished stays false and pump() is not called, so nothing on this side closes the
        // connection.
        connection->answering = false;
        return;
    }
    // disconnectFromHost() sends the waiting bytes before it closes, so a complete answer is not
    // cut short.
    if (connection->finished)
        socket->disconnectFromHost();
    else
        pump(connection);
}

// Writes until the answer ends, the backlog is full or the client leaves. It keeps its place in
// produced and zip, so it can be called at any moment.
void HostileHttpServer::pump(Connection* connection)
{
    QTcpSocket* const socket = connection->socket;
    using Kind = HostileAnswer::Kind;
    const HostileAnswer& answer = connection->answer;
    // A TLS socket encrypts at once: what waits is its encrypted backlog.
    auto* const secure = qobject_cast<QSslSocket*>(socket);
    const auto backlog = [socket, secure] {
        return socket->bytesToWrite() + (secure ? secure->encryptedBytesToWrite() : 0);
    };
    while (!connection->finished && socket->state() == QAbstractSocket::ConnectedState &&
           backlog() < backlogBytes) {
        QByteArray piece;
        switch (answer.kind) {
        case Kind::endlessHeaderLine:
            piece = QByteArray(pieceBytes, 'a');
            break;
        case Kind::headerLines:
            // A count of 1000 goes out as 512 lines, then 488 together with the closing headers
            // and the body. A count of 0 sends just that ending.
            for (int i = 0; i < 512 && connection->produced < answer.count; ++i)
                piece += "X-Line-" + QByteArray::number(connection->produced++) + ": v\r\n";
            if (connection->produced >= answer.count) {
                piece += "Content-Length: 4\r\nConnection: close\r\n\r\nfine";
                connection->finished = true;
            }
            break;
        case Kind::gzipBomb: {
            static const QByteArray zeros(256 * 1024, '\0');
            z_stream* zip = connection->zip.get();
            const qint64 left = answer.count - connection->produced;
            // 600 KiB of zeros go in as 256, 256 and 88. An exact multiple ends with a full block,
            // not with an extra empty one.
            const bool last = left <= zeros.size();
            zip->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
            zip->avail_in = uInt(last ? left : zeros.size());
            // Added before deflate(), which counts avail_in down.
            connection->produced += zip->avail_in;
            QByteArray out(64 * 1024, '\0');
            do {
                zip->next_out = reinterpret_cast<Bytef*>(out.data());
                zip->avail_out = uInt(out.size());
                // Without a flush zlib may keep its output back and leave the piece empty; the
                // outer loop then simply feeds it more.
                deflate(zip, last ? Z_FINISH : Z_NO_FLUSH);
                // A completely filled buffer may mean more output is waiting, so deflate() is
                // called until it leaves room.
                piece += out.left(out.size() - zip->avail_out);
            } while (zip->avail_out == 0);
            connection->finished = last;
            break;
        }
        // These kinds are written elsewhere. A call that comes before any request lands here as
        // well, since the default kind is fine.
        case Kind::redirect:
        case Kind::slowHeaderLines:
        case Kind::trickle:
        case Kind::fine:
        case Kind::strayAnswer:
        case Kind::keptOpen:
            return;
        }
        socket->write(piece);
        QMutexLocker lock(&m_mutex);
        m_bytesSent += piece.size();
    }
    // Covers an answer whose last piece was just written; a socket already closing is left alone.
    if (connection->finished && socket->state() == QAbstractSocket::ConnectedState)
        socket->disconnectFromHost();
}
