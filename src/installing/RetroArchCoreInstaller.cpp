/*
 * Installs one core by running its steps in a fixed order: check the name, download, unpack, pick
 * the library, then stage, check and swap. install() is a coroutine that stays the owner of the
 * temporary items and sends the slow work off the GUI thread through lambdas holding their own
 * copies. The token is looked at between the steps, up to the swap. Failures travel as exceptions,
 * and unwinding the frame of install() removes the archive and the work folder.
 */
#include "installing/RetroArchCoreInstaller.h"

#include "core/AppLog.h"
#include "core/FileName.h"
#include "installing/ArchiveExtractor.h"
#include "installing/BuildServer.h"
#include "installing/CoreSanityCheck.h"
#include "installing/InstallDownload.h"
#include "installing/SafeInstaller.h"
#include "launching/CoreResolver.h"
#include "platform/LocalFileSystem.h"
#include "platform/OffThread.h"
#include "platform/RetroArchPaths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

namespace {

using InstallError = RetroArchCoreInstaller::InstallError;

QString errnoText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

bool isPlainFile(const QFileInfo& info)
{
    // isFile() follows links, so a link to a regular file has to be excluded separately.
    return info.isFile() && !info.isSymLink();
}

// The library to install from the unpacked archive: the expected file directly in the folder, else
// the folder's only shared library of any name.
QString findLibrary(const QString& folder, const QString& expectedName)
{
    const QFileInfo expected(folder + u'/' + expectedName);
    if (isPlainFile(expected))
        return expected.filePath();
    QStringList libraries;
    // A folder that cannot be listed counts as empty and ends in the error below.
    const auto names = LocalFileSystem::shared().list(folder);
    for (const QString& name : names.value_or(QStringList())) {
        const QFileInfo entry(folder + u'/' + name);
        if (FileName::extension(name) == QLatin1String("so") && isPlainFile(entry))
            libraries.append(entry.filePath());
    }
    // With none there is nothing to install, and with two or more there is no telling which one is
    // the core, so both cases are refused.
    if (libraries.size() != 1)
        throw InstallError(QStringLiteral("The downloaded core archive did not contain the expected ") +
                           expectedName + u'.');
    AppLog::core().warning(QStringLiteral("[Core Install] ") + expectedName +
                           QStringLiteral(" not found in archive; using its only .so: ") +
                           QFileInfo(libraries.first()).fileName());
    return libraries.first();
}

std::optional<QString> checkCore(const QString& path, const QString& architecture)
{
    // Turns the check's failure into plain text, so that it and a failed chmod can share one
    // variable in installCoreSafely().
    if (const auto failure = CoreSanityCheck::validate(path, architecture))
        return failure->message;
    return std::nullopt;
}

// Stages the library beside the installed core, checks the staged copy, and swaps it in with a
// second check in place. Runs off the GUI thread. Returns the installed path.
QString installCoreSafely(const QString& library, const QString& coreFileName, const QString& architecture)
{
    const QString destination = RetroArchPaths::coresDir() + u'/' + coreFileName;
    const StagedInstall staged = SafeInstaller::stage(library, destination);

    std::optional<QString> problem = checkCore(staged.staging, architecture);
    // Runs only when the check passed, so its error cannot replace an earlier one. The mode is set
    // on the staged copy, before the swap puts it in place.
    if (!problem && ::chmod(QFile::encodeName(staged.staging).constData(), 0755) != 0)
        problem = QStringLiteral("Cannot make the core executable: ") + errnoText(errno);
    if (problem) {
        // The staged copy is discarded by hand before the throw, because commit(), the step that
        // would otherwise take it over, is not reached.
        SafeInstaller::discard(staged);
        throw SafeInstallError(
            QStringLiteral("The download failed verification and was not installed: ") + *problem, true);
    }
    // The callback returns nothing, so a core that fails the check in place can only report it by
    // throwing.
    SafeInstaller::commit(staged, [&architecture](const QString& installed) {
        if (const auto failure = checkCore(installed, architecture))
            throw RetroArchCoreInstaller::InstallError(*failure);
    });
    return destination;
}

} // namespace

QString RetroArchCoreInstaller::downloadPath(const QString& architecture, const QString& coreFileName)
{
    // For "x86_64" and "snes9x_libretro.so" this gives
    // "/nightly/linux/x86_64/latest/snes9x_libretro.so.zip": the full file name stays, with ".zip"
    // added.
    return QStringLiteral("/nightly/linux/") + architecture + QStringLiteral("/latest/") + coreFileName +
           QStringLiteral(".zip");
}

QCoro::Task<QString> RetroArchCoreInstaller::install(QString coreFileName,
                                                     std::function<void(Stage)> progress, CancelToken cancel,
                                                     QString cpuArchitecture)
{
    const auto report = [&progress](const Stage& stage) {
        if (progress)
            progress(stage);
    };
    const auto architecture = BuildServer::linuxArchitecture(cpuArchitecture);
    if (!architecture)
        throw InstallError(
            QStringLiteral("Cores can be downloaded only for x86_64 computers, and this one is ") +
            cpuArchitecture + QStringLiteral(". Install the core from your distribution's packages."));
    // The name becomes part of an address and of a path: only a plain core file name will do.
    const auto url = CoreResolver::coreShortName(coreFileName)
                         ? BuildServer::url(downloadPath(*architecture, coreFileName))
                         : std::nullopt;
    // Covers two cases with one message: a name that is not accepted as a core file name, and an
    // address that BuildServer::url() turns down.
    if (!url)
        throw InstallError(QStringLiteral("Invalid core download URL."));
    cancel.throwIfCancelled();

    // Holds a reference to a local of this coroutine. That local lives in the frame, which remains
    // while the download is awaited.
    std::function<void(double)> onDownload = [&report](double fraction) {
        report(Stage::downloading(fraction));
    };
    // Has to outlive the swap below, because the library that gets staged lies in its work folder.
    // Its destructor does the cleanup on success, exception and cancel alike.
    InstallDownload download;
    QCoro::Task<> downloading =
        download.fetch(*url, currentDownloadTask, std::move(onDownload), BuildServer::maxCoreBytes);
    co_await std::move(downloading);
    cancel.throwIfCancelled();

    report(Stage::extracting());
    download.makeWorkFolder<InstallError>(QStringLiteral("Core"));
    const QString work = download.work();
    auto extracting = runOffThread(
        [archive = download.archive(), work] { return ArchiveExtractor::extract(archive, work); });
    const std::optional<QString> extractError = co_await std::move(extracting);
    // A set value means failure here: the extractor returns an error text, or nullopt when it
    // succeeded.
    if (extractError)
        throw InstallError(QStringLiteral("Failed to extract the downloaded core."));
    const QString library = findLibrary(work, coreFileName);
    // The last look at the token. Once the swap has started it runs to its end, and a later cancel
    // no longer stops this install.
    cancel.throwIfCancelled();

    report(Stage::installing());
    // The lambda runs on another thread and takes copies, so it shares no strings by reference
    // with this frame.
    auto swapping = runOffThread([library, coreFileName, arch = *architecture] {
        return installCoreSafely(library, coreFileName, arch);
    });
    const QString installed = co_await std::move(swapping);

    report(Stage::finished());
    AppLog::core().info(QStringLiteral("✅ [Core Install] ") + coreFileName +
                        QStringLiteral(" installed at ") + installed);
    co_return installed;
}

void RetroArchCoreInstaller::cancel()
{
    // Reaches only the transfer and leaves the token of install() alone. An install that is
    // already unpacking is stopped through its token instead.
    currentDownloadTask.cancel();
}
