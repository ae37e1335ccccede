/*
 * Replaces an installed item by moves inside the destination's own folder, so the old item can be
 * moved back until the new one is accepted. stage copies the source to a hidden sibling and
 * returns its path and token; commit or discard then takes that value. commit builds the previous
 * copy's name from the same token. sweepOrphans recognises interrupted installs by name, so
 * leftoverPattern has to match exactly what hiddenName and newToken produce.
 */
#include "installing/SafeInstaller.h"

#include "core/FileName.h"

#include <QDir>
#include <QRegularExpression>
#include <QUuid>

namespace SafeInstaller {
namespace {

const QString stagingKind = QStringLiteral("staging");
const QString previousKind = QStringLiteral("previous");

struct PathParts {
    QString parent;
    QString name;
    QString base; // name without its extension
    QString ext;  // after the last dot; empty when there is none
};

// "/data/shaders/pack.zip/" is cleaned first and gives parent "/data/shaders", name "pack.zip",
// base "pack" and ext "zip". The path needs to be absolute: without a slash the parent becomes
// "/".
PathParts split(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(u'/');
    PathParts parts;
    parts.parent = slash <= 0 ? QStringLiteral("/") : clean.left(slash);
    parts.name = clean.mid(slash + 1);
    // A name ending in a period keeps it in the base.
    const qsizetype dot = FileName::extensionDot(parts.name);
    if (dot < 0 || dot == parts.name.size() - 1) {
        parts.base = parts.name;
    } else {
        parts.base = parts.name.left(dot);
        parts.ext = parts.name.mid(dot + 1);
    }
    return parts;
}

// Base "pack", ext "zip", kind "staging" and token "1A2B3C4D" give ".pack.staging-1A2B3C4D.zip".
QString hiddenName(const PathParts& destination, const QString& kind, const QString& token)
{
    QString name = u'.' + destination.base + u'.' + kind + u'-' + token;
    if (!destination.ext.isEmpty())
        name += u'.' + destination.ext;
    return name;
}

QString siblingPath(const PathParts& destination, const QString& name)
{
    if (destination.parent == QStringLiteral("/"))
        return u'/' + name;
    return destination.parent + u'/' + name;
}

// The first group of a UUID is 8 hexadecimal digits. Upper case matters, because leftoverPattern
// accepts no lower-case letters.
QString newToken()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
}

// Exactly the hidden names this destination's installs create, so that the leftovers of "a.b" are
// never taken for leftovers of "a". Captures the kind.
QRegularExpression leftoverPattern(const PathParts& destination)
{
    QString pattern = QStringLiteral("\\.") + QRegularExpression::escape(destination.base) +
                      QStringLiteral("\\.(staging|previous)-[0-9A-F]{8}");
    if (!destination.ext.isEmpty())
        pattern += QStringLiteral("\\.") + QRegularExpression::escape(destination.ext);
    // Whole names only: "$" alone would also match before a final line feed.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

QString describe(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

StagedInstall stage(const QString& source, const QString& destination, FileSystem& files)
{
    const PathParts target = split(destination);
    if (const FileResult<> made = files.createFolder(target.parent); !made.ok())
        throw SafeInstallError(QStringLiteral("Cannot create ") + target.parent + QStringLiteral(": ") +
                                   made.error().description(),
                               true);
    // Runs before the new staging copy exists. The one-hour limit spares recently modified staging
    // copies, which may belong to an install still running.
    sweepOrphans(destination, 3600, files);

    StagedInstall staged;
    staged.destination = QDir::cleanPath(destination);
    staged.token = newToken();
    staged.staging = siblingPath(target, hiddenName(target, stagingKind, staged.token));
    if (const FileResult<> copied = files.copyItem(source, staged.staging); !copied.ok()) {
        // A failed copy can leave a partial item behind. The destination has not been swapped yet,
        // hence the true flag below.
        files.removeItem(staged.staging);
        throw SafeInstallError(QStringLiteral("Could not copy the download next to ") + target.name +
                                   QStringLiteral(": ") + copied.error().describedWithPath(),
                               true);
    }
    return staged;
}

void commit(const StagedInstall& staged, const Verification& verifyInstalled, FileSystem& files)
{
    const PathParts target = split(staged.destination);
    const QString previousName = hiddenName(target, previousKind, staged.token);
    const QString previous = siblingPath(target, previousName);
    // With noFollow a symbolic link counts as present even when its target is gone; otherwise it
    // would not be set aside and would stand in the way of the new item.
    const bool hadPrevious = files.exists(staged.destination, FileSystem::Links::noFollow);

    if (hadPrevious) {
        if (const FileResult<> aside = files.moveNoReplace(staged.destination, previous); !aside.ok()) {
            discard(staged, files);
            throw SafeInstallError(QStringLiteral("Could not set the current ") + target.name +
                                       QStringLiteral(" aside: ") + aside.error().description(),
                                   true);
        }
    }

    if (const FileResult<> movedIn = files.moveNoReplace(staged.staging, staged.destination); !movedIn.ok()) {
        // With no earlier item there is nothing to put back, which counts as restored. If the move
        // back fails, the old item stays under its hidden name, where a later sweepOrphans can
        // find it.
        const bool restored = !hadPrevious || files.moveNoReplace(previous, staged.destination).ok();
        discard(staged, files);
        if (!restored)
            throw SafeInstallError(
                QStringLiteral("Could not put the new ") + target.name +
                    QStringLiteral(" in place AND the previous version could not be restored "
                                   "(it is kept as ") +
                    previousName + QStringLiteral("): ") + movedIn.error().description(),
                false);
        throw SafeInstallError(QStringLiteral("Could not put the new ") + target.name +
                                   QStringLiteral(" in place (previous version restored): ") +
                                   movedIn.error().description(),
                               true);
    }

    if (verifyInstalled) {
        // The failure is kept as text so that one rollback, outside the handlers, serves both
        // std::exception and anything else thrown.
        std::optional<QString> failure;
        try {
            verifyInstalled(staged.destination);
        } catch (const std::exception& error) {
            failure = describe(error);
        } catch (...) {
            failure = QStringLiteral("Unknown error");
        }
        if (failure) {
            // The staging copy has become the installed item by now, so there is no discard here.
            // The rejected item has to leave the destination before the old one can move back.
            files.removeItem(staged.destination);
            const bool restored = !hadPrevious || files.moveNoReplace(previous, staged.destination).ok();
            if (!restored)
                throw SafeInstallError(
                    QStringLiteral("The installed ") + target.name +
                        QStringLiteral(" failed verification AND the previous version could not "
                                       "be restored (it is kept as ") +
                        previousName + QStringLiteral("): ") + *failure,
                    false);
            throw SafeInstallError(QStringLiteral("The installed ") + target.name +
                                       QStringLiteral(" failed verification (previous version restored): ") +
                                       *failure,
                                   true);
        }
    }

    // Comes last, since every rollback above needs this copy. The result is ignored: a copy that
    // stays behind is left to a later sweep.
    if (hadPrevious)
        files.removeItem(previous);
}

void discard(const StagedInstall& staged, FileSystem& files)
{
    files.removeItem(staged.staging);
}

void sweepOrphans(const QString& destination, qint64 olderThanSeconds, FileSystem& files)
{
    const PathParts target = split(destination);
    const auto names = files.list(target.parent);
    if (!names.ok())
        return;
    const QRegularExpression pattern = leftoverPattern(target);
    const QString destinationPath = siblingPath(target, target.name);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString& name : *names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        const QString path = siblingPath(target, name);
        // An install interrupted between setting the old item aside and moving the new one in.
        if (match.captured(1) == previousKind &&
            !files.exists(destinationPath, FileSystem::Links::noFollow)) {
            // The destination is looked up again for each match, so of two previous copies the
            // first one listed goes back and the other is then judged by age. If the move fails,
            // the copy is kept for another try.
            files.moveNoReplace(path, destinationPath);
            continue;
        }
        const auto info = files.info(path, FileSystem::Links::noFollow);
        // Unreadable details give age 0, which keeps the item under stage's limit of 3600 seconds.
        // With that limit an age of exactly 3,600,000 ms is kept and 3,600,001 ms is removed.
        const qint64 ageMs = info.ok() ? info->modified.msecsTo(now) : 0;
        if (ageMs > olderThanSeconds * 1000)
            files.removeItem(path);
    }
}

} // namespace SafeInstaller
