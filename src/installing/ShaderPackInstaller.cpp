/*
 * Downloads the shader archive, unpacks it into a private work folder, installs its entries one by
 * one and then writes RetroArch settings that point at the presets found. Control returns to the
 * coroutine after the worker has finished, and the presets are searched in the shader folder
 * itself, so entries from an earlier install count too. A single entry that fails is logged and
 * skipped, while a missing default preset or a failed settings write ends the install with an
 * exception. Nothing is rolled back then: installed entries and settings already written stay.
 */
#include "installing/ShaderPackInstaller.h"

#include "core/AppLog.h"
#include "core/FileName.h"
#include "core/LibretroCores.h"
#include "installing/ArchiveExtractor.h"
#include "installing/BuildServer.h"
#include "installing/Downloader.h"
#include "installing/SafeInstaller.h"
#include "installing/ShaderPackError.h"
#include "launching/RetroArchConfigurator.h"
#include "platform/AppPaths.h"

#include <QCoroFuture>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>
#include <QtConcurrent>

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace {

using ConfigKeys = RetroArchConfigurator::ConfigKeys;

const QString trueValue = QStringLiteral("true");

// Turns the configurator's returned error into an exception, so the first failed write skips the
// writes after it.
void writeOrThrow(const std::optional<RetroArchConfigurator::ConfigError>& error)
{
    if (error)
        throw ShaderPackError(error->message);
}

ConfigKeys shaderKeys(const QString& preset)
{
    return {{QStringLiteral("video_shader_enable"), trueValue}, {QStringLiteral("video_shader"), preset}};
}

// The preset at its usual place under the shader folder, else the first of that name anywhere below.
std::optional<QString> findPreset(const QString& shaders, const QString& name)
{
    // For "crt-geom" this is "<shaders>/crt/crt-geom.slangp". Trying it first keeps the choice
    // stable when the pack holds several files of that name, as the walk has no fixed order.
    const QString fixed = shaders + QStringLiteral("/crt/") + name + QStringLiteral(".slangp");
    if (QFileInfo::exists(fixed))
        return fixed;
    return ShaderPackInstaller::findFirstFile(name, QStringLiteral("slangp"), shaders);
}

// The error-level line keeps the warning sign the log readers look for.
void logEntryFailure(const QString& entry, const QString& description)
{
    const QLoggingCategory& category = AppLog::core().category();
    // Using QMessageLogger directly bypasses the check that Qt's logging macros make, so the
    // category is tested by hand. noquote keeps the text free of added quotation marks.
    if (category.isCriticalEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).critical().noquote()
            << QStringLiteral("⚠️ [Shaders] Could not install ") + entry + QStringLiteral(": ") +
                   description;
}

// An archive that wraps everything in one folder is unwrapped.
QString sourceRoot(const QString& work, FileSystem& files)
{
    const auto names = files.list(work);
    if (names.ok() && names->size() == 1) {
        // If the work folder holds just "shaders_slang", that folder becomes the root and its
        // children are installed. isDir follows symbolic links, so the second test keeps a link
        // from leading the install outside the work folder.
        const QFileInfo only(work + u'/' + names->first());
        if (only.isDir() && !only.isSymLink())
            return only.filePath();
    }
    return work;
}

// Unpacks the archive and installs each top-level entry; runs on a worker thread. Returns the
// message of a failure that ends the install.
std::optional<QString> unpackAndInstall(const QString& archive, const QString& work, const QString& shaders,
                                        FileSystem& files)
{
    // Failures are returned as text, and the coroutine turns them into ShaderPackError once it has
    // resumed.
    if (const auto error = ArchiveExtractor::extract(archive, work))
        return QStringLiteral("Failed to extract the shader pack (") + *error + QStringLiteral(").");
    if (const FileResult<> made = files.createFolder(shaders); !made.ok())
        return QStringLiteral("Cannot create ") + shaders + QStringLiteral(": ") + made.error().description();

    const QString root = sourceRoot(work, files);
    const auto entries = files.list(root);
    // An unreadable root yields an empty list, so nothing is installed and the outcome rests on
    // the preset search in installShaderPack.
    for (const QString& name : entries.value_or(QStringList())) {
        try {
            // Each entry is its own transaction: when one fails, those before it stay installed
            // and the loop goes on. The empty verification means an entry is accepted once it has
            // been moved in.
            SafeInstaller::commit(SafeInstaller::stage(root + u'/' + name, shaders + u'/' + name, files), {},
                                  files);
        } catch (const SafeInstallError& error) {
            logEntryFailure(name, error.message());
        }
    }
    return std::nullopt;
}

} // namespace

