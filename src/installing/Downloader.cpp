#include "installing/Downloader.h"

#include "installing/ProgressThrottle.h"
#include "platform/AppPaths.h"
#include "platform/HttpPolicy.h"
#include "platform/LocalFileSystem.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QScopeGuard>
#include <QUuid>

#include <memory>
#include <optional>

namespace Downloader {
namespace {

using Kind = DownloadError::Kind;

// How much of an error page is read before the transfer is stopped.
constexpr qint64 maxDroppedBytes = 64 * 1024;

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

DownloadError statusError(int status, const QUrl& url)
{
    return DownloadError(Kind::httpStatus,
                         QStringLiteral("Server returned HTTP %1 for %2.").arg(status).arg(url.toString()),
                         status);
}

// One transfer's state, shared with the reply's signal handlers.
struct Transfer {
    QUrl url;
    QString resultPath;
    Options options;
    std::function<void(double)> onProgress;
    std::unique_ptr<QSaveFile> file; // opened once a 2xx answer brings its first bytes
    qint64 received = 0;
    qint64 dropped = 0;
    std::optional<DownloadError> failure; // only the first failure counts
    ProgressThrottle throttle{progressIntervalMs};
    QElapsedTimer clock;

    void fail(QNetworkReply* reply, DownloadError error)
    {
        if (!failure)
            failure = std::move(error);
        if (reply->isRunning())
            reply->abort();
    }

    // Checks the answer and opens the result file; false once the transfer has failed.
    bool accept(QNetworkReply* reply)
    {
        if (failure)
            return false;
        if (file)
            return true;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && !isSuccess(status.toInt())) {
            // Let a short error page finish by itself (aborting one that Qt already failed upsets it);
            // store() drops its body and stops a long one.
            if (!failure)
                failure = statusError(status.toInt(), url);
            return false;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > options.maxBytes) {
            fail(reply, tooLarge());
            return false;
        }
        file = std::make_unique<QSaveFile>(resultPath);
        if (!file->open(QIODevice::WriteOnly)) {
            fail(reply, DownloadError(Kind::fileSystem, QStringLiteral("Cannot write ") + resultPath +
                                                            QStringLiteral(": ") + file->errorString()));
            return false;
        }
        return true;
    }

    void store(QNetworkReply* reply)
    {
        if (!accept(reply)) {
            // A failed answer's body is never kept.
            if (reply->isOpen())
                dropped += reply->readAll().size();
            if (dropped > maxDroppedBytes && reply->isRunning())
                reply->abort();
            return;
        }
        const QByteArray data = reply->readAll();
        received += data.size();
        if (received > options.maxBytes) {
            fail(reply, tooLarge());
            return;
        }
        if (file->write(data) != data.size()) {
            fail(reply, DownloadError(Kind::fileSystem, QStringLiteral("Cannot write ") + resultPath +
                                                            QStringLiteral(": ") + file->errorString()));
            return;
        }
        reportProgress(reply);
    }

    // Progress comes from the bytes stored against the announced length; without a length there is
    // no fraction to report.
    void reportProgress(QNetworkReply* reply)
    {
        const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (!onProgress || total <= 0)
            return;
        const double fraction = qMin(1.0, double(received) / double(total));
        if (throttle.shouldReport(clock.elapsed(), fraction))
            onProgress(fraction);
    }

    DownloadError tooLarge() const
    {
        return DownloadError(Kind::tooLarge,
                             QStringLiteral("The download from %1 is larger than the limit of %2 bytes.")
                                 .arg(url.toString())
                                 .arg(options.maxBytes));
    }

    // The outcome once the reply has finished.
    Result finish(QNetworkReply* reply)
    {
        if (!failure && reply->isOpen() && reply->bytesAvailable() > 0)
            store(reply);
        if (failure)
            throw *failure;
        if (reply->error() == QNetworkReply::OperationCanceledError) {
            if (DownloadSlot::wasCancelled(reply))
                throw DownloadError(Kind::cancelled, reply->errorString());
            // Qt ends a transfer that stays idle past its time-out this way.
            throw DownloadError(Kind::transport,
                                QStringLiteral("The download from %1 timed out.").arg(url.toString()));
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && !isSuccess(status.toInt()))
            throw statusError(status.toInt(), url);
        if (reply->error() != QNetworkReply::NoError)
            throw DownloadError(Kind::transport, reply->errorString());
        if (!accept(reply)) // an empty body opens the file here
            throw *failure;
        if (!file->commit())
            throw DownloadError(Kind::fileSystem, QStringLiteral("Cannot write ") + resultPath +
                                                      QStringLiteral(": ") + file->errorString());
        std::optional<QString> contentType;
        if (reply->hasRawHeader("Content-Type"))
            contentType = QString::fromLatin1(reply->rawHeader("Content-Type"));
        return Result{resultPath, contentType};
    }
};

} // namespace

QCoro::Task<QString> download(QUrl url, DownloadSlot& slot, std::function<void(double)> onProgress,
                              Options options)
{
    QCoro::Task<Result> fetching = fetch(url, slot, std::move(onProgress), options);
    Result result = co_await std::move(fetching);
    co_return result.path;
}

QCoro::Task<Result> fetch(QUrl url, DownloadSlot& slot, std::function<void(double)> onProgress,
                          Options options)
{
    if (!HttpPolicy::isAllowedUrl(url))
        throw DownloadError(
            Kind::refused,
            QStringLiteral("Refusing to download %1: only HTTPS addresses are allowed.").arg(url.toString()));
    const QString folder = options.folder.isEmpty() ? AppPaths::workFolderParent() : options.folder;
    if (const FileResult<> made = LocalFileSystem::shared().createFolder(folder); !made.ok())
        throw DownloadError(Kind::fileSystem, QStringLiteral("Cannot create ") + folder +
                                                  QStringLiteral(": ") + made.error().description());

    auto transfer = std::make_shared<Transfer>();
    transfer->url = url;
    transfer->resultPath = folder + QStringLiteral("/Zorvane-Download-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    transfer->options = options;
    transfer->onProgress = std::move(onProgress);
    transfer->clock.start();

    // Deleted later, never from inside the reply's own signal that resumes this coroutine.
    auto* manager = new QNetworkAccessManager;
    const std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager*)> managerGuard(
        manager, [](QNetworkAccessManager* m) { m->deleteLater(); });
    QNetworkRequest request = HttpPolicy::request(url, options.idleTimeout);
    // The bytes on the wire are the file: no transparent decompression, and the length is its size.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = manager->get(request);
    slot.store(reply);

    HttpPolicy::followSafeRedirects(reply, [transfer, reply](const QUrl& target) {
        transfer->fail(reply,
                       DownloadError(Kind::refused, QStringLiteral("Refusing the redirect of %1 to %2.")
                                                        .arg(transfer->url.toString(), target.toString())));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [transfer, reply] { transfer->store(reply); });

    co_await reply;
    // Continue from the event loop rather than from inside the reply's signal (or a cancel call).
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    // Whatever happens, drop the connections and any unfinished file before returning.
    const auto cleanup = qScopeGuard([transfer, reply] {
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        transfer->file.reset();
    });
    co_return transfer->finish(reply);
}

} // namespace Downloader
