/*
 * Writes RetroArch's settings, per-core options and overrides, and default controller remaps.
 * writeBaseSettings runs the whole sequence: it prepares the shared saves folder, updates the main
 * settings file, then the core files, and installs the remaps last. The settings go through
 * upsert, which changes only the lines of the given keys and replaces the file atomically. An
 * empty optional means success; the first error ends the sequence, and files written before it
 * keep their new content.
 */
#include "launching/RetroArchConfigurator.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/FileName.h"
#include "core/LibretroCores.h"
#include "platform/LocalFileSystem.h"
#include "platform/RetroArchPaths.h"
#include "platform/SharedSavesFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <filesystem>
#include <system_error>

namespace {

using ConfigError = RetroArchConfigurator::ConfigError;
using ConfigKeys = RetroArchConfigurator::ConfigKeys;

std::optional<ConfigError> makeFolder(const QString& folder)
{
    std::error_code error;
    // Creates missing parents as well. A folder that already exists is no error but makes the call
    // return false, so the error code is tested and not the return value.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()),
                                        error);
    if (!error)
        return std::nullopt;
    return ConfigError{QStringLiteral("Could not create the folder ") + folder + QStringLiteral(": ") +
                       QString::fromLocal8Bit(error.message())};
}

// The whole file as UTF-8 text, byte order mark included; nullopt when it cannot be read or
// is not valid UTF-8.
std::optional<QString> readUtf8(const QString& path)
{
    const FileResult<QByteArray> bytes = LocalFileSystem::shared().readAll(path);
    if (!bytes.ok())
        return std::nullopt;
    // ConvertInitialBom keeps a leading byte order mark as a character of the text, so upsert
    // writes it back. Invalid bytes are refused, because decoding replaces them and saving the
    // text would make that loss permanent.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<ConfigError> writeAtomically(const QString& path, const QByteArray& bytes)
{
    // The program's own atomic write: its temporary's name fits beside any file name.
    if (const FileResult<> written = LocalFileSystem::shared().writeAtomically(path, bytes); !written.ok())
        return ConfigError{QStringLiteral("Could not write ") + QFileInfo(path).fileName() +
                           QStringLiteral(": ") + written.error().description()};
    return std::nullopt;
}

// White space as settings files are trimmed: the tab and the space separators. A carriage
// return is not white space here, so CRLF files still match.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Returns a view into the caller's text, which must outlive it. For text of blanks only, begin
// reaches end and the view is empty.
QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// A setting line, also one commented out with a single "#", sets the key when the key is
// followed directly by a blank or "=" (so "video_shader" never matches "video_shader_enable").
bool setsKey(QStringView line, const QString& key)
{
    // For the key "video_shader", the line "# video_shader = x" loses its "#" and matches.
    // "##video_shader = x" does not, as only one "#" is removed. A key with nothing after it does
    // not count, and that test also keeps the index below within the line.
    QStringView candidate = trimBlanks(line);
    if (candidate.startsWith(u'#'))
        candidate = trimBlanks(candidate.sliced(1));
    if (!candidate.startsWith(key) || candidate.size() == key.size())
        return false;
    const QChar next = candidate[key.size()];
    return next == u' ' || next == u'=';
}

// Keeps a core's files exactly one level below configDir(): "." would mean configDir() itself,
// ".." its parent, and a slash a deeper folder.
bool isSinglePathComponent(const QString& name)
{
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(u'/') && !name.contains(QChar(0));
}

// The core's name is used for both folder and file, and the extension brings its own dot: "Foo"
// and ".opt" give "Foo/Foo.opt" below configDir().
QString coreFile(const QString& core, const QString& extension)
{
    return RetroArchConfigurator::configDir() + u'/' + core + u'/' + core + extension;
}

} // namespace

QString RetroArchConfigurator::retroarchBaseDir()
{
    return RetroArchPaths::baseDir();
}

QString RetroArchConfigurator::settingsFilePath()
{
    return RetroArchPaths::settingsFile();
}

QString RetroArchConfigurator::configDir()
{
    return RetroArchPaths::configDir();
}

QString RetroArchConfigurator::shadersDir()
{
    return RetroArchPaths::shadersDir();
}

QString RetroArchConfigurator::sharedBaseDir()
{
    return SharedSavesFolder::path(AppPrefs::sharedSavesPath());
}

