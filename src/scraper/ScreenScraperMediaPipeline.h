#pragma once

#include "media/MediaFormat.h"
#include "platform/FolderIndex.h"
#include "scraper/SSMediaType.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class FileSystem;
class ScreenScraperAPI;

// Turns one media address from ScreenScraper into one file under its canonical name in the ROM
// tree: download to a temporary file, judge it by its content, warn the video player before a
// video is replaced, install it transactionally, delete the temporary file and tell the caches.
namespace ScreenScraperMediaPipeline {

// A downloaded file: where the client left it (the caller deletes it) and the Content-Type it
// was served with, which nothing here trusts.
struct DownloadedMedia {
    QString path;
    std::optional<QString> contentType;
};
// Downloads the address to a temporary file of at most `maxBytes`; throws the client's errors.
using Download = std::function<QCoro::Task<DownloadedMedia>(QUrl url, qint64 maxBytes)>;

// The largest download taken for the type: images 20 MB, manuals 100 MB, videos 300 MB.
qint64 downloadCap(SSMediaType type);

// Null when the address may be downloaded: https (plain http only to this computer) on the host
// of the service's base address, on that host without its first label or below it; a loopback
// base allows only itself. Otherwise the reason, for the error.
std::optional<QString> mediaUrlRefusal(const QUrl& url, const QUrl& base);

// ROM root / media folder / first system sub-folder / ROM base name + suffix + "." + the format's
// extension, with existing folders spelled as on disk. Throws ScreenScraperError when no ROM root
// is set, and MediaInstallError (stagingFailed) when the ROM's names would lead out of the media
// folder or the folder, its links followed, lies outside the ROM root.
QString destinationPath(const QString& romPath, SSMediaType type, MediaFormat format,
                        const FolderIndex::Lister& lister = FolderIndex::listFolder);

// The files of the same media under other extensions or other system sub-folder names, as on
// disk (the destination itself among them when it exists), in folders that stay inside the ROM
// root once links are followed; empty without a ROM root.
QStringList staleVariantPaths(const QString& romPath, SSMediaType type, const QString& destination,
                              const FileSystem& fileSystem);

// The whole run; returns the installed file's path. Throws ScreenScraperError (refused address,
// no ROM root), the download's errors, and MediaInstallError (invalid content, unsafe destination,
// install failures). Validation and install run on the thread pool and always run to their end;
// the temporary file is gone once the run is over. Stale variants are removed only when
// `replaceExisting`. Call on the GUI thread.
QCoro::Task<QString> downloadAndInstall(std::shared_ptr<ScreenScraperAPI> api, QUrl url, QUuid gameID,
                                        QString romPath, SSMediaType type, bool replaceExisting,
                                        FileSystem& fileSystem);
// The same with the download made by `download` in place of the client's.
QCoro::Task<QString> downloadAndInstall(Download download, QUrl url, QUuid gameID, QString romPath,
                                        SSMediaType type, bool replaceExisting, FileSystem& fileSystem);

} // namespace ScreenScraperMediaPipeline
