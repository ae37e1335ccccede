/*
 * Installs RetroArch by unpacking its AppImage into a folder without ever starting it. install()
 * resolves the version, downloads the archive, unpacks it in two layers, swaps the result in
 * through swapIn(), writes the base settings and adds the shader pack. verifyAppDir() is the gate
 * on both sides of the swap: it runs on the staged copy and again on the installed one. Blocking
 * work goes to another thread, and the frame of install() owns the temporary items until the end.
 * Version lookup and shaders may fail without failing the install; errors in the other steps
 * throw.
 */
#include "installing/RetroArchInstaller.h"

#include "core/AppLog.h"
#include "installing/ArchiveExtractor.h"
#include "installing/BuildServer.h"
#include "installing/Downloader.h"
#include "installing/InstallDownload.h"
#include "installing/SafeInstaller.h"
#include "installing/ShaderPackInstaller.h"
#include "launching/RetroArchConfigurator.h"
#include "platform/ElfInspector.h"
#include "platform/OffThread.h"
#include "platform/RetroArchPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>

#include <sys/stat.h>

namespace {

using InstallError = RetroArchInstaller::InstallError;
using VerificationError = RetroArchInstaller::VerificationError;
using Stage = RetroArchInstaller::Stage;

// An absolute path, so the tool that runs does not depend on the search path of the environment.
const QString unsquashfsTool = QStringLiteral("/usr/bin/unsquashfs");
const QString requiredName = QStringLiteral("RetroArch");
// The release listing is a short page; anything far larger is not one.
constexpr qint64 maxListingBytes = 4 * 1024 * 1024;
// Only this much of a desktop file is read; a name that comes later in the file is not found.
constexpr qint64 maxDesktopFileBytes = 64 * 1024;

// The AppImage in the unpacked archive: the shallowest regular file named "*.AppImage", the first by
// name among equals.
std::optional<QString> findAppImage(const QString& root)
{
    // Goes through the tree level by level instead of depth first. "b/RetroArch.AppImage" is
    // therefore found before "a/x/Other.AppImage", although "a" sorts before "b".
    QStringList level{root};
    while (!level.isEmpty()) {
        QStringList next;
        for (const QString& folder : level) {
            const QFileInfoList entries = QDir(folder).entryInfoList(
                QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
            for (const QFileInfo& entry : entries) {
                // Links are neither taken nor followed, so the search cannot leave the unpacked
                // archive or run in a circle.
                if (entry.isSymLink())
                    continue;
                if (entry.isFile() && entry.fileName().endsWith(QLatin1String(".AppImage")))
                    return entry.filePath();
                if (entry.isDir())
                    next.append(entry.filePath());
            }
        }
        // An empty next level ends the loop: the whole tree has been seen without a match.
        level = next;
    }
    return std::nullopt;
}

// What unsquashfs wrote keeps only plain permissions (no set-id bits, nothing writable by others)
// and holds nothing but files, folders and links.
void sanitizeTree(const QString& root)
{
    // The System flag brings in sockets, pipes and devices, which a plain listing leaves out and
    // which are to be refused below. Links to folders are listed but not entered.
    QDirIterator walk(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QByteArray native = QFile::encodeName(path);
        struct stat info {};
        // lstat() describes the link itself, where stat() would describe its target and hide that
        // there is a link at all.
        if (::lstat(native.constData(), &info) != 0)
            throw InstallError(QStringLiteral("Failed to unpack the RetroArch AppImage."));
        // chmod() follows links, so going on with one would change the permissions of its target,
        // which may lie outside the tree.
        if (S_ISLNK(info.st_mode))
            continue;
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
            throw InstallError(
                QStringLiteral("The RetroArch AppImage holds an item that is not a file, folder or link: ") +
                QDir(root).relativeFilePath(path));
        // The owner always gets read and write, and on folders also the right to enter, so that
        // the tree can be copied, checked and later removed.
        const mode_t owner = S_ISDIR(info.st_mode) ? 0700 : 0600;
        // The mask drops the set-id bits and write access for group and others, then the owner's
        // bits are added. 04777 becomes 0755, and a file with 0444 becomes 0644.
        if (::chmod(native.constData(), (info.st_mode & 0755) | owner) != 0)
            throw InstallError(QStringLiteral("Failed to unpack the RetroArch AppImage."));
    }
}

// Unpacks the downloaded archive, then the AppImage inside it, into the work folder; returns the
// AppDir. Runs off the GUI thread; the AppImage is read, never run.
QString unpackRetroArch(const QString& archive, const QString& work)
{
    const QString unpacked = work + QStringLiteral("/archive");
    // The archive gets a folder of its own, apart from the AppDir made later. extract() returns an
    // error when it fails, so a set result leads to the throw.
    if (!QDir().mkdir(unpacked) || ArchiveExtractor::extract(archive, unpacked))
        throw InstallError(QStringLiteral("Failed to unpack the RetroArch download."));
    const auto appImage = findAppImage(unpacked);
    if (!appImage)
        throw InstallError(QStringLiteral("The RetroArch AppImage was not found in the downloaded archive."));

    // The AppImage is an ELF program with the file system image appended after its last section.
    const auto elf = ElfInspector::inspect(*appImage);
    // The end offset is needed as well as the architecture: it is where unsquashfs starts to read.
    // If the program part ends at byte 200000, the image is read from byte 200000 on.
    if (!elf || elf->architecture != QLatin1String("x86_64") || elf->endOffset <= 0)
        throw InstallError(QStringLiteral("The downloaded RetroArch AppImage is not an x86_64 AppImage."));

    const QString appDir = work + QStringLiteral("/AppDir");
    QProcess unsquashfs;
    unsquashfs.setProgram(unsquashfsTool);
    // Passed as a list and without a shell, so spaces or quotes in the paths need no escaping.
    unsquashfs.setArguments({QStringLiteral("-no-progress"), QStringLiteral("-quiet"),
                             QStringLiteral("-no-xattrs"), QStringLiteral("-offset"),
                             QString::number(elf->endOffset), QStringLiteral("-dest"), appDir, *appImage});
    unsquashfs.setStandardOutputFile(QProcess::nullDevice());
    unsquashfs.setStandardErrorFile(QProcess::nullDevice());
    unsquashfs.start();
    // -1 waits without a time limit, here and below. That blocks the thread, which is why this
    // function must stay off the GUI thread.
    if (!unsquashfs.waitForStarted(-1))
        throw InstallError(QStringLiteral("Could not run ") + unsquashfsTool + QStringLiteral(": ") +
                           unsquashfs.errorString());
    unsquashfs.waitForFinished(-1);
    // A crash, an error code and a missing result folder are separate failures; a crashed process
    // has no meaningful exit code, so the status is asked first.
    if (unsquashfs.exitStatus() != QProcess::NormalExit || unsquashfs.exitCode() != 0 ||
        !QFileInfo(appDir).isDir())
        throw InstallError(QStringLiteral("Failed to unpack the RetroArch AppImage."));
    // Has to come before the AppDir is handed on, so that staging copies the corrected
    // permissions.
    sanitizeTree(appDir);
    return appDir;
}

// The "Name" of the file's [Desktop Entry] group; empty when it has none.
QString desktopEntryName(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.read(maxDesktopFileBytes));
    bool inEntry = false;
    for (const QString& rawLine : text.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(u'[')) {
            // Each group header sets the flag anew, so a "Name" in a later "[Desktop Action ...]"
            // group is not taken for the application's name.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // The whole key is compared: "Name = RetroArch" matches after trimming, while a
        // translation such as "Name[de]=..." does not. A line that starts with "=" has no key and
        // is passed over.
        if (inEntry && equals > 0 && line.left(equals).trimmed() == QLatin1String("Name"))
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

// A regular file the user may run that is an x86-64 ELF program (PIE programs are shared objects).
bool isX86Executable(const QFileInfo& file)
{
    // Callers that allow links pass the resolved target, so a link arriving here is refused.
    if (!file.isFile() || file.isSymLink() || !file.isExecutable())
        return false;
    const auto elf = ElfInspector::inspect(file.filePath());
    return elf && elf->architecture == QLatin1String("x86_64") && (elf->fileType == 2 || elf->fileType == 3);
}

bool isScript(const QFileInfo& file)
{
    if (!file.isFile() || file.isSymLink() || !file.isExecutable())
        return false;
    QFile script(file.filePath());
    // A file shorter than two bytes yields less than "#!" and so is no script.
    return script.open(QIODevice::ReadOnly) && script.read(2) == "#!";
}

// The item at `relative` in the AppDir, a link followed only when it ends inside the AppDir;
// nullopt when it is missing or leads outside.
std::optional<QFileInfo> itemInside(const QString& appDir, const QString& relative)
{
    const QFileInfo item(appDir + u'/' + relative);
    if (!item.isSymLink())
        return item.exists() ? std::optional(item) : std::nullopt;
    // Resolves the whole chain of links, and gives an empty path when the target does not exist.
    const QString target = item.canonicalFilePath();
    const QString root = QFileInfo(appDir).canonicalFilePath();
    // Both sides are canonical, since the path to the AppDir may itself run through links. The
    // added slash keeps "/work/AppDir2/x" from counting as inside "/work/AppDir".
    if (target.isEmpty() || root.isEmpty() || !target.startsWith(root + u'/'))
        return std::nullopt;
    return QFileInfo(target);
}

void report(const std::function<void(Stage)>& progress, const Stage& stage)
{
    // Callers may pass an empty function, and calling one would throw std::bad_function_call.
    if (progress)
        progress(stage);
}

// Stages the AppDir beside the installed one, checks the staged copy, and swaps it in with a
// second check in place; the staged copy is thrown away on every way out before the swap.
QCoro::Task<> swapIn(QString appDir, QString destination, const std::function<void(Stage)>& progress,
                     CancelToken cancel)
{
    auto staging = runOffThread([appDir, destination] { return SafeInstaller::stage(appDir, destination); });
    // Until this await returns there is no staged copy to look after, so the guard is set up right
    // after it.
    const StagedInstall staged = co_await std::move(staging);
    // The commit consumes the staged copy on every path; before it, every way out throws it away.
    bool handedToCommit = false;
    // Runs when the coroutine's frame unwinds, so it covers both a failed verification and a
    // cancel at the checks below.
    const auto discardStaged = qScopeGuard([&] {
        if (!handedToCommit)
            SafeInstaller::discard(staged);
    });
    cancel.throwIfCancelled();

    report(progress, Stage::of(Stage::Kind::verifying));
    // The copy is checked before it replaces anything; a failure here leaves the installed
    // RetroArch as it was.
    auto verifying = runOffThread([copy = staged.staging] { RetroArchInstaller::verifyAppDir(copy); });
    co_await std::move(verifying);
    cancel.throwIfCancelled();
    // Set before the commit starts and not after it: if the commit throws, the guard must not
    // discard a copy that the commit has already dealt with.
    handedToCommit = true;
    auto committing = runOffThread([staged] {
        SafeInstaller::commit(staged,
                              [](const QString& installed) { RetroArchInstaller::verifyAppDir(installed); });
    });
    co_await std::move(committing);
    // The new RetroArch is in place by now. A cancel seen here skips the settings and the shaders
    // but does not undo the swap.
    cancel.throwIfCancelled();
}

// The shader pack; a failure is logged only, RetroArch works without it.
QCoro::Task<> installShaders(const std::function<void(Stage)>& progress)
{
    // Refers to the callback owned by install(), whose frame stays alive while it awaits this
    // coroutine.
    std::function<void(double)> onShaderDownload = [&progress](double fraction) {
        report(progress, Stage::downloadingShaders(fraction));
    };
    std::function<void()> onShaderInstall = [&progress] {
        report(progress, Stage::of(Stage::Kind::installingShaders));
    };
    QCoro::Task<> shaders =
        ShaderPackInstaller::installShaderPack(std::move(onShaderDownload), std::move(onShaderInstall));
    // A std::exception raised while the pack is awaited, a DownloadError included, ends in the
    // log, and install() goes on to its finished stage.
    try {
        co_await std::move(shaders);
    } catch (const std::exception& error) {
        AppLog::core().error(
            QStringLiteral("⚠️ [RA Install] Shader pack install failed, continuing without it: ") +
            QString::fromUtf8(error.what()));
    }
}

} // namespace

QString RetroArchInstaller::downloadPath(const QString& version, const QString& architecture)
{
    // For version "1.19.1" and "x86_64" this gives "/stable/1.19.1/linux/x86_64/RetroArch.7z".
    return QStringLiteral("/stable/") + version + QStringLiteral("/linux/") + architecture +
           QStringLiteral("/RetroArch.7z");
}

QCoro::Task<> RetroArchInstaller::install(std::function<void(Stage)> progress, CancelToken cancel,
                                          QString cpuArchitecture)
{
    const auto architecture = BuildServer::linuxArchitecture(cpuArchitecture);
    // Checked first, so that an unsupported computer gets its message before anything is sent over
    // the network.
    if (!architecture)
        throw InstallError(
            QStringLiteral("RetroArch can be downloaded only for x86_64 computers, and this one is ") +
            cpuArchitecture + QStringLiteral(". Install RetroArch from your distribution's packages."));

    report(progress, Stage::of(Stage::Kind::resolving));
    QCoro::Task<QString> resolving = resolveLatestStableVersion();
    const QString version = co_await std::move(resolving);
    AppLog::core().debug(QStringLiteral("📦 [RA Install] Using RetroArch stable version: ") + version);
    const auto url = BuildServer::url(downloadPath(version, *architecture));
    if (!url)
        throw InstallError(QStringLiteral("Invalid RetroArch download URL."));
    // Needed after the lookup because resolveLatestStableVersion() turns its errors into a
    // version; a cancel during the lookup is noticed here through the token.
    cancel.throwIfCancelled();

    std::function<void(double)> onDownload = [&progress](double fraction) {
        report(progress, Stage::downloading(fraction));
    };
    // Owns the archive and the work folder until this coroutine ends. The unpacked AppDir lies in
    // that folder, so the object has to outlive the staging in swapIn().
    InstallDownload download;
    QCoro::Task<> downloading =
        download.fetch(*url, currentDownloadTask, std::move(onDownload), BuildServer::maxRetroArchBytes);
    co_await std::move(downloading);
    cancel.throwIfCancelled();

    report(progress, Stage::of(Stage::Kind::mounting));
    download.makeWorkFolder<InstallError>(QStringLiteral("RetroArch"));
    // The lambda owns copies of both paths, because it runs on another thread.
    auto unpacking = runOffThread(
        [archive = download.archive(), work = download.work()] { return unpackRetroArch(archive, work); });
    const QString appDir = co_await std::move(unpacking);
    cancel.throwIfCancelled();

    report(progress, Stage::of(Stage::Kind::installing));
    const QString destination = RetroArchPaths::installedAppDir();
    QCoro::Task<> swapping = swapIn(appDir, destination, progress, cancel);
    co_await std::move(swapping);

    report(progress, Stage::of(Stage::Kind::configuring));
    // A set value is an error. RetroArch itself is already swapped in at this point and stays
    // installed when this throws.
    if (const auto error = RetroArchConfigurator::writeBaseSettings())
        throw InstallError(error->message);
    cancel.throwIfCancelled();

    QCoro::Task<> shaders = installShaders(progress);
    co_await std::move(shaders);

    report(progress, Stage::of(Stage::Kind::finished));
    AppLog::core().info(QStringLiteral("✅ [RA Install] RetroArch installed at ") + destination);
}

void RetroArchInstaller::cancel()
{
    // This slot serves both the release listing and the archive, which are downloaded one after
    // the other. The shader pack has its own slot, so both are cancelled, whichever step is
    // running.
    currentDownloadTask.cancel();
    ShaderPackInstaller::currentDownloadTask.cancel();
}

QCoro::Task<QString> RetroArchInstaller::resolveLatestStableVersion()
{
    QByteArray listing;
    QString failure;
    // Failures of the lookup do not reach the caller as exceptions: a std::exception from the
    // address, the download or the file becomes a logged fallback.
    try {
        const auto url = BuildServer::url(stableIndexPath);
        if (!url)
            throw InstallError(QStringLiteral("Invalid release listing URL."));
        const Downloader::Options options = BuildServer::downloadOptions(maxListingBytes);
        // Any answer outside 2xx (an error or proxy page) fails here and never yields a version.
        QCoro::Task<QString> fetching = Downloader::download(*url, currentDownloadTask, {}, options);
        const QString file = co_await std::move(fetching);
        QFile body(file);
        // If the file cannot be opened, the listing stays empty, no version matches, and the
        // fallback is returned at the end.
        if (body.open(QIODevice::ReadOnly))
            listing = body.readAll();
        // The caller of download() owns the file, and its content is in memory by now.
        body.remove();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty()) {
        AppLog::core().warning(
            QStringLiteral("[RA Install] Could not resolve latest stable version, falling back to ") +
            fallbackVersion + QStringLiteral(": ") + failure);
        co_return fallbackVersion;
    }
    // Stateless: a listing that ends inside a sequence is an error, not a sequence left pending.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // Assigning to a QString is what performs the decoding, so hasError() tells something only
    // after this line.
    const QString text = utf8.decode(listing);
    if (utf8.hasError())
        co_return fallbackVersion;
    // A page that holds no version, such as an empty folder listing, also leads to the fallback.
    co_return highestVersionIn(text).value_or(fallbackVersion);
}

std::optional<QString> RetroArchInstaller::highestVersionIn(const QString& listing)
{
    // ASCII digits only: the version becomes part of an address.
    static const QRegularExpression pattern(QStringLiteral("[0-9]+\\.[0-9]+\\.[0-9]+"));
    std::optional<QString> best;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(listing);
    while (matches.hasNext()) {
        const QString candidate = matches.next().captured();
        // Versions may repeat in a listing, once in a link and once in its text; an equal one does
        // not replace the first. The order of the page does not matter.
        if (!best || compareVersions(*best, candidate) < 0)
            best = candidate;
    }
    return best;
}

int RetroArchInstaller::compareVersions(const QString& a, const QString& b)
{
    // Splits a version into its numbers: "1.19.1" becomes 1, 19, 1. A piece that does not convert
    // to a number is left out.
    const auto numbers = [](const QString& version) {
        QList<qulonglong> result;
        for (const QString& piece : version.split(u'.', Qt::SkipEmptyParts)) {
            bool ok = false;
            const qulonglong number = piece.toULongLong(&ok);
            if (ok)
                result.append(number);
        }
        return result;
    };
    const QList<qulonglong> left = numbers(a);
    const QList<qulonglong> right = numbers(b);
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        // A missing place counts as 0, so "1.2" equals "1.2.0". Comparing numbers puts "1.9.0"
        // below "1.10.0", where comparing text would do the opposite.
        const qulonglong x = left.value(i, 0);
        const qulonglong y = right.value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

void RetroArchInstaller::verifyAppDir(const QString& appDir)
{
    const QFileInfo root(appDir);
    // isDir() follows links, so a link to a folder needs its own test to be refused.
    if (!root.isDir() || root.isSymLink())
        throw VerificationError(QStringLiteral("The downloaded item is not an application bundle."));
    // AppDir tools often put links at the root (the .desktop file, AppRun) into usr/.
    const QStringList desktopFiles =
        QDir(appDir).entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden, QDir::Name);
    // Only the first desktop file by name is looked at. One that leads outside the AppDir counts
    // as missing.
    const auto desktopFile = desktopFiles.isEmpty() ? std::nullopt : itemInside(appDir, desktopFiles.first());
    if (!desktopFile || !desktopFile->isFile())
        throw VerificationError(QStringLiteral("The downloaded item is not an application bundle."));
    const QString name = desktopEntryName(desktopFile->filePath());
    // The comparison is exact, case included. A file without a name gives an empty text, which the
    // message shows as "none".
    if (name != requiredName)
        throw VerificationError(QStringLiteral("The downloaded app is not RetroArch (desktop entry name: ") +
                                (name.isEmpty() ? QStringLiteral("none") : name) + QStringLiteral(")."));
    const auto program = itemInside(appDir, QStringLiteral("usr/bin/retroarch"));
    const auto appRun = itemInside(appDir, QStringLiteral("AppRun"));
    // itemInside() returns the resolved target, which no longer tells that AppRun was a link, so
    // the original entry is asked here.
    const bool appRunIsLink = QFileInfo(appDir + QStringLiteral("/AppRun")).isSymLink();
    // The program must be an x86-64 executable. AppRun may be one too, directly or through a link
    // inside the AppDir, but a script is accepted only when AppRun is that file itself and not a
    // link to it.
    if (!program || !isX86Executable(*program) || !appRun ||
        !(isX86Executable(*appRun) || (!appRunIsLink && isScript(*appRun))))
        throw VerificationError(QStringLiteral("The downloaded RetroArch has no executable."));
}
