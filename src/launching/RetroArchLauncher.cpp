/*
 * Runs one launch as a coroutine that passes through a fixed series of steps, where the first one
 * to fail ends it with a message for the user and a typed reason. The step helpers that can refuse
 * return an optional error, and an empty one means go on. Later steps use what earlier ones found:
 * the cleaned ROM path feeds the core lookup, and the core path feeds the BIOS check and the
 * command line. Two pieces of state outlast a single step: the launch claim kept by
 * RetroArchSession, and a flag recording that the initial delay was already spent. Waiting,
 * process detection and window activation go through the environment argument, so a caller can
 * replace them.
 */
#include "launching/RetroArchLauncher.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/FileName.h"
#include "core/LocalizationManager.h"
#include "launching/AppendConfigBuilder.h"
#include "launching/BIOSRequirements.h"
#include "launching/MissingROM.h"
#include "launching/OverlayResolver.h"
#include "launching/RetroArchConfigurator.h"
#include "launching/RetroArchSession.h"
#include "launching/ThreeDSEncryptionCheck.h"
#include "platform/Delay.h"
#include "platform/PrivateRuntimeFolder.h"
#include "scanning/ROMScanner.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <memory>

namespace {

using LaunchError = RetroArchLauncher::LaunchError;
using Reason = LaunchError::Reason;

// Set once per program run and shared by all launches. It stays set even when a later step
// refuses, so the next attempt does not wait again.
bool didApplyInitialDelay = false;

// An entry at error level exactly as given (no level sign added).
void errorLine(const QString& text)
{
    const QLoggingCategory& category = AppLog::core().category();
    // The logger is built by hand, so the category's filter has to be checked here. noquote()
    // keeps QDebug from wrapping the text in quotes and escaping it.
    if (category.isCriticalEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).critical().noquote() << text;
}

LaunchError refusal(const QString& key, Reason reason)
{
    return {localizedText(key), std::move(reason)};
}

// Ends the claim on the launcher when the launch returns, refuses or is dropped.
struct LaunchClaim {
    LaunchClaim() = default;
    LaunchClaim(const LaunchClaim&) = delete;
    LaunchClaim& operator=(const LaunchClaim&) = delete;
    // Ends the claim unconditionally, so an instance may exist only after claimLaunch() has
    // granted one. Copying is deleted because a second instance would end the claim twice.
    ~LaunchClaim() { RetroArchSession::endLaunch(); }
};

std::optional<QString> overlayFor(const QString& romPath, const QString& system, const QString& gameTitle)
{
    // Binds the folder search to ROMScanner and leaves a function of three strings, which
    // startRetroArch() hands to AppendConfigBuilder.
    return OverlayResolver::resolveOverlayPath(
        romPath, system, gameTitle, [](const QString& folder, const QString& name) {
            return ROMScanner::findAllFoldersCaseInsensitive(folder, name);
        });
}

// The refusal of step BIOS, or nullopt when the launch may go on (the files are then placed).
std::optional<LaunchError> checkBIOS(const QString& system, const QString& romPath, const QString& corePath)
{
    const QString lower = system.toLower();
    // Both parts must occur, in any letter case: "Neo Geo CD" matches, "Neo Geo" does not. This
    // branch decides by hasNeoCDBIOS() alone and returns before the name list and the copy call
    // below.
    if (lower.contains(QLatin1String("neo")) && lower.contains(QLatin1String("cd"))) {
        if (BIOSRequirements::hasNeoCDBIOS())
            return std::nullopt;
        return LaunchError{
            localizedText(
                QStringLiteral("error_bios_not_found_format"),
                QVariantList{QStringLiteral("un file BIOS Neo Geo CD (Front Loader, Top Loader o CDZ)"),
                             QString(BIOSRequirements::neoCDFolder() + u'/')}),
            Reason::biosNotFound(system, {QStringLiteral("neocd.bin")})};
    }

    const QStringList names = BIOSRequirements::expectedBIOSFileNames(system, romPath, corePath);
    const QStringList folders = BIOSRequirements::biosLocations(system);
    // Some systems need the complete set, others are content with one file. With two expected
    // names and one present, the first rule refuses and the second passes.
    const bool found = BIOSRequirements::needsAllBIOSFiles(system)
                           ? BIOSRequirements::hasAllBIOSFiles(names, folders)
                           : BIOSRequirements::hasAnyBIOSFile(names, folders);
    // An empty name list means nothing is required, so the launch goes on whatever the search
    // returned.
    if (!names.isEmpty() && !found) {
        QStringList shownFolders;
        for (const QString& folder : folders)
            shownFolders.append(folder + u'/');
        // The user sees the names and folders joined into text, while the reason carries the names
        // as a list for code that acts on the refusal.
        return LaunchError{
            localizedText(QStringLiteral("error_bios_not_found_format"),
                          {names.join(QStringLiteral(", ")), shownFolders.join(QStringLiteral("\n• "))}),
            Reason::biosNotFound(system, names)};
    }
    BIOSRequirements::copyBIOSIntoRetroArchSystemDirectory(names, folders, system);
    return std::nullopt;
}

// RetroArch's log file in the private runtime folder; nullopt when that folder is not safe to
// use, so RetroArch never writes into a folder someone else controls.
std::optional<QString> logFilePath()
{
    // prepare() reports its failure through this variable, which is read only when no folder came
    // back. A missing log folder does not stop the launch; the log option is just left out.
    PrivateRuntimeFolder::Error error = PrivateRuntimeFolder::Error::cannotCreate;
    const std::optional<QString> folder = PrivateRuntimeFolder::prepare(&error);
    if (!folder) {
        AppLog::core().warning(QStringLiteral("[RA Launch] No log file: ") +
                               PrivateRuntimeFolder::errorText(error, PrivateRuntimeFolder::location()));
        return std::nullopt;
    }
    return *folder + QStringLiteral("/retroarch.log");
}

QCoro::Task<> timerSleep(std::chrono::milliseconds duration)
{
    // Passes the task on without being a coroutine itself, and has the signature that Sleep
    // expects.
    return Delay::wait(duration);
}

// A wait of zero is no wait at all.
QCoro::Task<> pause(const RetroArchLauncher::Sleep& sleep, std::chrono::milliseconds duration)
{
    // The sleep function is held by reference across the wait, so it must outlive this task.
    // Callers pass the one in launch()'s environment, which lives as long as that coroutine.
    if (duration.count() > 0)
        co_await sleep(duration);
}

// Waits while a RetroArch this program did not start runs; true when it still runs after the
// last pass.
QCoro::Task<bool> foreignRetroArchStays(const RetroArchLauncher::LaunchEnvironment& environment)
{
    if (!environment.foreignRetroArchRuns())
        co_return false;
    // With the default timing this waits at most 6 × 500 ms = 3 s. Each pass asks again, so once
    // the other process is gone the remaining passes cost a check but no wait.
    for (int pass = 0; pass < environment.timing.foreignRetroArchPasses; ++pass) {
        if (environment.foreignRetroArchRuns())
            co_await pause(environment.sleep, environment.timing.foreignRetroArchWait);
    }
    // One more check after the last wait, so a RetroArch that closed during it does not cause a
    // refusal.
    co_return environment.foreignRetroArchRuns();
}

// The refusal of step 3DS content, or nullopt when the launch may go on.
std::optional<LaunchError> check3DS(const QString& romPath)
{
    // The content check runs for this extension only. The extension is lowercased first, so
    // "GAME.3DS" is checked too.
    if (FileName::lowerExtension(romPath) != QLatin1String("3ds"))
        return std::nullopt;
    // A result without a case of its own would leave the switch and let the launch go on, so a new
    // refusing result needs a case here.
    switch (check3DSEncryption(romPath).result) {
    case ThreeDSEncryptionCheck::Result::ok:
        break;
    case ThreeDSEncryptionCheck::Result::encrypted:
        return refusal(QStringLiteral("error_3ds_rom_encrypted"), Reason::generic());
    case ThreeDSEncryptionCheck::Result::writeDenied:
        return refusal(QStringLiteral("error_3ds_rom_write_denied"), Reason::generic());
    }
    return std::nullopt;
}

// The refusal of step core when no core was found, with the log lines that go with it.
LaunchError missingCoreRefusal(const RetroArchLauncher::LaunchRequest& request, const QString& romPath,
                               const CoreResolver::CoreFolders& coreFolders)
{
    const QString none = QStringLiteral("<none>");
    AppLog::core().error(QStringLiteral("[RA Launch] Core NOT FOUND for:"));
    errorLine(QStringLiteral("   - Hint: ") + request.core.value_or(none));
    errorLine(QStringLiteral("   - System: ") + request.system.value_or(none));
    errorLine(QStringLiteral("   - Extension: ") + FileName::extension(romPath));
    // The message names both searched folders after a blank line, so the user can see where a core
    // would have to be.
    const QString message =
        localizedText(QStringLiteral("error_core_not_found")) + QStringLiteral("\n\n") +
        localizedText(QStringLiteral("error_core_not_found_paths_format"),
                      QVariantList{QString(coreFolders.system + u'/'), QString(coreFolders.user + u'/')});
    // No core file was found, so the name is worked out from the same hint, ROM and system that
    // the search used.
    return LaunchError{
        message, Reason::coreNotFound(CoreResolver::coreFileName(request.core, romPath, request.system))};
}

// Writes the launch's configuration and hands the started child to the session watch; the
// refusal when it could not start, else nullopt with the child's process id in `pid`.
std::optional<LaunchError> startRetroArch(const RetroArchLauncher::LaunchRequest& request,
                                          const QString& engine, const QString& romPath,
                                          const QString& corePath, qint64& pid)
{
    // Has to come before the arguments are set, because the resulting path goes into them. Without
    // a value the "--appendconfig" option is left out.
    const std::optional<QString> appendConfig =
        AppendConfigBuilder::buildAppendConfig(romPath, request.system.value_or(QString()),
                                               request.gameTitle.value_or(QString()), corePath, overlayFor);

    const bool logToFile = AppPrefs::boolean(RetroArchLauncher::enableLogKey, false);
    const std::optional<QString> logFile = logToFile ? logFilePath() : std::nullopt;

    auto process = std::make_unique<QProcess>();
    process->setProgram(engine);
    process->setArguments(RetroArchLauncher::arguments(
        {corePath, romPath, RetroArchConfigurator::settingsFilePath(), appendConfig, logFile}));
    process->setProcessEnvironment(
        RetroArchLauncher::childEnvironment(QProcessEnvironment::systemEnvironment()));
    // The move below empties the unique_ptr, so the plain pointer is taken first. It is used only
    // after start() has reported no error.
    QProcess* child = process.get();
    const std::optional<QString> startError = RetroArchSession::start(
        std::move(process), {request.gameID, request.gameTitle, request.core, logFile});
    if (startError)
        return LaunchError{localizedText(QStringLiteral("error_retroarch_launch_failed"), {*startError}),
                           Reason::generic()};
    // Written on success only; after a refusal the caller's value is unchanged.
    pid = child->processId();
    return std::nullopt;
}

} // namespace

