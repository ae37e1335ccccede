/*
 * Each function makes its calls on the given FileSystem and keeps nothing between calls. A read
 * narrows the outcome step by step: existence, bytes, white space, JSON syntax, top-level object;
 * the first step that fails decides the kind. The two changing functions report in opposite
 * senses: an empty result from the write means success, an empty result from the quarantine means
 * the move failed.
 */
#include "sync/SyncStoreIO.h"

#include "core/FileName.h"
#include "sync/SyncJson.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>

namespace SyncStoreIO {
namespace {

// A folder that cannot be had, in the words of the sync log: something else in its place, or
// a failure on the way to it.
QString folderFailure(const QString& folder, const FileError& error, const FileSystem& fileSystem)
{
    // ENOTDIR is also what a parent that is a file gives. The text blames the folder itself only
    // when the failing path is that folder and something exists there.
    if (error.code == ENOTDIR && error.path == folder && fileSystem.exists(folder))
        return QStringLiteral("%1 is not a folder").arg(folder);
    return QStringLiteral("could not create the folder %1").arg(folder);
}

// Zero bytes count as white space too, since the loop then never runs. The four characters are
// those JSON itself allows between tokens; any other byte leaves the text to the parser.
bool onlyWhiteSpace(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ')
            return false;
    }
    return true;
}

} // namespace

SyncFileState<QJsonObject> readObject(const QString& path, FileSystem& fileSystem)
{
    using State = SyncFileState<QJsonObject>;
    if (!fileSystem.exists(path))
        return State::failure(SyncFileStateKind::missing);
    const FileResult<QByteArray> read = fileSystem.readAll(path);
    if (!read.ok()) {
        // Replaced or removed by the sync tool between the check and the read.
        if (read.error().kind() == FileError::Kind::absent)
            return State::failure(SyncFileStateKind::missing);
        return State::failure(SyncFileStateKind::unreadable, read.error().description());
    }
    // This has to come before the parser, which reports a text without any value as an error and
    // would turn an empty file into a corrupted one.
    if (onlyWhiteSpace(*read))
        return State::failure(SyncFileStateKind::empty);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*read, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return State::failure(SyncFileStateKind::corrupted, QStringLiteral("invalid JSON at offset %1: %2")
                                                                .arg(parseError.offset)
                                                                .arg(parseError.errorString()));
    }
    // An array at the top level parses without error, so it is turned away here.
    if (!document.isObject())
        return State::failure(SyncFileStateKind::corrupted,
                              QStringLiteral("the document is not a JSON object"));
    return State::valid(document.object());
}

std::optional<QString> write(const QJsonObject& document, const QString& path, FileSystem& fileSystem)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (const FileResult<> made = fileSystem.createFolder(folder); !made.ok())
        return folderFailure(folder, made.error(), fileSystem);
    if (const FileResult<> written = fileSystem.writeAtomically(path, SyncJson::compact(document));
        !written.ok())
        return written.error().description();
    return std::nullopt;
}

std::optional<QString> quarantine(const QString& path, FileSystem& fileSystem, const QDateTime& now)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = FileName::extensionDot(name);
    // A name without an extension is the base as a whole, and the suffix then ends the new name.
    const QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot); // with its dot
    // Colons are not allowed in file names on some file systems.
    const QString stamp = SyncJson::dateText(now).replace(QLatin1Char(':'), QLatin1Char('-'));
    const QString stem = info.absolutePath() + QLatin1Char('/') + base + QStringLiteral(".corrupt-") + stamp;

    QString candidate = stem + extension;
    // Numbering starts at 2 because the plain name counts as the first. The check and the move are
    // separate steps, so the move is asked not to replace a file that took the name in between.
    for (int n = 2; fileSystem.exists(candidate); ++n)
        candidate = stem + QLatin1Char('-') + QString::number(n) + extension;
    if (!fileSystem.moveNoReplace(path, candidate).ok())
        return std::nullopt;
    return candidate;
}

} // namespace SyncStoreIO
