/*
 * Installs a media file by copying it under a hidden name into the destination's folder, checking
 * the copy, and renaming it into place. install() drives the helpers in a fixed order: swapIn()
 * keeps the old file as a backup, the installed file is checked again, and then either rollBack()
 * restores the old state or the backup and the stale variants are removed. Copying and the first
 * checks may overlap between threads, while the swap and what follows run under one process-wide
 * lock. The hidden names follow a strict pattern by which sweepOrphans() recognises leftovers.
 */
#include "media/MediaInstaller.h"

#include "media/MediaValidator.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <cerrno>
#include <mutex>

namespace {

using Case = MediaInstallError::Case;

// Shared by the making and the recognising of hidden names. A longer token would take in the
// UUID's first dash, which isInstallerHiddenName() rejects.
constexpr qsizetype tokenLength = 8;

// Serialises every install's span from the destination test to the end of the stale-variant
// removal, across the process.
std::mutex& swapLock()
{
    static std::mutex lock;
    return lock;
}

std::mutex& sweptLock()
{
    static std::mutex lock;
    return lock;
}

QSet<QString>& sweptFolders()
{
    static QSet<QString> folders;
    return folders;
}

// True the first time a folder is asked for in this process.
bool claimSweep(const QString& folder)
{
    // Test and insert happen under one lock, so two threads cannot both claim a folder. Folders
    // are compared as text, and a claim is not given back if the sweep cannot list the folder.
    std::lock_guard lock(sweptLock());
    QSet<QString>& swept = sweptFolders();
    if (swept.contains(folder))
        return false;
    swept.insert(folder);
    return true;
}

QString newToken()
{
    // The first 8 characters of a UUID are the hexadecimal digits before its first dash, so
    // "3f2a9c01-..." becomes "3F2A9C01". Upper case is required by isInstallerHiddenName().
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(tokenLength).toUpper();
}

// Callers pass a different negative `unreadable` for each file, so two failed reads do not compare
// as equal sizes.
qint64 sizeOf(const FileSystem& fileSystem, const QString& path, qint64 unreadable)
{
    const FileResult<FileSystem::Info> info = fileSystem.info(path, FileSystem::Links::follow);
    return info.ok() ? info->size : unreadable;
}

// Errors of a file system that cannot make hard links.
bool isNoLinks(const FileError& error)
{
    // EMLINK concerns a single file whose link count is at its limit; the renames used instead
    // need no further link.
    return error.code == EPERM || error.code == EOPNOTSUPP || error.code == ENOSYS || error.code == EXDEV ||
           error.code == EMLINK;
}

// Puts the staged file at the destination, keeping an existing file under `backup`. Returns
// whether a backup was made, or the error; on failure the destination holds what it held.
std::variant<bool, FileError> swapIn(FileSystem& fileSystem, const QString& staging,
                                     const QString& destination, const QString& backup)
{
    const FileResult<FileSystem::Info> existing = fileSystem.info(destination, FileSystem::Links::noFollow);
    if (existing.ok() && existing->isFolder())
        return FileError{EISDIR, destination};
    if (!existing.ok()) {
        // Reached whenever the destination's info cannot be read, not just when nothing is there,
        // hence the move that does not replace.
        if (FileResult<> moved = fileSystem.moveNoReplace(staging, destination); !moved.ok())
            return moved.error();
        return false;
    }
    // A second name keeps the old file while the rename replaces the destination in one step.
    const FileResult<> linked = fileSystem.linkAsBackup(destination, backup);
    if (linked.ok()) {
        if (FileResult<> replaced = fileSystem.moveReplacing(staging, destination); !replaced.ok()) {
            // The destination still has the old file under its own name, so the extra name can go.
            fileSystem.removeFile(backup);
            return replaced.error();
        }
        return true;
    }
    // Other errors end the swap here, before the destination has been touched.
    if (!isNoLinks(linked.error()))
        return linked.error();
    // No hard links here: two renames, the old file put back if the second fails.
    if (FileResult<> aside = fileSystem.moveNoReplace(destination, backup); !aside.ok())
        return aside.error();
    if (FileResult<> moved = fileSystem.moveNoReplace(staging, destination); !moved.ok()) {
        fileSystem.moveNoReplace(backup, destination);
        return moved.error();
    }
    return true;
}

void rollBack(FileSystem& fileSystem, const QString& destination, const QString& backup, bool hasBackup)
{
    // Without a backup nothing was replaced, so undoing the install means removing the new file.
    if (!hasBackup) {
        fileSystem.removeFile(destination);
        return;
    }
    if (!fileSystem.moveReplacing(backup, destination).ok()) {
        // If the replacing rename is refused, the name is freed first and the backup moved to it.
        fileSystem.removeFile(destination);
        fileSystem.moveNoReplace(backup, destination);
    }
}

void removeStaleVariants(FileSystem& fileSystem, const QString& destination, const QStringList& variants,
                         MediaInstallResult& result)
{
    const FileResult<FileSystem::Info> installed = fileSystem.info(destination, FileSystem::Links::follow);
    const QString destinationPath = QDir::cleanPath(destination);
    for (const QString& variant : variants) {
        // The caller may pass every extension: when "a.jpg" is installed, "a.jpg" in the list is
        // skipped here and "a.png" goes on to the checks below. Variants that do not exist end up
        // in neither result list.
        if (QDir::cleanPath(variant) == destinationPath)
            continue;
        const FileResult<FileSystem::Info> info = fileSystem.info(variant, FileSystem::Links::noFollow);
        // Only regular files go; a folder or link of that name is the user's.
        if (!info.ok() || info->type != FileSystem::Info::Type::file)
            continue;
        // The same file under another name, or one that cannot be told apart from it, stays.
        if (!installed.ok() || installed->identity == info->identity)
            continue;
        if (fileSystem.moveToTrash(variant).ok() || fileSystem.removeFile(variant).ok())
            result.removedVariants.append(variant);
        else
            result.leftVariants.append(variant);
    }
}

} // namespace

