/*
 * Turns the outcome of the library check into what is logged and shown. The notice starts empty,
 * and the switch on the result's kind fills it; a healthy result leaves it empty, so nothing is
 * reported. Paths are cut down to file names, and an absent damaged copy gets a placeholder, one
 * for the log and another for the notice.
 */
#include "library/LibraryRecoveryResult.h"

#include <QFileInfo>

namespace {

QString fileName(const std::optional<QString>& path, const QString& absent)
{
    return path ? QFileInfo(*path).fileName() : absent;
}

const QString logAbsent = QStringLiteral("n/a");
const QString noticeAbsent = QStringLiteral("—");

} // namespace

LibraryRecoveryNotice recoveryNotice(const LibraryRecoveryResult& result)
{
    LibraryRecoveryNotice notice;
    switch (result.kind) {
    case LibraryRecoveryResult::Kind::healthy:
        break;
    case LibraryRecoveryResult::Kind::unreadable:
        // The file still exists and may hold a good library, so this is the one kind that blocks
        // writes.
        notice.blocksWrites = true;
        notice.logEntry =
            QStringLiteral("🚫 Library.json cannot be read: %1. It will not be overwritten this session.")
                .arg(result.error);
        notice.noticeKey = QStringLiteral("library_unreadable_notice");
        notice.noticeArguments = {result.error};
        break;
    case LibraryRecoveryResult::Kind::unrecoverable:
        notice.logEntry =
            QStringLiteral("🚨 Library.json was damaged and no valid backup exists. Damaged copy: %1")
                .arg(fileName(result.corruptCopy, logAbsent));
        notice.noticeKey = QStringLiteral("library_corrupt_no_backup");
        notice.noticeArguments = {fileName(result.corruptCopy, noticeAbsent)};
        break;
    case LibraryRecoveryResult::Kind::recovered:
        // Both names go in through one arg call, so a "%3" inside the snapshot's name is not taken
        // for a placeholder.
        notice.logEntry =
            QStringLiteral("♻️ Library.json was damaged; restored %1 games from %2. Damaged copy: %3")
                .arg(result.gameCount)
                .arg(QFileInfo(result.restoredFrom).fileName(), fileName(result.corruptCopy, logAbsent));
        notice.noticeKey = QStringLiteral("library_recovered_notice");
        // The order differs from the log entry's: damaged copy, snapshot, then count.
        notice.noticeArguments = {fileName(result.corruptCopy, noticeAbsent),
                                  QFileInfo(result.restoredFrom).fileName(),
                                  QVariant::fromValue<qint64>(result.gameCount)};
        notice.noticeCount = result.gameCount;
        break;
    }
    return notice;
}
