// The longest the GUI thread goes without running its event loop during one web transfer from a
// loopback server: a gzip and a brotli bomb (256 MB of zeros) taken into memory up to the 8 MB
// cap, and a 500 MB archive downloaded to a file on disk (in the working folder) until it is in
// place. A 1 ms timer on the GUI thread records the largest gap between its ticks, and the most
// processor time the thread spent between two ticks (the gap without other processes' time, for a
// busy machine). Target: no gap above 16 ms. Figures are the worst of the rounds.

#include "platform/HttpTransfer.h"
#include "platform/HttpTransferError.h"

#include <benchmark/benchmark.h>
#include <brotli/encode.h>
#include <zlib.h>

#include "platform/HttpTransferRequest.h"
#include "platform/HttpTransferSession.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {

constexpr double kTargetMilliseconds = 16.0;
constexpr qint64 kMB = 1024 * 1024;
constexpr qint64 kBombBytes = 256 * kMB;
constexpr qint64 kCap = 8 * kMB;
constexpr qint64 kArchiveBytes = 500 * kMB;

qint64 threadNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The largest gap between the ticks of a 1 ms timer while it lives, and the most processor time
// the thread spent between two ticks.
class StallProbe {
  public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_lastBusy = threadNanoseconds();
        m_timer.start();
    }
    double longestMilliseconds()
    {
        tick();
        return double(m_longest) / 1e6;
    }
    double longestBusyMilliseconds() const { return double(m_longestBusy) / 1e6; }

  private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 busy = threadNanoseconds();
        m_longest = std::max(m_longest, now - m_last);
        m_longestBusy = std::max(m_longestBusy, busy - m_lastBusy);
        m_last = now;
        m_lastBusy = busy;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_lastBusy = 0;
    qint64 m_longestBusy = 0;
};

// `total` zero bytes, gzip-compressed.
QByteArray gzipZeros(qint64 total)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(kMB, '\0');
    QByteArray out;
    QByteArray buffer(kMB, '\0');
    for (qint64 left = total; left >= 0; left -= kMB) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = uInt(std::min(left, kMB));
        const int flush = left <= kMB ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.constData(), buffer.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&stream);
    return out;
}

// `total` zero bytes, brotli-compressed.
QByteArray brotliZeros(qint64 total)
{
    BrotliEncoderState* encoder = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    BrotliEncoderSetParameter(encoder, BROTLI_PARAM_QUALITY, 5);
    const QByteArray zeros(kMB, '\0');
    QByteArray out;
    for (qint64 left = total; left > 0 || !BrotliEncoderIsFinished(encoder);) {
        const std::size_t chunk = std::size_t(std::min(left, kMB));
        std::size_t available = chunk;
        auto next = reinterpret_cast<const uint8_t*>(zeros.constData());
        const BrotliEncoderOperation operation =
            left > kMB ? BROTLI_OPERATION_PROCESS : BROTLI_OPERATION_FINISH;
        do {
            std::size_t room = 0;
            BrotliEncoderCompressStream(encoder, operation, &available, &next, &room, nullptr, nullptr);
            std::size_t size = 0;
            const uint8_t* made = BrotliEncoderTakeOutput(encoder, &size);
            out.append(reinterpret_cast<const char*>(made), qsizetype(size));
        } while (available > 0 || BrotliEncoderHasMoreOutput(encoder));
        left -= qint64(chunk);
    }
    BrotliEncoderDestroyInstance(encoder);
    return out;
}

bool sendAll(int socket, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, std::size_t(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

// An HTTP/1.1 server on 127.0.0.1 on a thread of its own, as fast as the loopback goes: /gzip and
// /br answer a bomb, /archive 500 MB; every answer closes its connection.
class BombServer {
  public:
    BombServer() : m_gzip(gzipZeros(kBombBytes)), m_brotli(brotliZeros(kBombBytes))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 8);
        socklen_t size = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~BombServer()
    {
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }

    QUrl url(const char* path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path)));
    }

  private:
    void serve()
    {
        while (!m_stopping) {
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            answer(connection);
            ::close(connection);
        }
    }

    void answer(int connection)
    {
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n")) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            request.append(buffer, got);
        }
        const QByteArray path = request.split(' ').value(1);
        const QByteArray* body = path == "/gzip" ? &m_gzip : path == "/br" ? &m_brotli : nullptr;
        const qint64 length = body ? body->size() : kArchiveBytes;
        QByteArray head =
            "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + QByteArray::number(length);
        if (body)
            head += path == "/gzip" ? "\r\nContent-Encoding: gzip" : "\r\nContent-Encoding: br";
        head += "\r\n\r\n";
        if (!sendAll(connection, head.constData(), head.size()))
            return;
        if (body) {
            sendAll(connection, body->constData(), body->size());
            return;
        }
        const QByteArray block(kMB, 'z');
        for (qint64 left = kArchiveBytes; left > 0; left -= kMB) {
            if (!sendAll(connection, block.constData(), std::min(left, kMB)))
                return;
        }
    }

    const QByteArray m_gzip;
    const QByteArray m_brotli;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
};

BombServer& server()
{
    static BombServer shared;
    return shared;
}

void BM_StallDuringTransfer(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const char* const path = kind == 0 ? "/gzip" : kind == 1 ? "/br" : "/archive";
    double longest = 0;
    double longestBusy = 0;
    QString failure;
    for (auto _ : state) {
        // On disk, not in a memory file system: writing and syncing it is the point.
        QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/transfer-stall-XXXXXX"));
        HttpTransferSession session;
        HttpTransfer::Options options;
        options.maxBytes = kind == 2 ? kArchiveBytes : kCap;
        if (kind == 2)
            options.file = dir.filePath(QStringLiteral("archive"));
        HttpTransferRequest request(server().url(path));
        if (kind == 2)
            request.setHeader("Accept-Encoding", "identity");
        request.idleTimeout = std::chrono::milliseconds(60000);
        QElapsedTimer clock;
        clock.start();
        bool done = false;
        failure.clear();
        StallProbe probe;
        auto transfer = [&]() -> QCoro::Task<> {
            try {
                auto exchange = HttpTransfer::get(session, request, options);
                co_await std::move(exchange);
            } catch (const HttpTransferError& error) {
                failure = error.description();
            }
            done = true;
        };
        auto running = transfer();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        longest = std::max(longest, probe.longestMilliseconds());
        longestBusy = std::max(longestBusy, probe.longestBusyMilliseconds());
    }
    // The bombs end at the cap; the archive arrives whole.
    const bool expected =
        kind == 2 ? failure.isEmpty() : failure.startsWith(QStringLiteral("The answer is larger"));
    if (!expected)
        state.SkipWithError(qPrintable(QStringLiteral("unexpected outcome: ") + failure));
    state.counters["longest_stall_ms"] = longest;
    state.counters["longest_busy_ms"] = longestBusy;
    state.counters["target_ms"] = kTargetMilliseconds;
    state.counters["within_target"] = longest <= kTargetMilliseconds ? 1 : 0;
}

} // namespace

BENCHMARK(BM_StallDuringTransfer)
    ->ArgName("gzipbomb_brbomb_archivetofile")
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