// The callbacks are held by value in the coroutine, but `files` is a reference and has to outlive
// the returned task.
QCoro::Task<> ShaderPackInstaller::installShaderPack(std::function<void(double)> downloadProgress,
                                                     std::function<void()> onInstalling, FileSystem& files)
{
    const auto url = BuildServer::url(packPath);
    if (!url)
        throw ShaderPackError(QStringLiteral("Invalid shader pack URL."));

    const QString archive =
        co_await Downloader::download(*url, currentDownloadTask, std::move(downloadProgress),
                                      BuildServer::downloadOptions(BuildServer::maxShaderPackBytes));
    // Set up before onInstalling is called, so the archive is removed even if that callback
    // throws.
    const auto removeArchive = qScopeGuard([&] { QFile::remove(archive); });
    if (onInstalling)
        onInstalling();

    const QString work = AppPaths::workFolderParent() + QStringLiteral("/Zorvane-Shaders-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (const FileResult<> made = files.createFolder(AppPaths::workFolderParent()); !made.ok())
        throw ShaderPackError(QStringLiteral("Cannot create ") + AppPaths::workFolderParent() +
                              QStringLiteral(": ") + made.error().description());
    // mkdir fails on an existing path, so success means a new folder, with access for its owner
    // alone. The guard that removes it follows this check and so never deletes a folder that was
    // not made here.
    if (::mkdir(QFile::encodeName(work).constData(), 0700) != 0) {
        // Saved at once, because building the message may change errno.
        const int error = errno;
        throw ShaderPackError(QStringLiteral("Cannot create ") + work + QStringLiteral(": ") +
                              QString::fromStdString(std::generic_category().message(error)));
    }
    // Declared after the archive's guard, so the work folder goes first.
    const auto removeWork = qScopeGuard([&] { files.removeItem(work); });

    const QString shaders = RetroArchConfigurator::shadersDir();
    // The lambda refers to locals of the suspended coroutine, which stay alive while the result is
    // awaited.
    const std::optional<QString> failure =
        co_await QtConcurrent::run([&] { return unpackAndInstall(archive, work, shaders, files); });
    if (failure)
        throw ShaderPackError(*failure);

    // The one preset that must exist: it becomes the global default and stands in for the optional
    // ones.
    const auto defaultPreset = findPreset(shaders, QStringLiteral("crt-geom"));
    if (!defaultPreset)
        throw ShaderPackError(QStringLiteral(
            "crt-geom shader not found after extracting the shader pack (zip layout may have changed)."));
    writeOrThrow(
        RetroArchConfigurator::upsert(shaderKeys(*defaultPreset), RetroArchConfigurator::settingsFilePath()));

    const auto trinitron = findPreset(shaders, QStringLiteral("crt-yo6-flat-trinitron-tv"));
    // This core gets the default preset in an override of its own, besides the global setting.
    writeOrThrow(RetroArchConfigurator::writeCoreOverride(LibretroCores::configFolder("fbneo"),
                                                          shaderKeys(*defaultPreset)));

    const auto aperture = findPreset(shaders, QStringLiteral("crt-aperture"));
    // Without this preset no override is written for the core, so the global default from above
    // applies, unless an earlier override is still there.
    if (aperture)
        writeOrThrow(RetroArchConfigurator::writeCoreOverride(LibretroCores::configFolder("mednafen_saturn"),
                                                              shaderKeys(*aperture)));

    if (trinitron) {
        writeOrThrow(RetroArchConfigurator::writeCoreOverride(LibretroCores::configFolder("pcsx_rearmed"),
                                                              shaderKeys(*trinitron)));
        writeOrThrow(RetroArchConfigurator::writeCoreOverride(LibretroCores::configFolder("neocd"),
                                                              shaderKeys(*trinitron)));
        AppLog::core().info(QStringLiteral("✅ [RA Config] Trinitron shader configured for PSX/Neo Geo CD: ") +
                            *trinitron);
    } else {
        AppLog::core().warning(
            QStringLiteral("[RA Config] crt-yo6-flat-trinitron-tv shader not found; PSX/Neo Geo CD "
                           "will use the crt-geom default instead."));
    }
    if (!aperture)
        AppLog::core().warning(QStringLiteral(
            "[RA Config] crt-aperture shader not found; Saturn will use the crt-geom default instead."));
    AppLog::core().info(QStringLiteral("✅ [RA Config] Default shader configured: ") + *defaultPreset);
}

std::optional<QString> ShaderPackInstaller::findFirstFile(const QString& name, const QString& extension,
                                                          const QString& folder)
{
    // Hidden files are included. Linked folders are not entered, since FollowSymlinks is not set,
    // which also keeps the walk out of link loops. A missing folder yields no entries and so
    // nullopt.
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo entry(walk.next());
        if (FileName::baseName(entry.fileName()) == name &&
            FileName::extension(entry.fileName()) == extension)
            return entry.filePath();
    }
    return std::nullopt;
}
