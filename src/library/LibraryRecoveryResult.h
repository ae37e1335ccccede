#pragma once

#include "core/Game.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

// What the check of the library file before a load found, and did.
struct LibraryRecoveryResult {
    enum class Kind {
        healthy,       // readable and decodable, or missing with no usable snapshot
        recovered,     // a snapshot was copied over a damaged or missing file
        unrecoverable, // damaged (empty or undecodable) and no usable snapshot
        unreadable,    // the file exists but its bytes cannot be read
    };

    Kind kind = Kind::healthy;
    QString restoredFrom;               // recovered: the snapshot's path
    std::optional<QString> corruptCopy; // recovered, unrecoverable: where the damaged file went
    qint64 gameCount = 0;               // recovered: games in the snapshot
    QString error;                      // unreadable: the system's description

    // healthy: the file as the check read and decoded it, so the load need not read it again.
    struct Contents {
        qint64 size = 0;
        QList<Game> games;
    };
    std::optional<Contents> contents;

    static LibraryRecoveryResult healthyFile(std::optional<Contents> contents = std::nullopt)
    {
        LibraryRecoveryResult result;
        result.contents = std::move(contents);
        return result;
    }
    static LibraryRecoveryResult recovered(const QString& from, const std::optional<QString>& corruptCopy,
                                           qint64 gameCount)
    {
        return {Kind::recovered, from, corruptCopy, gameCount, {}, {}};
    }
    static LibraryRecoveryResult unrecoverable(const std::optional<QString>& corruptCopy)
    {
        return {Kind::unrecoverable, {}, corruptCopy, 0, {}, {}};
    }
    static LibraryRecoveryResult unreadable(const QString& error)
    {
        return {Kind::unreadable, {}, {}, 0, error, {}};
    }
};

// How the library manager reports a recovery: the write block, the log entry and the
// notice shown to the user (a string-table key and its format arguments).
struct LibraryRecoveryNotice {
    bool blocksWrites = false;
    std::optional<QString> logEntry;
    std::optional<QString> noticeKey;
    QVariantList noticeArguments;
    // The count that picks the notice's singular or plural text, when it has one.
    std::optional<qint64> noticeCount;
};

LibraryRecoveryNotice recoveryNotice(const LibraryRecoveryResult& result);
