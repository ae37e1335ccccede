/*
 * Grades a journal file by how much of it can be used, and writes or deletes it. A read goes from
 * the state of the file to its version, then to a strict pass over the operations, and ends in a
 * partial result only when some elements decoded and others did not. The decoder is handed in, so
 * this code deals in plain JSON values and the header's templates add the operation type.
 */
#include "sync/SyncJournalIO.h"

#include "sync/SyncJson.h"

#include <cerrno>

namespace SyncJournalIO {

QString emptyFileError()
{
    return QStringLiteral("the file holds no data");
}

SyncJournalRead<QJsonValue> readElements(const QString& path, FileSystem& fileSystem,
                                         const ElementDecoder& decodes)
{
    using Read = SyncJournalRead<QJsonValue>;
    Read out;
    const SyncFileState<QJsonObject> file = SyncStoreIO::readObject(path, fileSystem);
    switch (file.kind) {
    case SyncFileStateKind::missing:
        out.result = Read::Result::none;
        return out;
    case SyncFileStateKind::unreadable:
        out.result = Read::Result::unreadable;
        out.error = file.error;
        return out;
    case SyncFileStateKind::empty:
        // A file with no content is damage, not absence: only a missing file gives none.
        out.result = Read::Result::corrupted;
        out.error = emptyFileError();
        return out;
    case SyncFileStateKind::corrupted:
        out.result = Read::Result::corrupted;
        out.error = file.error;
        return out;
    case SyncFileStateKind::valid:
        break;
    }
    const QJsonObject& journal = *file.value;

    // The version decides before anything else is looked at.
    QString error;
    const auto version = SyncJson::integer(journal, QStringLiteral("version"), &error);
    if (!version) {
        out.result = Read::Result::corrupted;
        out.error = error;
        return out;
    }
    if (*version != currentVersion) {
        out.result = Read::Result::unsupportedVersion;
        out.version = *version;
        return out;
    }

    // Strict: every member present and every operation decoding.
    QString strictError;
    const auto elements = SyncJson::array(journal, QStringLiteral("operations"), &strictError);
    QList<QJsonValue> kept;
    if (elements) {
        // The loop runs on after a failure so that later good elements are still kept, while only
        // the first error is reported. If the second of three fails, the text starts with
        // operations[1] and two elements stay in kept.
        for (qsizetype i = 0; i < elements->size(); ++i) {
            QString elementError;
            if (decodes(elements->at(i), &elementError))
                kept.append(elements->at(i));
            else if (strictError.isEmpty())
                strictError = QStringLiteral("operations[%1]: %2").arg(i).arg(elementError);
        }
    }
    // Only presence and type are checked; the name is not compared with any store.
    if (elements && strictError.isEmpty())
        SyncJson::string(journal, QStringLiteral("store"), &strictError);
    if (strictError.isEmpty()) {
        out.result = Read::Result::valid;
        out.operations = kept;
        return out;
    }

    // Lenient: keep what decodes, but only when something was really dropped.
    const qsizetype dropped = elements ? elements->size() - kept.size() : 0;
    // Three good operations without a store member give dropped 0, hence corrupted; three with one
    // bad give salvaged, with two kept and dropped 1.
    if (kept.isEmpty() || dropped == 0) {
        out.result = Read::Result::corrupted;
        out.error = strictError;
        return out;
    }
    out.result = Read::Result::salvaged;
    out.operations = kept;
    out.dropped = dropped;
    return out;
}

std::optional<QString> remove(const QString& path, FileSystem& fileSystem)
{
    if (!fileSystem.exists(path))
        return std::nullopt;
    // The file can vanish between the check above and this call, so ENOENT counts as success.
    if (const FileResult<> removed = fileSystem.removeFile(path);
        !removed.ok() && removed.error().code != ENOENT)
        return removed.error().description();
    return std::nullopt;
}

std::optional<QString> writeElements(const QJsonArray& operations, const QString& storePath,
                                     const QString& journalPath, FileSystem& fileSystem)
{
    // readElements needs all three members for a valid result.
    const QJsonObject journal{
        {QStringLiteral("operations"), operations},
        {QStringLiteral("store"), QFileInfo(storePath).fileName()},
        {QStringLiteral("version"), currentVersion},
    };
    return SyncStoreIO::write(journal, journalPath, fileSystem);
}

} // namespace SyncJournalIO
