#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Why a guarded write of the library file wrote nothing.
enum class LibraryWriteFailure {
    unreadable,          // the file on disk could not be read
    corruptNotPreserved, // the file on disk is damaged and could not be set aside
    cannotEncode,        // the list did not encode, or its encoding did not read back
    decodedCountMismatch,
    cannotCreateFolder,
    cannotWrite,
};

// The result of one guarded write. `reason` is the fixed English text the caller logs.
struct LibraryWriteOutcome {
    enum class Kind { written, failed, refusedEmptyOverwrite };

    Kind kind = Kind::failed;
    qint64 count = 0;                           // games written (written)
    std::optional<LibraryWriteFailure> failure; // (failed)
    QString reason;                             // (failed)
    bool unchanged = false;                     // (written) the file already held exactly this list

    static LibraryWriteOutcome written(qint64 count);
    // Nothing to do: the file's bytes are the list's encoding already.
    static LibraryWriteOutcome alreadyOnDisk(qint64 count);
    // An empty list would have replaced a library that holds games.
    static LibraryWriteOutcome refusedEmptyOverwrite();

    static LibraryWriteOutcome unreadable(const QString& description);
    static LibraryWriteOutcome corruptNotPreserved();
    static LibraryWriteOutcome cannotEncode(const QString& description);
    static LibraryWriteOutcome decodedCountMismatch(qint64 decoded, qint64 expected);
    static LibraryWriteOutcome cannotCreateFolder(const QString& folder, const QString& description);
    static LibraryWriteOutcome cannotWrite(const QString& description);

    friend bool operator==(const LibraryWriteOutcome&, const LibraryWriteOutcome&) = default;
};