namespace MediaInstaller {

MediaInstallOutcome install(const QString& validatedFile, const MediaKinds& expecting,
                            const QString& destination, const QStringList& staleVariants,
                            FileSystem& fileSystem, const Clock& now)
{
    const QString folder = QFileInfo(destination).path();
    if (FileResult<> created = fileSystem.createFolder(folder); !created.ok())
        return MediaInstallError::failed(Case::stagingFailed, QStringLiteral("cannot create ") + folder +
                                                                  QStringLiteral(": ") +
                                                                  created.error().description());
    // Done before this install creates its own hidden files in the folder.
    if (claimSweep(folder))
        sweepOrphans(folder, orphanAgeSeconds, fileSystem, now());

    const QString token = newToken();
    const QString staging = FileSystem::childPath(folder, stagingPrefix + token);
    const QString backup = FileSystem::childPath(folder, backupPrefix + token);

    // The copy lies in the destination's own folder so that a rename is enough to put it in place.
    // A failed copy may leave a partial file, which is removed.
    if (FileResult<> copied = fileSystem.copyNewFile(validatedFile, staging); !copied.ok()) {
        fileSystem.removeFile(staging);
        return MediaInstallError::failed(Case::stagingFailed, copied.error().description());
    }
    // The source is measured after copying. If it has 5000 bytes and the copy 4096, the install
    // stops with "staged copy is 4096 bytes, expected 5000" and the destination is untouched.
    const qint64 sourceSize = sizeOf(fileSystem, validatedFile, -1);
    const qint64 stagedSize = sizeOf(fileSystem, staging, -2);
    if (stagedSize != sourceSize) {
        fileSystem.removeFile(staging);
        return MediaInstallError::failed(
            Case::verificationFailed,
            QStringLiteral("staged copy is %1 bytes, expected %2").arg(stagedSize).arg(sourceSize));
    }
    if (const MediaValidationResult staged = MediaValidator::validate(staging, expecting, fileSystem);
        const auto* error = std::get_if<MediaValidationError>(&staged)) {
        fileSystem.removeFile(staging);
        return MediaInstallError::validationFailed(*error);
    }

    // Taken only now, so that slow copies do not wait for each other. It is held until return and
    // so covers the check, a rollback and the variant removal.
    std::lock_guard lock(swapLock());
    const std::variant<bool, FileError> swapped = swapIn(fileSystem, staging, destination, backup);
    if (const auto* error = std::get_if<FileError>(&swapped)) {
        fileSystem.removeFile(staging);
        return MediaInstallError::failed(Case::replaceFailed, error->description());
    }
    const bool hasBackup = std::get<bool>(swapped);
    // Some network shares cannot flush a folder; the rename is done either way.
    fileSystem.syncFolder(folder);

    QString failure;
    const qint64 installedSize = sizeOf(fileSystem, destination, -3);
    if (installedSize != sourceSize) {
        failure =
            QStringLiteral("installed file is %1 bytes, expected %2").arg(installedSize).arg(sourceSize);
    } else if (const MediaValidationResult installed =
                   MediaValidator::validate(destination, expecting, fileSystem);
               const auto* error = std::get_if<MediaValidationError>(&installed)) {
        failure = QStringLiteral("installed file failed validation: ") + error->text();
    }
    // The staging name is already gone, renamed to the destination, so only the destination and
    // the backup need undoing.
    if (!failure.isEmpty()) {
        rollBack(fileSystem, destination, backup, hasBackup);
        fileSystem.syncFolder(folder);
        return MediaInstallError::failed(Case::verificationFailed, failure);
    }

    // The backup is kept until the installed file has passed its checks, since rollBack() needs
    // it.
    if (hasBackup)
        fileSystem.removeFile(backup);
    MediaInstallResult result;
    result.installedPath = destination;
    removeStaleVariants(fileSystem, destination, staleVariants, result);
    return result;
}

void sweepOrphans(const QString& folder, qint64 olderThanSeconds, FileSystem& fileSystem,
                  const QDateTime& now)
{
    const FileResult<QStringList> names = fileSystem.list(folder);
    if (!names.ok())
        return;
    for (const QString& name : *names) {
        if (!isInstallerHiddenName(name))
            continue;
        const QString path = FileSystem::childPath(folder, name);
        const FileResult<FileSystem::Info> info = fileSystem.info(path, FileSystem::Links::noFollow);
        if (!info.ok() || info->type != FileSystem::Info::Type::file)
            continue;
        // An undated entry counts as new.
        const QDateTime modified = info->modified.isValid() ? info->modified : now;
        // The limit itself is kept: with 3600, a file changed 3600 seconds ago stays and one of
        // 3601 goes. A date in the future gives a negative age and stays too.
        if (modified.secsTo(now) > olderThanSeconds)
            fileSystem.removeFile(path);
    }
}

bool isInstallerHiddenName(const QString& name)
{
    QStringView token;
    if (name.startsWith(stagingPrefix))
        token = QStringView(name).sliced(stagingPrefix.size());
    else if (name.startsWith(backupPrefix))
        token = QStringView(name).sliced(backupPrefix.size());
    else
        return false;
    // The token must be the whole rest of the name: ".incoming-3F2A9C01" passes,
    // ".incoming-3F2A9C01.png" does not.
    if (token.size() != tokenLength)
        return false;
    for (const QChar c : token) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

// The dot is added here, so extensions come without one. Base "a", folders X and Y and extensions
// png and jpg give X/a.png, X/a.jpg, Y/a.png, Y/a.jpg. Nothing is checked on disk.
QStringList staleVariantPaths(const QString& baseName, const QStringList& folders,
                              const QStringList& extensions)
{
    QStringList paths;
    for (const QString& folder : folders) {
        for (const QString& extension : extensions)
            paths.append(FileSystem::childPath(folder, baseName + u'.' + extension));
    }
    return paths;
}

} // namespace MediaInstaller
