#pragma once

#include "installing/DownloadError.h"
#include "platform/CancelToken.h"
#include "platform/DownloadSlot.h"
#include "platform/HttpTransfer.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// Fetches one file over HTTPS into a fresh file on disk, reporting progress; shared by the installers.
namespace Downloader {

// Progress reports are at most this far apart (besides the first and the completed one).
inline constexpr qint64 progressIntervalMs = 100;
// The least speed a real server always keeps up over any 30 s of its body: 32 KB/s.
inline constexpr HttpTransfer::ThroughputFloor speedFloor{30 * 32 * 1024, std::chrono::seconds(30)};

struct Options {
    qint64 maxBytes = qint64(2) * 1024 * 1024 * 1024;
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
    // A slower transfer fails as timed out; none when unset.
    std::optional<HttpTransfer::ThroughputFloor> floor;
    // Besides the HTTP rules, every address of the transfer, redirects included, must pass this.
    std::function<bool(const QUrl&)> allowAddress;
    // Where the result file goes; empty means AppPaths::workFolderParent().
    QString folder;
};

// Downloads `url` into "Zorvane-Download-<UUID>" in the work folder and returns that file's path;
// the caller owns the file and removes it. The body goes straight to disk, and nothing is left behind
// on failure. `onProgress` gets the fraction received (0 to 1) on the GUI thread, only when the server
// sends a length. The transfer is stored in `slot` (which must outlive the call) so that
// slot.cancel() can stop it. Runs on the GUI thread. Throws DownloadError: an HTTP status outside
// 200-299 reads "Server returned HTTP <code> for <url>."; a cancel gives Kind::cancelled.
QCoro::Task<QString> download(QUrl url, DownloadSlot& slot, std::function<void(double)> onProgress,
                              Options options = {});

// A downloaded file and the answer's "Content-Type" (nullopt when the answer had none).
struct Result {
    QString path;
    std::optional<QString> contentType;
};

// The same as download(), also giving the answer's content type.
QCoro::Task<Result> fetch(QUrl url, DownloadSlot& slot, std::function<void(double)> onProgress,
                          Options options = {});
// The same, stopped by `cancel` instead of a slot.
QCoro::Task<Result> fetch(QUrl url, CancelToken cancel, std::function<void(double)> onProgress,
                          Options options = {});

} // namespace Downloader
