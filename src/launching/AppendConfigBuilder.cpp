/*
 * Prepares the configuration for one game launch. buildAppendConfig derives the core's file name,
 * the overlay and the ROM's base name, then fills two collections side by side: the lines of the
 * append file and the keys merged into the game's override. The helpers that fill them have to run
 * before the two that write them. Failures are logged and do not stop the other steps; the
 * returned path reflects the append file alone.
 */
#include "launching/AppendConfigBuilder.h"

#include "core/AppLog.h"
#include "core/FileName.h"
#include "core/LibretroCores.h"
#include "launching/CoreResolver.h"
#include "launching/RetroArchConfigurator.h"
#include "platform/LocalFileSystem.h"
#include "platform/PrivateRuntimeFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace AppendConfigBuilder {

namespace {

// Compared with the core's whole file name, letter case included, so a renamed core file gets none
// of the special handling below.
const QString dolphinCore = QStringLiteral("dolphin_libretro.so");
const QString azaharCore = QStringLiteral("azahar_libretro.so");
const QString ppssppCore = QStringLiteral("ppsspp_libretro.so");
const QString flycastCore = QStringLiteral("flycast_libretro.so");
constexpr QLatin1String dolphinFolder = LibretroCores::configFolder("dolphin");
constexpr QLatin1String azaharFolder = LibretroCores::configFolder("azahar");

// The folder RetroArch keeps the per-game overrides of a core file in, if the core has one.
std::optional<QString> coreOverrideDirName(const QString& coreFileName)
{
    const std::optional<QString> name = CoreResolver::coreShortName(coreFileName);
    // Either lookup may come up empty; both cases mean that no game override is written.
    return name ? LibretroCores::gameOverrideFolder(*name) : std::nullopt;
}

// A name joined into a path must stay one entry of its folder.
bool isSinglePathComponent(const QString& name)
{
    // An empty name would make a hidden ".cfg" shared by all such games, "a/b" would land in a
    // subfolder, and a NUL would end the path early in C file calls.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

// These entries are errors that carry the warning sign in their text.
void errorEntry(const AppLogger& channel, const QString& text)
{
    // The category is checked by hand because QMessageLogger, used directly, does not do so as
    // Qt's logging macros do.
    if (channel.category().isCriticalEnabled())
        QMessageLogger(nullptr, 0, nullptr, channel.category().categoryName()).critical().noquote() << text;
}

using ConfigKeys = RetroArchConfigurator::ConfigKeys;

// The fixed options of the Dolphin and Azahar cores, in their options files.
void setCoreOptions(const QString& core, const QString& configFolder)
{
    // The options file is named after its folder: "<config>/<folder>/<folder>.opt". A failed write
    // is logged and the launch preparation goes on.
    if (core == dolphinCore) {
        const ConfigKeys options{{QStringLiteral("dolphin_efb_scale"), QStringLiteral("3")},
                                 {QStringLiteral("dolphin_shader_compilation_mode"), QStringLiteral("2")}};
        if (const auto error = RetroArchConfigurator::upsert(
                options, configFolder + u'/' + dolphinFolder + u'/' + dolphinFolder + QStringLiteral(".opt")))
            errorEntry(AppLog::core(),
                       QStringLiteral("⚠️ [RA Launch] Could not set Dolphin options: ") + error->message);
    }
    if (core == azaharCore) {
        const ConfigKeys options{{QStringLiteral("citra_layout_option"), QStringLiteral("single_screen")}};
        if (const auto error = RetroArchConfigurator::upsert(
                options, configFolder + u'/' + azaharFolder + u'/' + azaharFolder + QStringLiteral(".opt")))
            errorEntry(AppLog::core(),
                       QStringLiteral("⚠️ [RA Launch] Could not set Azahar screen layout: ") +
                           error->message);
    }
}

// The screen settings of the game's override: the aspect ratio of cores that need one.
void addScreenOverrides(const QString& core, const QString& system, bool handheldScreenCore,
                        ConfigKeys& overrides)
{
    // The core alone does not decide, the system has to match too: "Sega Dreamcast" becomes "sega
    // dreamcast" and matches, while another system run with this core gets no aspect ratio key.
    if (core == flycastCore && system.toLower().contains(QLatin1String("dreamcast")))
        overrides.insert(QStringLiteral("aspect_ratio_index"), QStringLiteral("1"));
    // Set for the same two cores that are denied an overlay in buildAppendConfig.
    if (handheldScreenCore) {
        overrides.insert(QStringLiteral("aspect_ratio_index"), QStringLiteral("1"));
        overrides.insert(QStringLiteral("video_scale_integer"), QStringLiteral("false"));
    }
}

// The overlay settings, on or off, in the append file's lines and in the game's override.
void addOverlay(const std::optional<QString>& overlay, QStringList& lines, ConfigKeys& overrides)
{
    // Both outputs get the same on or off state, so the append file and the game's override do not
    // contradict each other.
    if (overlay) {
        lines.append(RetroArchConfigurator::settingLine(QStringLiteral("input_overlay_enable"),
                                                        QStringLiteral("true")));
        lines.append(RetroArchConfigurator::settingLine(QStringLiteral("input_overlay"), *overlay));
        lines.append(RetroArchConfigurator::settingLine(QStringLiteral("input_overlay_auto_rotate"),
                                                        QStringLiteral("true")));
        overrides.insert(QStringLiteral("input_overlay_enable"), QStringLiteral("true"));
        overrides.insert(QStringLiteral("input_overlay"), *overlay);
        overrides.insert(QStringLiteral("input_overlay_auto_rotate"), QStringLiteral("true"));
        // Goes into the override alone; the append file carries no opacity line.
        overrides.insert(QStringLiteral("input_overlay_opacity"), QStringLiteral("1.000000"));
    } else {
        lines.append(RetroArchConfigurator::settingLine(QStringLiteral("input_overlay_enable"),
                                                        QStringLiteral("false")));
        // Written out rather than omitted, because the override is merged: a "true" from an
        // earlier launch would otherwise remain.
        overrides.insert(QStringLiteral("input_overlay_enable"), QStringLiteral("false"));
    }
}

// Merges the settings into the game's override, for cores RetroArch keeps overrides of.
void writeGameOverride(const QString& core, const QString& configFolder, const QString& baseName,
                       const ConfigKeys& overrides)
{
    const auto overrideDir = coreOverrideDirName(core);
    // Not an error, so nothing is logged for a core without an override folder.
    if (!overrideDir)
        return;
    const QString overrideFolder = configFolder + QLatin1Char('/') + *overrideDir;
    const QString overrideFile = overrideFolder + QLatin1Char('/') + baseName + QStringLiteral(".cfg");
    // upsert creates the folder.
    std::optional<QString> error;
    // Checked before upsert, so an unsuitable name creates neither folder nor file. The game then
    // has no override, but the launch preparation continues.
    if (!isSinglePathComponent(baseName))
        error = QStringLiteral("the ROM name is not a plain file name");
    else if (const auto configError = RetroArchConfigurator::upsert(overrides, overrideFile))
        error = configError->message;
    if (error)
        errorEntry(AppLog::scanner(), QStringLiteral("⚠️ [Overlay] Could not write game override at ") +
                                          overrideFile + QStringLiteral(": ") + *error);
}

// Writes "<base name>.append.cfg" in the private runtime folder; its path, or nullopt (logged).
std::optional<QString> writeAppendFile(const std::optional<QString>& folder,
                                       PrivateRuntimeFolder::Error folderError, const QString& baseName,
                                       const QStringList& lines)
{
    // Gives each failure below the same ending: one log entry and nullopt.
    const auto fail = [](const QString& reason) -> std::optional<QString> {
        errorEntry(AppLog::core(), QStringLiteral("⚠️ Could not write append config: ") + reason);
        return std::nullopt;
    };
    // The folder was prepared much earlier, in buildAppendConfig. Reporting its failure here lets
    // the core options and the game override be written even when there is no place for the append
    // file.
    if (!folder)
        return fail(PrivateRuntimeFolder::errorText(folderError, PrivateRuntimeFolder::location()));
    if (!isSinglePathComponent(baseName))
        return fail(QStringLiteral("the ROM name %1 is not a plain file name").arg(baseName));

    // "/roms/Game.v1.zip" has the base name "Game.v1", which gives "Game.v1.append.cfg". ROMs with
    // equal base names share this path, so a later launch replaces the file.
    const QString path = *folder + QLatin1Char('/') + baseName + QStringLiteral(".append.cfg");
    // join puts line feeds between the lines only; the added one ends the last line as well.
    const FileResult<> written = LocalFileSystem::shared().writeAtomically(
        path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (!written.ok())
        return fail(written.error().description());
    return path;
}

} // namespace

std::optional<QString> buildAppendConfig(const QString& romPath, const QString& system,
                                         const QString& gameTitle, const QString& corePath,
                                         const OverlayLookup& resolveOverlay)
{
    // Cleaned first, so a trailing "/" still leaves the core's file name.
    const QString core = corePath.isEmpty() ? QString() : QFileInfo(QDir::cleanPath(corePath)).fileName();
    // These two cores get fixed screen settings and no overlay.
    const bool handheldScreenCore = core == ppssppCore || core == azaharCore;

    std::optional<QString> overlay;
    // An empty std::function throws when called, hence the test. Skipping the lookup leaves
    // `overlay` empty, which addOverlay writes as switched off.
    if (!handheldScreenCore && resolveOverlay)
        overlay = resolveOverlay(romPath, system, gameTitle);

    // Starts with a definite value, as it is passed on to writeAppendFile whether or not prepare
    // reports an error.
    PrivateRuntimeFolder::Error folderError = PrivateRuntimeFolder::Error::cannotCreate;
    const std::optional<QString> folder = PrivateRuntimeFolder::prepare(&folderError);
    const QString baseName = FileName::nameBeforeLastPeriod(romPath);
    const QString configFolder = RetroArchConfigurator::configDir();

    QStringList lines{
        RetroArchConfigurator::settingLine(QStringLiteral("video_fullscreen"), QStringLiteral("true")),
        RetroArchConfigurator::settingLine(QStringLiteral("video_windowed_fullscreen"),
                                           QStringLiteral("true"))};
    // Starts with the same two full-screen settings as `lines`. The aspect ratio, integer scaling
    // and opacity keys added later go into this map alone.
    ConfigKeys overrides{{QStringLiteral("video_fullscreen"), QStringLiteral("true")},
                         {QStringLiteral("video_windowed_fullscreen"), QStringLiteral("true")}};

    setCoreOptions(core, configFolder);
    addScreenOverrides(core, system, handheldScreenCore, overrides);
    addOverlay(overlay, lines, overrides);
    // Has to follow addScreenOverrides and addOverlay, which complete the map it writes. It
    // returns nothing, so a failed override does not affect the returned path.
    writeGameOverride(core, configFolder, baseName, overrides);
    return writeAppendFile(folder, folderError, baseName, lines);
}

} // namespace AppendConfigBuilder
