#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Which libretro core runs a game, where that core lies, and where RetroArch itself is.
// A core is named by its file, "<short name>_libretro.so".
namespace CoreResolver {
inline const QString coreFileSuffix = QStringLiteral("_libretro.so");
inline const QString coresDirKey = QStringLiteral("retroarch_cores_dir");
inline const QString execPathKey = QStringLiteral("retroarch_exec_path");

// The core short names that a hint may name literally.
const QStringList& mameCoreShortNames();

// True for a core short name that may be joined into a path or URL: ^[a-z0-9_]+$.
bool isValidCoreName(const QString& name);
// The short name of a core file name ("snes9x" for "snes9x_libretro.so"), only when it is valid.
std::optional<QString> coreShortName(const QString& coreFileName);

// The core file for a game from its core hint, its ROM path (only the extension counts) and
// its system name. Always gives a name; never touches the file system.
QString coreFileName(const std::optional<QString>& hint, const QString& romPath,
                     const std::optional<QString>& system);

// The substitutes tried, in order, when the preferred core file is missing.
QStringList alternativeCoreFileNames(const QString& coreFileName);

// The folders searched for a core, in order.
struct CoreFolders {
    std::optional<QString> userOverride; // the preference "retroarch_cores_dir"
    QString system;                      // the distribution's cores
    QString user;                        // RetroArch's own cores folder
};
// The folders of this machine, reading the preference now.
CoreFolders currentCoreFolders();

// The first existing path of the core file in the folders; nullopt for a name that is not a
// valid core file name.
std::optional<QString> findCoreFile(const QString& coreFileName, const CoreFolders& folders);

// The path of an existing core for the game: the preferred core, else the first substitute found.
std::optional<QString> resolveCorePath(const std::optional<QString>& hint, const QString& romPath,
                                       const std::optional<QString>& system,
                                       const CoreFolders& folders = currentCoreFolders());

// The core file to download for a hint when no ROM is at hand.
QString coreFileNameForInstall(const QString& hint);

// Where RetroArch may be when no program is set, in order: the copy Zorvane installed,
// /usr/bin/retroarch, /usr/local/bin/retroarch.
QStringList defaultRetroArchExecutables();
// Where RetroArch may be, in order: the preference "retroarch_exec_path", then the defaults.
QStringList retroArchExecutableCandidates();
// The first candidate that exists.
std::optional<QString>
resolveRetroArchExecutable(const QStringList& candidates = retroArchExecutableCandidates());
} // namespace CoreResolver