Reason Reason::coreNotFound(const QString& coreFileName)
{
    // The values follow the declaration order of Reason's fields, so reordering those fields means
    // changing these factories too. Fields that do not belong to the kind stay empty, which lets
    // the defaulted comparison match equal reasons.
    return {Kind::coreNotFound, coreFileName, {}, {}};
}

Reason Reason::biosNotFound(const QString& system, const QStringList& expectedFileNames)
{
    return {Kind::biosNotFound, {}, system, expectedFileNames};
}

Reason Reason::generic()
{
    // Relies on the default of the kind field, which is generic.
    return {};
}

Reason Reason::retroArchNotFound()
{
    return {Kind::retroArchNotFound, {}, {}, {}};
}

RetroArchLauncher::LaunchEnvironment RetroArchLauncher::LaunchEnvironment::current()
{
    // Also filled by position. The empty braces at the end select the default waits of
    // LaunchTiming.
    return {CoreResolver::retroArchExecutableCandidates(),
            CoreResolver::currentCoreFolders(),
            [] { return RetroArchSession::hasUntrackedRetroArchProcess(); },
            RetroArchSession::activateRetroArchWindow,
            timerSleep,
            {}};
}

// Both parameters are taken by value so that they live in the coroutine's frame; references to a
// caller's temporaries could dangle after the first wait.
QCoro::Task<std::optional<LaunchError>> RetroArchLauncher::launch(LaunchRequest request,
                                                                  LaunchEnvironment environment)
{
    const auto wait = [&environment](std::chrono::milliseconds duration) {
        return pause(environment.sleep, duration);
    };

    // Busy check.
    const std::optional<double> sinceLastStart = RetroArchSession::claimLaunch();
    // Returns before the guard below exists. Otherwise its destructor would end the claim of the
    // launch that is still under way.
    if (!sinceLastStart)
        co_return refusal(QStringLiteral("error_retroarch_already_running"), Reason::generic());
    // From here on each exit releases the claim, including the destruction of a suspended
    // coroutine. It is held through the final settle wait as well.
    const LaunchClaim claim;

    // A RetroArch this program did not start.
    QCoro::Task<bool> waitingOut = foreignRetroArchStays(environment);
    if (co_await std::move(waitingOut))
        co_return refusal(QStringLiteral("error_retroarch_still_running_after_cleanup"), Reason::generic());

    // Spacing, from the time read at the busy check.
    co_await wait(spacingWait(*sinceLastStart, environment.timing.minimumSpacing));

    // Checked after the waits above, which can last seconds, so a file removed meanwhile is
    // noticed. The later steps use this absolute path, not the one in the request.
    const std::optional<QString> romPath = existingFilePath(request.rom);
    if (!romPath)
        co_return LaunchError{MissingROM::description(request.rom), Reason::generic()};

    if (!didApplyInitialDelay) {
        // Set before the wait and after the ROM check: a launch with a missing ROM does not use up
        // the initial delay.
        didApplyInitialDelay = true;
        co_await wait(environment.timing.initialDelay);
    }

    // Engine.
    const std::optional<QString> engine =
        CoreResolver::resolveRetroArchExecutable(environment.engineCandidates);
    if (!engine) {
        AppLog::core().error(QStringLiteral("[RA Launch] RetroArch executable NOT FOUND"));
        co_return refusal(QStringLiteral("error_retroarch_not_found"), Reason::retroArchNotFound());
    }

    // Base settings; RetroArch still starts with what is there.
    if (const auto error = RetroArchConfigurator::writeBaseSettings())
        errorLine(QStringLiteral("⚠️ [RA Launch] Could not update retroarch.cfg: ") +
                  error->description());

    // Comes before the core lookup, so a refused 3DS file is reported even when no core is
    // installed.
    if (auto error = check3DS(*romPath))
        co_return std::move(*error);

    // Core.
    const std::optional<QString> corePath =
        CoreResolver::resolveCorePath(request.core, *romPath, request.system, environment.coreFolders);
    if (!corePath)
        co_return missingCoreRefusal(request, *romPath, environment.coreFolders);

    // BIOS.
    if (request.system) {
        // The expected files depend on the core as well, so this needs the resolved path. A
        // request without a system skips the BIOS step entirely.
        if (auto error = checkBIOS(*request.system, *romPath, *corePath))
            co_return std::move(*error);
    }

    qint64 pid = 0;
    if (auto error = startRetroArch(request, *engine, *romPath, *corePath, pid))
        co_return std::move(*error);
    // Activation needs the child's process id, so it follows the start, and the settle wait comes
    // after it.
    environment.activateWindows(pid);
    co_await wait(environment.timing.settleAfterStart);
    co_return std::nullopt;
}

