/*
 * Builds the results of a guarded library write, one factory for each way it can end. The failures
 * share a helper that pairs a cause the caller can branch on with a finished text it can log.
 * Refusing an empty overwrite is a kind of its own, with neither cause nor text.
 */
#include "library/LibraryWriteOutcome.h"

namespace {

LibraryWriteOutcome failed(LibraryWriteFailure failure, const QString& reason)
{
    // The values go by position, so they must follow the order of the struct's fields; the count
    // is 0 because nothing was written.
    return {LibraryWriteOutcome::Kind::failed, 0, failure, reason, false};
}

} // namespace

LibraryWriteOutcome LibraryWriteOutcome::written(qint64 count)
{
    return {Kind::written, count, std::nullopt, QString(), false};
}

LibraryWriteOutcome LibraryWriteOutcome::alreadyOnDisk(qint64 count)
{
    // Still of kind `written`, so code that checks only the kind treats it as a success; the flag
    // alone tells the two apart.
    LibraryWriteOutcome outcome = written(count);
    outcome.unchanged = true;
    return outcome;
}

LibraryWriteOutcome LibraryWriteOutcome::refusedEmptyOverwrite()
{
    // `failure` stays empty here, so an empty `failure` does not prove that the list was written;
    // `kind` has to be checked.
    return {Kind::refusedEmptyOverwrite, 0, std::nullopt, QString(), false};
}

LibraryWriteOutcome LibraryWriteOutcome::unreadable(const QString& description)
{
    return failed(LibraryWriteFailure::unreadable, QStringLiteral("Library.json is unreadable (") +
                                                       description + QStringLiteral("); not overwriting it"));
}

LibraryWriteOutcome LibraryWriteOutcome::corruptNotPreserved()
{
    return failed(LibraryWriteFailure::corruptNotPreserved,
                  QStringLiteral("Library.json is corrupt and could not be preserved; not overwriting it"));
}

LibraryWriteOutcome LibraryWriteOutcome::cannotEncode(const QString& description)
{
    return failed(LibraryWriteFailure::cannotEncode, QStringLiteral("cannot encode library: ") + description);
}

LibraryWriteOutcome LibraryWriteOutcome::decodedCountMismatch(qint64 decoded, qint64 expected)
{
    // With 3 decoded and 5 expected the text reads "encoded library decodes to 3 games, expected
    // 5".
    return failed(
        LibraryWriteFailure::decodedCountMismatch,
        QStringLiteral("encoded library decodes to %1 games, expected %2").arg(decoded).arg(expected));
}

LibraryWriteOutcome LibraryWriteOutcome::cannotCreateFolder(const QString& folder, const QString& description)
{
    return failed(LibraryWriteFailure::cannotCreateFolder,
                  QStringLiteral("cannot create ") + folder + QStringLiteral(": ") + description);
}

LibraryWriteOutcome LibraryWriteOutcome::cannotWrite(const QString& description)
{
    return failed(LibraryWriteFailure::cannotWrite,
                  QStringLiteral("cannot write Library.json: ") + description);
}
