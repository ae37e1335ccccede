/*
 * Runs one HTTP transfer into a uniquely named file and turns its errors into DownloadError with
 * texts for the user. download() and both forms of fetch() end in run(), which checks the address,
 * makes the folder, fills in the transfer's options and awaits the answer. The forms differ in how
 * they are stopped: with a slot, a token is made here and stored beside the started transfer,
 * while the other form takes the caller's token.
 */
#include "installing/Downloader.h"

#include "installing/ProgressThrottle.h"
#include "platform/AppPaths.h"
#include "platform/HttpPolicy.h"
#include "platform/LocalFileSystem.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QUuid>

#include <memory>

namespace Downloader {
namespace {

using Kind = DownloadError::Kind;
using TransferKind = HttpTransferError::Kind;

DownloadError statusError(int status, const QUrl& url)
{
    return DownloadError(Kind::httpStatus,
                         QStringLiteral("Server returned HTTP %1 for %2.").arg(status).arg(url.toString()),
                         status);
}

// Translates a transfer error into the kinds that callers see. The kinds handled in the switch get
// their text there; the remaining network kinds fall out of it and are decided by the status, if
// an answer had already brought one.
DownloadError downloadError(const HttpTransferError& error, const QUrl& url, const Options& options)
{
    const int status = error.status();
    switch (error.kind()) {
    // Names both ends of the hop, since the address that was turned down is the target and not the
    // one asked for.
    case TransferKind::refused:
        return DownloadError(Kind::refused, QStringLiteral("Refusing the redirect of %1 to %2.")
                                                .arg(url.toString(), error.target().toString()));
    case TransferKind::cancelled:
        return DownloadError(Kind::cancelled, error.description());
    case TransferKind::timedOut:
        return DownloadError(Kind::transport,
                             QStringLiteral("The download from %1 timed out.").arg(url.toString()));
    case TransferKind::tooSlow:
        return DownloadError(Kind::tooSlow,
                             QStringLiteral("The download from %1 is too slow.").arg(url.toString()));
    case TransferKind::tooManyRedirects:
        return DownloadError(
            Kind::transport,
            QStringLiteral("The download from %1 failed: %2").arg(url.toString(), error.description()));
    case TransferKind::tooLarge:
        // "64 MB" reads where 67108864 bytes does not.
        return DownloadError(
            Kind::tooLarge,
            QStringLiteral("The download from %1 is larger than the limit of %2.")
                .arg(url.toString(), QLocale::c().formattedDataSize(options.maxBytes, 0,
                                                                    QLocale::DataSizeTraditionalFormat)));
    case TransferKind::httpStatus:
        return statusError(status, url);
    case TransferKind::fileSystem:
        return DownloadError(Kind::fileSystem, error.description());
    // These kinds share one treatment below: a status outside 2xx wins, otherwise the error's own
    // description is used. A connection lost in the middle of a 404 page is thus reported as HTTP
    // 404, and one lost in the middle of a 200 answer as a transport failure.
    case TransferKind::invalidAnswer:
    case TransferKind::hostNotFound:
    case TransferKind::connectionRefused:
    case TransferKind::connectionLost:
    case TransferKind::tls:
    case TransferKind::network:
        break;
    }
    // An error page cut short still fails by its status.
    if (status != 0 && (status < 200 || status > 299))
        return statusError(status, url);
    return DownloadError(Kind::transport, error.description());
}

QCoro::Task<Result> run(QUrl url, CancelToken cancel, std::function<void(QObject*)> started,
                        std::function<void(double)> onProgress, Options options)
{
    // Checks the first address before a folder is made or a connection opened. It throws inside a
    // coroutine, so the caller sees the error when it awaits the task.
    if (!HttpPolicy::isAllowedUrl(url))
        throw DownloadError(
            Kind::refused,
            QStringLiteral("Refusing to download %1: only HTTPS addresses are allowed.").arg(url.toString()));
    const QString folder = options.folder.isEmpty() ? AppPaths::workFolderParent() : options.folder;
    if (const FileResult<> made = LocalFileSystem::shared().createFolder(folder); !made.ok())
        throw DownloadError(Kind::fileSystem, QStringLiteral("Cannot create ") + folder +
                                                  QStringLiteral(": ") + made.error().description());

    HttpTransfer::Options transfer;
    transfer.maxBytes = options.maxBytes;
    transfer.floor = options.floor;
    transfer.redirects = HttpTransfer::Redirects::policy;
    transfer.allowAddress = options.allowAddress;
    // A fresh UUID in the name keeps downloads that run at the same time in one folder apart.
    transfer.file = folder + QStringLiteral("/Zorvane-Download-") +
                    QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    transfer.cancel = std::move(cancel);
    transfer.onStarted = std::move(started);
    // Progress comes from the bytes stored against the announced length; without a length there is
    // no fraction to report.
    auto throttle = std::make_shared<ProgressThrottle>(progressIntervalMs);
    // Throttle and clock are held by shared_ptr because std::function copies its callable: each
    // copy must go on with the same state.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    transfer.onProgress = [onProgress, throttle, clock](qint64 received, qint64 total) {
        if (!onProgress || total <= 0)
            return;
        // A server may send more than it announced; 150 bytes of an announced 100 would give 1.5,
        // which is capped at 1.
        const double fraction = qMin(1.0, double(received) / double(total));
        if (throttle->shouldReport(clock->elapsed(), fraction))
            onProgress(fraction);
    };