QStringList RetroArchLauncher::arguments(const CommandLine& commandLine)
{
    // QProcess passes each entry as one argument without a shell, so paths with spaces need no
    // quoting. The ROM is the bare argument after the core, and the optional files are added as
    // option and value together.
    QStringList list{QStringLiteral("-L"),           commandLine.corePath,       commandLine.romPath,
                     QStringLiteral("--fullscreen"), QStringLiteral("--config"), commandLine.configPath};
    if (commandLine.appendConfig)
        list << QStringLiteral("--appendconfig") << *commandLine.appendConfig;
    list << QStringLiteral("--verbose");
    if (commandLine.logFile)
        list << QStringLiteral("--log-file") << *commandLine.logFile;
    return list;
}

QProcessEnvironment RetroArchLauncher::childEnvironment(const QProcessEnvironment& own)
{
    // Debian's RetroArch links another Qt and its own libraries: this program's loader and
    // plug-in paths must not reach it.
    static const QStringList removedPrefixes{QStringLiteral("DYLD_"), QStringLiteral("MTL_"),
                                             QStringLiteral("METAL_")};
    // These are compared as whole names, the list above as prefixes, both with case:
    // "LD_LIBRARY_PATH" goes, while another variable starting with "LD_" stays.
    static const QStringList removedNames{QStringLiteral("LD_PRELOAD"), QStringLiteral("LD_LIBRARY_PATH"),
                                          QStringLiteral("QT_PLUGIN_PATH"),
                                          QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH")};
    QProcessEnvironment child;
    for (const QString& name : own.keys()) {
        const bool removed = removedNames.contains(name) ||
                             std::any_of(removedPrefixes.cbegin(), removedPrefixes.cend(),
                                         [&](const QString& prefix) { return name.startsWith(prefix); });
        if (!removed)
            child.insert(name, own.value(name));
    }
    return child;
}

std::optional<QString> RetroArchLauncher::existingFilePath(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    // Makes the path absolute and resolves "." and ".." in its text: "roms/../a.zip" seen from
    // "/home/u" becomes "/home/u/a.zip". Links are not followed, so a link keeps its own name and
    // extension.
    return QDir::cleanPath(info.absoluteFilePath());
}

std::chrono::milliseconds RetroArchLauncher::spacingWait(double sinceLastStart,
                                                         std::chrono::milliseconds minimumSpacing)
{
    const double spacing = double(minimumSpacing.count()) / 1000.0;
    // The last start is at least one whole spacing ago, so nothing is left to wait. The -999 for
    // no earlier start ends here with the usual spacing.
    if (sinceLastStart <= -spacing)
        return std::chrono::milliseconds(0);
    // With a spacing of 3 s, a start 1.2 s ago gives -1.2 + 3 = 1.8 s. A start 5 s in the future
    // gives 8 s, which is capped at 3 s.
    const double seconds = std::min(sinceLastStart + spacing, spacing);
    // The cast cuts off the fraction, so adding 0.5 rounds to the nearest millisecond. The value
    // cannot be negative here because of the early return above.
    return std::chrono::milliseconds(qint64(seconds * 1000.0 + 0.5));
}

void RetroArchLauncher::resetForTesting()
{
    // Clears only this flag; a claim held in RetroArchSession is not touched.
    didApplyInitialDelay = false;
}
