#include "sync/SyncStoreIO.h"

#include "sync/SyncJson.h"

#include <QFileInfo>
#include <QJsonDocument>

namespace SyncStoreIO {
namespace {

bool onlyWhiteSpace(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ')
            return false;
    }
    return true;
}

} // namespace

SyncFileState<QJsonObject> readObject(const QString& path, SyncFileSystem& fileSystem)
{
    using State = SyncFileState<QJsonObject>;
    if (!fileSystem.exists(path))
        return State::failure(SyncFileStateKind::missing);
    const SyncFileSystem::Read read = fileSystem.readAll(path);
    if (!read.ok()) {
        // Replaced or removed by the sync tool between the check and the read.
        if (read.absent)
            return State::failure(SyncFileStateKind::missing);
        return State::failure(SyncFileStateKind::unreadable, read.error);
    }
    if (onlyWhiteSpace(read.bytes))
        return State::failure(SyncFileStateKind::empty);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(read.bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return State::failure(SyncFileStateKind::corrupted, QStringLiteral("invalid JSON at offset %1: %2")
                                                                .arg(parseError.offset)
                                                                .arg(parseError.errorString()));
    }
    if (!document.isObject())
        return State::failure(SyncFileStateKind::corrupted,
                              QStringLiteral("the document is not a JSON object"));
    return State::valid(document.object());
}

std::optional<QString> write(const QJsonObject& document, const QString& path, SyncFileSystem& fileSystem)
{
    if (auto error = fileSystem.makeFolder(QFileInfo(path).absolutePath()))
        return error;
    return fileSystem.writeAtomically(path, SyncJson::compact(document));
}

std::optional<QString> quarantine(const QString& path, SyncFileSystem& fileSystem, const QDateTime& now)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString(); // with its dot
    const QString stamp = SyncJson::dateText(now).replace(QLatin1Char(':'), QLatin1Char('-'));
    const QString stem = info.absolutePath() + QLatin1Char('/') + base + QStringLiteral(".corrupt-") + stamp;

    QString candidate = stem + extension;
    for (int n = 2; fileSystem.exists(candidate); ++n)
        candidate = stem + QLatin1Char('-') + QString::number(n) + extension;
    if (!fileSystem.moveNoReplace(path, candidate))
        return std::nullopt;
    return candidate;
}

} // namespace SyncStoreIO
