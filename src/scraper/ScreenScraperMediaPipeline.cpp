/*
 * Takes one media address to an installed file in the ROM tree. The address is checked against the
 * service's own host before anything is fetched; the download goes to a temporary file, a worker
 * validates it and works out the destination, and a second worker installs it. Between the two
 * workers, observers are told if a video is about to be replaced, and after success the installed
 * path is announced. The temporary file is shared between the coroutine and its workers. Failures
 * leave as ScreenScraperError or MediaInstallError exceptions.
 */
#include "scraper/ScreenScraperMediaPipeline.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/FileName.h"
#include "media/MediaInstallNotifier.h"
#include "media/MediaInstaller.h"
#include "media/MediaValidator.h"
#include "platform/FileSystem.h"
#include "platform/HttpPolicy.h"
#include "platform/OffThread.h"
#include "scraper/ScreenScraperAPI.h"
#include "scraper/ScreenScraperError.h"
#include "scraper/ScreenScraperMediaLayout.h"
#include "scraper/ScreenScraperQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QThread>

#include <memory>

namespace ScreenScraperMediaPipeline {

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// A name that stays inside the folder it is appended to.
bool isPlainName(const QString& name)
{
    // An empty name or "." would mean the folder itself, ".." its parent, and a slash would add
    // levels. ROM and system names come from paths on disk, so they are checked before they become
    // part of a destination.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

MediaInstallError unsafeDestination(const QString& what)
{
    return MediaInstallError::failed(MediaInstallError::Case::stagingFailed,
                                     QStringLiteral("Unsafe media destination: ") + what);
}

// `name` in `folder` as on disk when a folder of that name exists ignoring case, else as given.
QString folderOnDisk(const QString& folder, const QString& name, const FolderIndex::Lister& lister)
{
    // On a disk that tells letter case apart, an existing "covers" is used instead of creating
    // "Covers" beside it.
    return FileSystem::childPath(
        folder, FolderIndex::open(folder, lister).find(name, FolderIndex::Kind::directory).value_or(name));
}

// The path with links followed as far as it exists, the missing rest appended as written; nullopt
// when a missing part is a link that leads nowhere.
std::optional<QString> resolvedPath(const QString& path)
{
    // With "/roms" linked to "/data/roms" and no "Covers" in it, "/roms/Covers/snes" sheds "snes",
    // then "Covers", until "/roms" resolves; the result is "/data/roms/Covers/snes". This lets a
    // destination be checked before its folders are created.
    QString existing = QDir::cleanPath(path);
    QStringList missing;
    for (;;) {
        const QFileInfo item(existing);
        const QString real = item.canonicalFilePath();
        if (!real.isEmpty()) {
            missing.prepend(real);
            // Cleaning also removes the double slash that joining produces when the resolved part
            // is the root "/".
            return QDir::cleanPath(missing.join(QLatin1Char('/')));
        }
        // A link that exists but has no canonical path is broken, and where a write through it
        // would land is unknown. The tests for the root and for an empty path end the loop when
        // nothing is left to strip.
        if (item.isSymLink() || item.isRoot() || existing.isEmpty())
            return std::nullopt;
        missing.prepend(item.fileName());
        existing = item.path();
    }
}

// Whether `folder` is the ROM root or inside it once links are followed: a linked media folder
// may point elsewhere in the root, never out of it.
bool resolvesInsideRoot(const QString& folder, const QString& root)
{
    const auto realFolder = resolvedPath(folder);
    const auto realRoot = resolvedPath(root);
    if (!realFolder || !realRoot)
        return false;
    // The closing slash keeps a sibling out: "/roms2/x" starts with "/roms" but not with "/roms/".
    // A root of "/" already ends with one.
    const QString prefix = realRoot->endsWith(QLatin1Char('/')) ? *realRoot : *realRoot + QLatin1Char('/');
    return *realFolder == *realRoot || realFolder->startsWith(prefix);
}

// The downloaded file, deleted when the last holder lets go: the run, or work on the thread pool
// that is still using it after the run was given up.
class TemporaryFile {
  public:
    TemporaryFile(FileSystem& fileSystem, QString path) : m_fileSystem(fileSystem), m_path(std::move(path)) {}
    // A copy would delete the same path a second time, possibly while the other holder still reads
    // it; sharing goes through a shared_ptr instead.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() { m_fileSystem.removeFile(m_path); }

    const QString& path() const { return m_path; }

  private:
    // Held by reference, so the file system must outlive every holder, including a worker that
    // continues after the coroutine is gone.
    FileSystem& m_fileSystem;
    QString m_path;
};

// Posts the event on the GUI thread and returns once its observers have run.
void announceVideoReplacement(const QUuid& gameID)
{
    const QVariantMap payload{{AppEventKey::gameID, QVariant::fromValue(gameID)}};
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the own thread would deadlock, so on the GUI thread the event is
    // posted directly. Without an application there is no event loop to queue to.
    if (!app || QThread::currentThread() == app->thread()) {
        AppEventBus::post(AppEvent::screenScraperWillReplaceVideo, payload);
        return;
    }
    // Blocking is what makes the order hold: the caller goes on to replace the file only after
    // this returns.
    QMetaObject::invokeMethod(
        app, [payload] { AppEventBus::post(AppEvent::screenScraperWillReplaceVideo, payload); },
        Qt::BlockingQueuedConnection);
}

} // namespace

qint64 downloadCap(SSMediaType type)
{
    switch (type) {
    case SSMediaType::video:
        return ScreenScraperAPI::maxVideoBytes;
    case SSMediaType::manual:
        return ScreenScraperAPI::maxManualBytes;
    // Every type other than video and manual is held to the image limit.
    default:
        return ScreenScraperAPI::maxImageBytes;
    }
}

// Returns the reason for refusing the address, or nullopt when it may be fetched. An empty base
// refuses everything, since no host can then be matched.
std::optional<QString> mediaUrlRefusal(const QUrl& url, const QUrl& base)
{
    const QString scheme = url.scheme().toLower();
    const QString host = url.host();
    const bool secure = scheme == QLatin1String("https");
    // Plain http is accepted for this machine only; the host check below still has to pass.
    if (!secure && !(scheme == QLatin1String("http") && isLoopbackHost(host)))
        return QStringLiteral("Unsupported media URL scheme: ") +
               (url.scheme().isEmpty() ? QStringLiteral("none") : url.scheme());

    const QString baseHost = base.host();
    bool allowed = false;
    // A local base admits only the same host with the same port as written, so one local server
    // cannot refer to another.
    if (isLoopbackHost(baseHost)) {
        allowed = host == baseHost && url.port() == base.port();
    } else if (!host.isEmpty() && !baseHost.isEmpty()) {
        // The service's domain: the base host without its first label, unless that would leave
        // a bare top-level domain or the base is an address.
        QString domain = baseHost;
        // A base host "a.b.c" gives the domain "b.c": "x.b.c" passes, "xb.c" does not because the
        // suffix test includes the period. A base "b.c" has a single period and stays whole.
        if (QHostAddress(baseHost).isNull() && baseHost.count(QLatin1Char('.')) >= 2)
            domain = baseHost.section(QLatin1Char('.'), 1);
        // Another port is another server, whatever its name.
        allowed = secure && HttpPolicy::effectivePort(url) == HttpPolicy::effectivePort(base) &&
                  (host == baseHost || host == domain ||
                   (QHostAddress(baseHost).isNull() && host.endsWith(QLatin1Char('.') + domain)));
    }
    if (!allowed)
        return QStringLiteral("Unsupported media URL host: ") +
               (host.isEmpty()    ? QStringLiteral("none")
                : url.port() >= 0 ? host + QLatin1Char(':') + QString::number(url.port())
                                  : host);
    return std::nullopt;
}

// Builds root, media folder, system folder and file name, so a wheel for "Zelda.sfc" becomes
// "Zelda_thumb" plus the format's extension under "Thumbs". The extension follows the validated
// format. Throws ScreenScraperError without a ROM root and MediaInstallError for a destination it
// refuses.
QString destinationPath(const QString& romPath, SSMediaType type, MediaFormat format,
                        const FolderIndex::Lister& lister)
{
    const auto root = AppPrefs::romRootPath();
    if (!root)
        throw ScreenScraperError::apiError(QStringLiteral("ROM root not configured"));
    const ScreenScraperMediaLayout::Entry& layout = ScreenScraperMediaLayout::of(type);
    const QString base = ScreenScraperMediaLayout::romBaseName(romPath);
    const QString subfolder = ScreenScraperMediaLayout::systemSubfolders(type, romPath).first();
    if (!isPlainName(base))
        throw unsafeDestination(QStringLiteral("ROM name"));
    if (!isPlainName(subfolder))
        throw unsafeDestination(QStringLiteral("system folder name"));

    const QString mediaFolder = folderOnDisk(*root, layout.mediaFolder, lister);
    const QString destination =
        FileSystem::childPath(folderOnDisk(mediaFolder, subfolder, lister),
                              base + layout.installSuffix + QLatin1Char('.') + mediaFileExtension(format));
    // Compares the text of the paths and so cannot see links; resolvesInsideRoot below follows
    // them.
    if (!QDir::cleanPath(destination).startsWith(QDir::cleanPath(mediaFolder) + QLatin1Char('/')))
        throw unsafeDestination(QStringLiteral("outside the media folder"));
    const QString folder = QFileInfo(destination).path();
    if (!resolvesInsideRoot(folder, *root)) {
        AppLog::metadata().warning(
            QStringLiteral("[ScreenScraper] Media folder leads outside the ROM root: ") + folder);
        throw unsafeDestination(QStringLiteral("the media folder leads outside the ROM root"));
    }
    return destination;
}

// Lists the files that compete with the new one: same base name with install suffix, any extension
// of the type, in any of the system folders. Without a ROM root there are none.
QStringList staleVariantPaths(const QString& romPath, SSMediaType type, const QString& destination,
                              const FileSystem& fileSystem)
{
    const auto root = AppPrefs::romRootPath();
    if (!root)
        return {};
    const ScreenScraperMediaLayout::Entry& layout = ScreenScraperMediaLayout::of(type);
    const QString mediaFolder = folderOnDisk(*root, layout.mediaFolder, FolderIndex::listFolder);
    const QString base = FileName::baseName(destination);
    const QStringList extensions = ScreenScraperMediaLayout::extensions(type);

    QStringList folders;
    for (const QString& subfolder : ScreenScraperMediaLayout::systemSubfolders(type, romPath)) {
        // Skipped rather than thrown, unlike in destinationPath: one odd variation must not stop
        // the others from being searched.
        if (!isPlainName(subfolder))
            continue;
        const QString folder = folderOnDisk(mediaFolder, subfolder, FolderIndex::listFolder);
        // Variations that differ only in letter case can lead to one folder on disk, which must be
        // searched once. Folders that resolve outside the root are left out, so no file there is
        // ever listed as stale.
        if (!folders.contains(folder) && resolvesInsideRoot(folder, *root))
            folders.append(folder);
    }
    // Every file that a lookup ignoring letter case could take for the media, in lookup order.
    QStringList variants;
    for (const QString& folder : folders) {
        const auto names = fileSystem.list(folder);
        if (!names.ok())
            continue;
        for (const QString& candidate : MediaInstaller::staleVariantPaths(base, {folder}, extensions)) {
            // "ZELDA_THUMB.PNG" on disk matches the candidate "Zelda_thumb.png". The path returned
            // carries the name from the listing, and one candidate can match several files where
            // letter case counts.
            const QString folded = QFileInfo(candidate).fileName().toCaseFolded();
            for (const QString& name : names.value())
                if (name.toCaseFolded() == folded)
                    variants.append(FileSystem::childPath(folder, name));
        }
    }
    return variants;
}

QCoro::Task<QString> downloadAndInstall(std::shared_ptr<ScreenScraperAPI> api, QUrl url, QUuid gameID,
                                        QString romPath, SSMediaType type, bool replaceExisting,
                                        FileSystem& fileSystem)
{
    // The closure holds the client, and the other overload keeps the closure in its own frame
    // until the download has ended, so the client outlives the transfer.
    Download download = [api](QUrl address, qint64 maxBytes) -> QCoro::Task<DownloadedMedia> {
        auto downloading = api->downloadMediaToTemp(address, maxBytes);
        const ScreenScraperAPI::TempMedia media = co_await std::move(downloading);
        co_return DownloadedMedia{media.path, media.contentType};
    };
    auto running = downloadAndInstall(std::move(download), std::move(url), gameID, std::move(romPath), type,
                                      replaceExisting, fileSystem);
    co_return co_await std::move(running);
}

// Parameters are taken by value because the coroutine reads them after it has been suspended.
// `fileSystem` is the exception: the caller must keep it alive until the workers are done too.
QCoro::Task<QString> downloadAndInstall(Download download, QUrl url, QUuid gameID, QString romPath,
                                        SSMediaType type, bool replaceExisting, FileSystem& fileSystem)
{
    const auto base = ScreenScraperQuery::baseUrl();
    // Must come before the download, so that a refused address is never contacted. Without a base
    // address an empty one is passed, which refuses all. The log gets the redacted form.
    if (const auto refusal = mediaUrlRefusal(url, base.value_or(QUrl()))) {
        AppLog::metadata().warning(QStringLiteral("[ScreenScraper] Media URL refused: ") +
                                   ScreenScraperQuery::redactUrl(url));
        throw ScreenScraperError::apiError(*refusal);
    }

    auto downloading = download(url, downloadCap(type));
    const DownloadedMedia downloaded = co_await std::move(downloading);
    // From here on the file is removed on every way out, exceptions included.
    auto temporary = std::make_shared<const TemporaryFile>(fileSystem, downloaded.path);
    const MediaKinds kinds = ScreenScraperMediaLayout::acceptedKinds(type);

    struct Placement {
        QString destination;
        bool replacesVideo = false;
    };
    // Validation comes first because the destination's extension depends on the format it finds.
    // The worker moves its share into a local, so its hold ends with the work and not with the
    // closure's lifetime. Disk access stays off the calling thread.
    auto judging = runOffThread([temporary, kinds, romPath, type, &fileSystem]() mutable {
        const auto file = std::move(temporary);
        const MediaValidationResult validation = MediaValidator::validate(file->path(), kinds, fileSystem);
        if (const auto* error = std::get_if<MediaValidationError>(&validation))
            throw MediaInstallError::validationFailed(*error);
        Placement placement{destinationPath(romPath, type, std::get<ValidatedMedia>(validation).format)};
        placement.replacesVideo = type == SSMediaType::video && fileSystem.exists(placement.destination);
        return placement;
    });
    const Placement placement = co_await std::move(judging);

    // Has to sit between the two workers: the destination is known by now, and the old video is
    // still in place while the observers react.
    if (placement.replacesVideo)
        announceVideoReplacement(gameID);

    auto installing = runOffThread([temporary, kinds, romPath, type, replaceExisting,
                                    destination = placement.destination, &fileSystem]() mutable {
        const auto file = std::move(temporary);
        // Variants are collected only when replacing; otherwise the installer receives an empty
        // list.
        const QStringList stale =
            replaceExisting ? staleVariantPaths(romPath, type, destination, fileSystem) : QStringList();
        return MediaInstaller::install(file->path(), kinds, destination, stale, fileSystem);
    });
    const MediaInstallOutcome outcome = co_await std::move(installing);
    // Drops the coroutine's share before an error is thrown or observers run, so the temporary
    // file does not wait for either.
    temporary.reset();
    if (const auto* error = std::get_if<MediaInstallError>(&outcome))
        throw *error;

    const QString installed = std::get<MediaInstallResult>(outcome).installedPath;
    // Reached only after a successful install, with the path the installer reports rather than the
    // one planned above.
    MediaInstallNotifier::shared().announce(romPath, installed);
    co_return installed;
}

} // namespace ScreenScraperMediaPipeline
