/*
 * Answers HTTP requests with responses set by path, one request to a connection. The socket work
 * runs on the caller's thread or on the server's own, and m_mutex guards what a test may touch
 * meanwhile. A request passes from onReadyRead() through takeRequest() and respond() to sendHead()
 * and sendBody(), which schedules itself until the body is out and finishAnswer() closes the
 * socket. A stalled answer waits as a closure in m_stalled until releaseStalled() runs it.
 */
#include "support/LoopbackHttpServer.h"

#include "support/OwnThread.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <optional>
#include <utility>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 403:
        return "Forbidden";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        // Other codes still go out with their own number, under this neutral phrase.
        return "Status";
    }
}

// Parses a complete request head and body from the buffer; nullopt while more bytes are needed.
std::optional<HttpRequestRecord> takeRequest(QByteArray& buffer)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    // Each line keeps its carriage return here; the trimmed() calls below take it off.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    HttpRequestRecord request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = QString::fromUtf8(requestLine.value(1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    // A missing or unreadable length counts as 0, a request without a body.
    const qsizetype bodyLength = request.headers.value("content-length", "0").toLongLong();
    // With the head ending at 40 and a length of 10, 54 bytes are needed. Until then the buffer
    // stays untouched and is parsed afresh on the next read.
    if (buffer.size() < headEnd + 4 + bodyLength)
        return std::nullopt;
    request.body = buffer.mid(headEnd + 4, bodyLength);
    buffer.remove(0, headEnd + 4 + bodyLength);
    return request;
}

} // namespace

CannedResponse CannedResponse::redirect(int status, const QString& location)
{
    CannedResponse response;
    response.status = status;
    response.headers.append({"Location", location.toUtf8()});
    return response;
}

LoopbackHttpServer::LoopbackHttpServer(Thread thread)
{
    if (thread == Thread::caller)
        listen();
    else
        m_thread = OwnThread::start(*this, [this] { listen(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // On the caller's thread there is no thread to end.
    if (m_thread)
        OwnThread::end(*this, *m_thread);
}

void LoopbackHttpServer::listen()
{
    m_server = new QTcpServer(this);
    m_server->listen(QHostAddress::LocalHost, 0);
    m_port = m_server->serverPort();
    // Connections are announced from the event loop, so connecting after listen() misses none.
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

QUrl LoopbackHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

quint16 LoopbackHttpServer::port() const
{
    return m_port;
}

void LoopbackHttpServer::answer(const QString& path, const CannedResponse& response)
{
    answer(path, [response](const HttpRequestRecord&) { return response; });
}

void LoopbackHttpServer::answer(const QString& path, Handler handler)
{
    QMutexLocker lock(&m_mutex);
    m_handlers.insert(path, std::move(handler));
}

QList<HttpRequestRecord> LoopbackHttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

qint64 LoopbackHttpServer::bodyBytesSent() const
{
    QMutexLocker lock(&m_mutex);
    return m_bodyBytesSent;
}

void LoopbackHttpServer::releaseStalled()
{
    // The sockets belong to the server's thread, so the call moves there and waits. A blocking
    // call to one's own thread would deadlock, hence the check.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this] { releaseStalled(); }, Qt::BlockingQueuedConnection);
        return;
    }
    QList<std::function<void()>> stalled;
    {
        QMutexLocker lock(&m_mutex);
        // Taken out under the lock but run without it, because sendBody() locks the same mutex,
        // which is not recursive.
        stalled = std::exchange(m_stalled, {});
    }
    for (const auto& resume : stalled)
        resume();
}

void LoopbackHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The entries are keyed by address, which a later socket may reuse.
            m_buffers.remove(socket);
            m_answering.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    if (auto request = takeRequest(buffer)) {
        // One request per connection: every answer closes it.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        request->arrival = std::chrono::steady_clock::now();
        m_answering.insert(socket);
        request->inFlight = int(m_answering.size());
        {
            QMutexLocker lock(&m_mutex);
            m_requests.append(*request);
        }
        // Emitted after the request is stored and the lock released, so a slot may call requests()
        // and find it there.
        emit requestReceived(*request);
        respond(socket, *request);
    }
}

void LoopbackHttpServer::respond(QTcpSocket* socket, const HttpRequestRecord& request)
{
    const QString path = request.target.section(u'?', 0, 0);
    Handler handler;
    {
        QMutexLocker lock(&m_mutex);
        // The handler is copied out and called without the lock, so it may itself call answer() or
        // requests().
        handler = m_handlers.value(request.target, m_handlers.value(path));
    }
    const CannedResponse response =
        handler ? handler(request) : CannedResponse{404, "Not Found", {}, true, 0, 0, -1};
    // The socket stays in m_answering, so later requests count this one as in flight until the
    // client leaves.
    if (response.unanswered)
        return;
    if (response.delayMs <= 0) {
        sendHead(socket, response);
        return;
    }
    QPointer<QTcpSocket> guard(socket);
    // With the socket as context, the call is dropped if the socket is deleted during the delay.
    QTimer::singleShot(response.delayMs, socket, [this, guard, response] {
        if (guard)
            sendHead(guard, response);
    });
}

void LoopbackHttpServer::sendHead(QTcpSocket* socket, const CannedResponse& response)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return; // the client went away
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (response.sendContentLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    sendBody(socket, response, 0);
}

// Sends one piece starting at offset, the number of body bytes already sent, then finishes, parks
// or schedules the rest.
void LoopbackHttpServer::sendBody(QTcpSocket* socket, const CannedResponse& response, qsizetype offset)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return; // the client went away
    qsizetype end = response.body.size();
    if (response.chunkSize > 0)
        end = qMin(end, offset + response.chunkSize);
    // A body of 10 with chunkSize 4 and stallAfter 6 goes out as 4 and 2 bytes, stalls, then sends
    // the last 4.
    if (response.stallAfter >= 0 && offset <= response.stallAfter)
        end = qMin(end, response.stallAfter);
    // Nothing is written when stallAfter is 0: the client gets the head alone.
    if (end > offset) {
        socket->write(response.body.mid(offset, end - offset));
        QMutexLocker lock(&m_mutex);
        m_bodyBytesSent += end - offset;
    }
    // Checked before the stall, so an empty body, or a stallAfter at or past the end, finishes
    // without waiting.
    if (end >= response.body.size()) {
        finishAnswer(socket);
        return;
    }
    QPointer<QTcpSocket> guard(socket);
    const auto next = [this, guard, response, end] {
        if (guard)
            sendBody(guard, response, end);
    };
    if (response.stallAfter >= 0 && end == response.stallAfter) {
        // Without this reset the resumed call would stop at the same byte again.
        CannedResponse rest = response;
        rest.stallAfter = -1;
        QMutexLocker lock(&m_mutex);
        // No socket owns this closure, so it can outlive a client that left; the guard then makes
        // it do nothing.
        m_stalled.append([this, guard, rest, end] {
            if (guard)
                sendBody(guard, rest, end);
        });
        return;
    }
    // An interval of 0 still returns to the event loop between pieces.
    QTimer::singleShot(response.chunkIntervalMs, socket, next);
}

void LoopbackHttpServer::finishAnswer(QTcpSocket* socket)
{
    // Counted as answered once the last byte is handed over, before the client can have it.
    m_answering.remove(socket);
    // Waiting bytes are sent before the close, which also marks the body's end when no
    // Content-Length was given.
    socket->disconnectFromHost();
}