QString RetroArchConfigurator::escapeConfigValue(const QString& value)
{
    QString cleaned;
    cleaned.reserve(value.size());
    // Goes by code point, so a character stored as a surrogate pair is classified as a whole.
    // Control characters must go because a line break in a value would split the setting into two
    // lines.
    for (const char32_t c : value.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category != QChar::Other_Control && category != QChar::Other_Format)
            cleaned += QChar::fromUcs4(c);
    }
    // Compared before the escaping below, which would otherwise count as a cleaned value and log a
    // warning for every backslash or quote.
    if (cleaned != value)
        AppLog::core().warning(
            QStringLiteral("[Config] Valore con caratteri di controllo ripulito prima della scrittura"));
    // Backslashes first: done after the quotes, this step would double the backslashes that the
    // quotes had just received. The value a\"b becomes a\\\"b.
    cleaned.replace(u'\\', QStringLiteral("\\\\"));
    cleaned.replace(u'"', QStringLiteral("\\\""));
    return cleaned;
}

QString RetroArchConfigurator::settingLine(const QString& key, const QString& value)
{
    return key + QStringLiteral(" = \"") + escapeConfigValue(value) + u'"';
}

// Updates the file in place: a line that sets one of the keys is replaced, other lines keep their
// text and position, and keys found nowhere are appended in key order. A missing file starts empty
// and receives just the settings.
std::optional<ConfigError> RetroArchConfigurator::upsert(const ConfigKeys& keys, const QString& path)
{
    if (auto error = makeFolder(QFileInfo(path).absolutePath()))
        return error;

    QStringList lines;
    if (QFileInfo(path).exists()) {
        const auto text = readUtf8(path);
        // An existing file that cannot be read is an error, not an empty file; going on would
        // replace the user's settings with only these keys.
        if (!text)
            return ConfigError{QStringLiteral("Could not read ") + QFileInfo(path).fileName() +
                               QStringLiteral("; leaving it unchanged.")};
        // Splitting and joining at the newline gives back the same text. A file ending in a
        // newline yields an empty last element, so one blank line stands before appended settings.
        lines = text->split(u'\n');
    }

    // Each value is encoded once, however many lines it replaces.
    QMap<QString, QString> settingLines;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        settingLines.insert(it.key(), settingLine(it.key(), it.value()));

    QMap<QString, QString> unplaced = settingLines;
    for (QString& line : lines) {
        // Keys are tested against the line as it was read, not against a replacement made earlier
        // in the inner loop.
        const QString original = line;
        for (auto it = settingLines.cbegin(); it != settingLines.cend(); ++it) {
            if (setsKey(original, it.key())) {
                // Each line that sets the key is replaced, a commented-out one included.
                // Duplicates thus end up with the same value, and it does not matter which of them
                // RetroArch uses.
                line = it.value();
                unplaced.remove(it.key());
            }
        }
    }
    for (const QString& line : std::as_const(unplaced))
        lines.append(line);

    return writeAtomically(path, lines.join(u'\n').toUtf8());
}

std::optional<ConfigError> RetroArchConfigurator::writeCoreOverride(const QString& corename,
                                                                    const ConfigKeys& keys)
{
    if (!isSinglePathComponent(corename))
        return ConfigError{QStringLiteral("Invalid core folder name: ") + corename};
    if (auto error = makeFolder(configDir() + u'/' + corename))
        return error;
    return upsert(keys, coreFile(corename, QStringLiteral(".cfg")));
}

