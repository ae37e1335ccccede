#pragma once

#include "core/Game.h"
#include "scanning/ScanHashing.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

// SHA-1 identification of ROM files and of the files inside zip archives. Digests are
// 40 lower-case hexadecimal digits.
namespace SHA1Calculator {

struct BatchResult {
    QHash<QUuid, QString> singleSHA1s;    // game id -> digest of the whole ROM file
    QHash<QUuid, QStringList> arraySHA1s; // game id -> digests of the zip's members
};

// Called on the main thread after each game with (games done, games in total).
using ProgressCallback = std::function<void(int completed, int total)>;

// Reading a byte source: fills up to `size` bytes, returns the count, 0 at the end,
// negative on error.
using ReadFunction = std::function<qint64(char* buffer, qint64 size)>;

// Limits on reading one archive. Tests inject small limits and a clock that jumps.
struct ZipLimits {
    qint64 maxExpandedBytes = 4294967296LL; // inclusive
    std::chrono::milliseconds timeLimit = std::chrono::seconds(300);
    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };
};

inline constexpr qint64 readChunkSize = 65536;

// The games whose romSHA1 is absent or empty, and the zip games whose romSHA1s is, in
// library order.
QList<Game> gamesNeedingHashes(const QList<Game>& games);

// Hashes what the games that need it lack, as many at once as there are processors,
// through `hashing` (the hash cache: an unchanged file is not read again). A game whose
// file cannot be read has no entry. Must be awaited on a thread with an event loop
// (normally the main thread).
QCoro::Task<BatchResult> calculateSHA1ForGames(QList<Game> games, ProgressCallback progressCallback = {},
                                               ScanHashing hashing = ScanHashing::shared());

// Reading an open file: fills up to `size` bytes from `fd`, returns the count, 0 at the end,
// negative on error.
using FileReadFunction = std::function<qint64(int fd, char* buffer, qint64 size)>;

// Digest of a regular file, streamed: of its first `maxBytes` bytes (the size the caller saw),
// else of as many as it held when opened, so a file still growing (a copy under way) never holds
// the reader. nullopt when it cannot be read.
std::optional<QString> calculateSHA1(const QString& path, std::optional<qint64> maxBytes = std::nullopt);
// The same with the file's reads made through `read` (tests grow the file as it is read).
std::optional<QString> calculateSHA1(const QString& path, std::optional<qint64> maxBytes,
                                     const FileReadFunction& read);

// Digest of what `read` yields, up to `maxBytes` bytes when given; nullopt when a read fails
// part-way, so a damaged file never passes for the digest of its first bytes.
std::optional<QString> sha1OfStream(const ReadFunction& read, std::optional<qint64> maxBytes = std::nullopt);

// Digests of the regular-file members of a zip archive whose own name does not begin
// with ".", in archive order, read in-process (symbolic-link entries are never followed).
// nullopt when the archive is missing or damaged (CRC, truncation, encryption,
// unsupported method), expands beyond the size limit, takes longer than the time limit,
// or has no member to hash.
std::optional<QStringList> calculateZipContentsSHA1(const QString& path, const ZipLimits& limits = {});

} // namespace SHA1Calculator