    // Deleted later, never from inside one of its transfers' callbacks.
    const std::unique_ptr<HttpTransferSession, void (*)(HttpTransferSession*)> session(
        new HttpTransferSession, [](HttpTransferSession* s) { s->deleteLater(); });
    HttpTransferRequest request = HttpPolicy::request(url, options.idleTimeout);
    // The bytes on the wire are the file: no transparent decompression, and the length is its size.
    request.setHeader("Accept-Encoding", "identity");

    // The handler only keeps the translated error, and the throw comes after it, when the
    // transfer's own exception is no longer being handled.
    std::optional<DownloadError> failure;
    try {
        auto exchange = HttpTransfer::get(*session, request, transfer);
        const HttpTransfer::Response response = co_await std::move(exchange);
        co_return Result{transfer.file, response.contentType};
    } catch (const HttpTransferError& error) {
        failure = downloadError(error, url, options);
    }
    // Reached only through the handler above, because the try block otherwise returns; the
    // optional is therefore set.
    throw *failure;
}

} // namespace

QCoro::Task<QString> download(QUrl url, DownloadSlot& slot, std::function<void(double)> onProgress,
                              Options options)
{
    // The slot is passed on by reference, and this coroutine waits for the fetch, so the caller's
    // slot has to live until the whole download ends.
    QCoro::Task<Result> fetching = fetch(url, slot, std::move(onProgress), options);
    Result result = co_await std::move(fetching);
    co_return result.path;
}

QCoro::Task<Result> fetch(QUrl url, DownloadSlot& slot, std::function<void(double)> onProgress,
                          Options options)
{
    // Copies of a token share one flag, so the copy stored in the slot and the one given to the
    // transfer stand for the same cancel request.
    const CancelToken cancel;
    // This is no coroutine itself: it hands back the task of run(), which owns the moved
    // arguments. Only the reference to the slot reaches outside that task.
    return run(
        std::move(url), cancel, [&slot, cancel](QObject* transfer) { slot.store(transfer, cancel); },
        std::move(onProgress), std::move(options));
}

QCoro::Task<Result> fetch(QUrl url, CancelToken cancel, std::function<void(double)> onProgress,
                          Options options)
{
    return run(std::move(url), std::move(cancel), {}, std::move(onProgress), std::move(options));
}

} // namespace Downloader
