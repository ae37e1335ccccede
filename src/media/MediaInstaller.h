#pragma once

#include "media/MediaFormat.h"
#include "media/MediaInstallError.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <variant>

class FileSystem;

struct MediaInstallResult {
    QString installedPath;
    QStringList removedVariants; // trashed or deleted, in the caller's order
    QStringList leftVariants;    // could be neither, in the caller's order
};

using MediaInstallOutcome = std::variant<MediaInstallResult, MediaInstallError>;

// Puts a validated media file in place so that the destination holds, at every instant, either
// the old file or the whole new one: staged and checked beside the destination, swapped in while
// the old file stays linked under a hidden backup name, verified, and rolled back on failure.
// Stale variants of the same media go to the Trash afterwards. Any thread, any number at once.
namespace MediaInstaller {

using Clock = std::function<QDateTime()>;

inline constexpr qint64 orphanAgeSeconds = 3600;
inline constexpr QLatin1String stagingPrefix(".incoming-");
inline constexpr QLatin1String backupPrefix(".previous-");

// Copies `validatedFile` (left in place) to `destination`. `staleVariants` are removed after a
// successful install, except the destination itself, another name of the same file, and
// anything that is not a regular file. The first install into a folder in this process sweeps
// the folder's orphaned hidden files.
MediaInstallOutcome install(
    const QString& validatedFile, const MediaKinds& expecting, const QString& destination,
    const QStringList& staleVariants, FileSystem& fileSystem,
    const Clock& now = [] { return QDateTime::currentDateTimeUtc(); });

// Deletes the folder's staging and backup files (regular files with exactly the installer's
// hidden names) last changed more than `olderThanSeconds` before `now`.
void sweepOrphans(const QString& folder, qint64 olderThanSeconds, FileSystem& fileSystem,
                  const QDateTime& now);

// Whether `name` is a staging or backup name: a prefix and 8 upper-case hexadecimal digits.
bool isInstallerHiddenName(const QString& name);

// For each folder in order and each extension in order: folder/baseName.extension.
QStringList staleVariantPaths(const QString& baseName, const QStringList& folders,
                              const QStringList& extensions);

} // namespace MediaInstaller
