#pragma once

#include <QMap>
#include <QString>

#include <optional>

// Owns the RetroArch settings Zorvane keeps up to date: the base settings in "retroarch.cfg",
// per-core option (".opt") and override (".cfg") files and the default controller remaps.
// Every write merges: the given keys are set and every other line stays byte for byte, so what
// the user changed in RetroArch survives.
class RetroArchConfigurator {
  public:
    RetroArchConfigurator() = delete;

    // Why a configuration write failed; the message is shown to the user as it is.
    struct ConfigError {
        QString message;
        const QString& description() const { return message; }
    };

    // A set of settings: key -> value (the value before encoding).
    using ConfigKeys = QMap<QString, QString>;

    // RetroArch's own folder (see RetroArchPaths) and the files below it.
    static QString retroarchBaseDir();
    static QString settingsFilePath();
    static QString configDir();
    static QString shadersDir();

    // The shared saves folder that holds "saves", "states" and "BIOS" (see SharedSavesFolder).
    static QString sharedBaseDir();

    // A value made safe for one quoted setting: control and format characters removed (with a
    // warning on the Core channel when there were any), then backslash and double quote escaped.
    static QString escapeConfigValue(const QString& value);
    // The line Zorvane writes for a setting: key = "encoded value".
    static QString settingLine(const QString& key, const QString& value);

    // Merges the keys into the file at path (created with its folders when missing): every line
    // that sets one of the keys, also commented out with one "#", is replaced by the setting line;
    // keys found nowhere are appended; the file is replaced atomically. A file that is not UTF-8
    // text is left untouched and refused. nullopt on success.
    [[nodiscard]] static std::optional<ConfigError> upsert(const ConfigKeys& keys, const QString& path);

    // Merges the keys into the override file of one core: configDir()/corename/corename.cfg.
    // corename must be a single path component.
    [[nodiscard]] static std::optional<ConfigError> writeCoreOverride(const QString& corename,
                                                                      const ConfigKeys& keys);

    // Imposes the base settings, core options, core overrides and default remaps. Stops at the
    // first failure; what was written before stays. Fails without writing anything when the
    // configured shared folder is not available.
    [[nodiscard]] static std::optional<ConfigError> writeBaseSettings();

  private:
    static std::optional<ConfigError> writeCoreAspectOverrides();
    static std::optional<ConfigError> installDefaultRemaps();
};
