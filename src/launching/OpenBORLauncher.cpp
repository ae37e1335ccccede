/*
 * Starts a game file in the first engine found among the candidate paths and reports a failure as
 * a LaunchError with a localised message. The preference under execPathKey links the two halves:
 * promptForExecutableLocation writes it and executableCandidates reads it, so a newly chosen
 * engine is tried first on the next launch with the default candidates.
 */
#include "launching/OpenBORLauncher.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"
#include "launching/MissingROM.h"
#include "launching/RetroArchLauncher.h"
#include "platform/ExecutablePrompt.h"

#include <QFileInfo>
#include <QProcess>

#include <algorithm>

namespace {
const QString locateStartFolder = QStringLiteral("/usr/games");

OpenBORLauncher::LaunchError engineNotFound()
{
    return {localizedText(QStringLiteral("error_openbor_engine_not_found")),
            OpenBORLauncher::LaunchError::Reason::engineNotFound};
}
} // namespace

QStringList OpenBORLauncher::executableCandidates()
{
    QStringList candidates;
    if (const auto chosen = AppPrefs::string(execPathKey); chosen && !chosen->isEmpty())
        candidates.append(*chosen);
    candidates << QStringLiteral("/usr/games/openbor") << QStringLiteral("/usr/local/bin/openbor");
    return candidates;
}

std::optional<OpenBORLauncher::LaunchError> OpenBORLauncher::launch(const QString& rom,
                                                                    const QStringList& candidates)
{
    // The ROM is checked before the engine, so with both missing the user hears about the ROM.
    const std::optional<QString> romPath = RetroArchLauncher::existingFilePath(rom);
    if (!romPath)
        return LaunchError{MissingROM::description(rom), LaunchError::Reason::generic};

    // A chosen engine that has gone is skipped, not forgotten: its drive may come back.
    const auto engine = std::find_if(candidates.cbegin(), candidates.cend(),
                                     [](const QString& path) { return QFileInfo(path).isFile(); });
    if (engine == candidates.cend()) {
        AppLog::core().error(QStringLiteral("[OpenBOR Launch] Engine not found at ") +
                             candidates.join(QStringLiteral(", ")));
        return engineNotFound();
    }

    QProcess process;
    process.setProgram(*engine);
    process.setArguments({*romPath});
    process.setProcessEnvironment(
        RetroArchLauncher::childEnvironment(QProcessEnvironment::systemEnvironment()));
    // The output is discarded, since nothing here stays to read it: the detached process outlives
    // this local QProcess object.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        AppLog::core().error(QStringLiteral("[OpenBOR Launch] Process().run() failed: ") +
                             process.errorString());
        return engineNotFound();
    }
    return std::nullopt;
}

void OpenBORLauncher::promptForExecutableLocation(ExecutablePrompt& prompt)
{
    const std::optional<QString> chosen = prompt.chooseExecutable(
        localizedText(QStringLiteral("openbor_locate_panel_title")), locateStartFolder);
    // No choice leaves the earlier preference untouched, as does a file refused below.
    if (!chosen || chosen->isEmpty())
        return;
    const QFileInfo info(*chosen);
    if (!info.isFile() || !info.isExecutable()) {
        AppLog::core().error(QStringLiteral("[OpenBOR] Selected file is not an executable: ") + *chosen);
        return;
    }
    // The absolute path is stored, so the candidate does not depend on the working directory of a
    // later run.
    AppPrefs::setValue(execPathKey, info.absoluteFilePath());
}