std::optional<ConfigError> RetroArchConfigurator::writeBaseSettings()
{
    // A configured share that is absent or unmounted must not be filled with empty folders.
    const auto shared = SharedSavesFolder::prepare(AppPrefs::sharedSavesPath());
    // Checked before anything is written, so without the share the current settings stay as they
    // are.
    if (!shared)
        return ConfigError{
            SharedSavesFolder::notAvailableMessage(SharedSavesFolder::path(AppPrefs::sharedSavesPath()))};
    const QString saves = *shared + QStringLiteral("/saves");
    const QString states = *shared + QStringLiteral("/states");
    const QString bios = *shared + QStringLiteral("/BIOS");
    // Made before the settings file names them, so RetroArch is never pointed at folders that
    // could not be created.
    for (const QString& folder : {saves, states, bios}) {
        if (auto error = makeFolder(folder))
            return error;
    }

    const ConfigKeys baseSettings{
        {QStringLiteral("video_font_enable"), QStringLiteral("false")},
        {QStringLiteral("audio_enable"), QStringLiteral("true")},
        {QStringLiteral("config_save_on_exit"), QStringLiteral("true")},
        {QStringLiteral("video_vsync"), QStringLiteral("true")},
        {QStringLiteral("user_language"), QStringLiteral("5")},
        {QStringLiteral("system_directory"), bios},
        {QStringLiteral("pause_nonactive"), QStringLiteral("false")},
        {QStringLiteral("savefile_directory"), saves},
        {QStringLiteral("savestate_directory"), states},
    };
    if (auto error = upsert(baseSettings, settingsFilePath()))
        return error;

    // Options of a core go into its ".opt" file, while RetroArch's own settings for that core go
    // into the ".cfg" override written by writeCoreOverride. A core that needs both gets two files
    // in the same folder.
    if (auto error =
            upsert({{QStringLiteral("mupen64plus-rdp-plugin"), QStringLiteral("parallel")}},
                   coreFile(LibretroCores::configFolder("mupen64plus_next"), QStringLiteral(".opt"))))
        return error;

    const ConfigKeys fourByThree{{QStringLiteral("aspect_ratio_index"), QStringLiteral("22")}};
    // Both cores receive the same options and the same override, each in its own folder.
    for (const QString core :
         {LibretroCores::configFolder("puae"), LibretroCores::configFolder("puae2021")}) {
        if (auto error = upsert({{QStringLiteral("puae_video_standard"), QStringLiteral("PAL auto")},
                                 {QStringLiteral("puae_video_aspect"), QStringLiteral("PAL")}},
                                coreFile(core, QStringLiteral(".opt"))))
            return error;
        if (auto error = writeCoreOverride(core, fourByThree))
            return error;
    }

    if (auto error = upsert({{QStringLiteral("snes9x_aspect"), QStringLiteral("4:3")}},
                            coreFile(LibretroCores::configFolder("snes9x"), QStringLiteral(".opt"))))
        return error;
    if (auto error = writeCoreOverride(LibretroCores::configFolder("snes9x"), fourByThree))
        return error;

    if (auto error = upsert({{QStringLiteral("genesis_plus_gx_aspect_ratio"), QStringLiteral("4:3")}},
                            coreFile(LibretroCores::configFolder("genesis_plus_gx"), QStringLiteral(".opt"))))
        return error;
    if (auto error = writeCoreOverride(LibretroCores::configFolder("genesis_plus_gx"), fourByThree))
        return error;

    if (auto error = writeCoreAspectOverrides())
        return error;
    return installDefaultRemaps();
}

// Runs as a step of writeBaseSettings. Flycast has its own key set because its override also turns
// shaders off, and its option keys begin with "reicast_", not with the core's name.
std::optional<ConfigError> RetroArchConfigurator::writeCoreAspectOverrides()
{
    const ConfigKeys fourByThree{{QStringLiteral("aspect_ratio_index"), QStringLiteral("22")}};
    if (auto error = writeCoreOverride(LibretroCores::configFolder("flycast"),
                                       {{QStringLiteral("video_shader_enable"), QStringLiteral("false")},
                                        {QStringLiteral("aspect_ratio_index"), QStringLiteral("22")}}))
        return error;
    if (auto error = writeCoreOverride(LibretroCores::configFolder("mednafen_pce"), fourByThree))
        return error;
    if (auto error = writeCoreOverride(LibretroCores::configFolder("mednafen_saturn"), fourByThree))
        return error;
    return upsert({{QStringLiteral("reicast_widescreen_cheats"), QStringLiteral("enabled")},
                   {QStringLiteral("reicast_widescreen_hack"), QStringLiteral("disabled")}},
                  coreFile(LibretroCores::configFolder("flycast"), QStringLiteral(".opt")));
}

// Takes the ".rmp" files lying directly in the resource root, in name order. The base name becomes
// both folder and file, so "Foo.rmp" goes to "remaps/Foo/Foo.rmp" and a resource must be named
// after its core's folder. With no such resource this succeeds without doing anything.
std::optional<ConfigError> RetroArchConfigurator::installDefaultRemaps()
{
    const QFileInfoList remaps =
        QDir(QStringLiteral(":/")).entryInfoList({QStringLiteral("*.rmp")}, QDir::Files, QDir::Name);
    for (const QFileInfo& remap : remaps) {
        const QString name = FileName::baseName(remap.fileName());
        const QString folder = configDir() + QStringLiteral("/remaps/") + name;
        const QString target = folder + u'/' + name + QStringLiteral(".rmp");
        // A remap the user already has, copied earlier or edited in RetroArch, is never replaced.
        const QFileInfo existing(target);
        // exists() follows links and is false for one whose target is gone; the second test keeps
        // such a link from being replaced.
        if (existing.exists() || existing.isSymLink())
            continue;
        if (auto error = makeFolder(folder))
            return error;
        QFile source(remap.filePath());
        if (!source.open(QIODevice::ReadOnly))
            return ConfigError{QStringLiteral("Could not read ") + remap.fileName() + QStringLiteral(": ") +
                               source.errorString()};
        // Written rather than copied: a copy would keep the resource's read-only mode, and
        // RetroArch could then not save the user's changes to the remap.
        if (auto error = writeAtomically(target, source.readAll()))
            return error;
        AppLog::core().info(QStringLiteral("✅ [RA Config] Installed default remap for ") + name);
    }
    return std::nullopt;
}
