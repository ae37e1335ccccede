#pragma once

#include "platform/FileSystem.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ROMHashCache;

// What the scan asks about a ROM file's identity: whether a known file is unchanged since its
// digests were taken, and the digests themselves (remembered ones where the file is unchanged).
struct ScanHashing {
    using Stamp = std::optional<FileSystem::Stamp>;
    // A file's digest; with `maxBytes`, of that many bytes at most.
    using FileDigest =
        std::function<std::optional<QString>(const QString& path, std::optional<qint64> maxBytes)>;
    using MemberDigests = std::function<std::optional<QStringList>(const QString& path)>;

    // `stamp`, here and below: the file's size and time as the caller read them (the scan's walk);
    // nullopt reads them. May be asked from several threads at once. `sha1`: the known record's
    // digest; the file counts as unchanged only while the digest kept for it is that one.
    std::function<bool(const QString& path, const Stamp& stamp, const std::optional<QString>& sha1)>
        isUnchanged;
    // SHA-1 of the file as far as the stamp's size: bytes added since are left for the next scan.
    std::function<std::optional<QString>(const QString& path, const Stamp& stamp)> sha1;
    // SHA-1s of the members of a zip archive.
    std::function<std::optional<QStringList>(const QString& path, const Stamp& stamp)> zipMemberSHA1s;
    // Keeps what was learnt for the next scan.
    std::function<void()> save;
    // Reads what earlier scans learnt, ahead of the first question; none: read when first asked.
    std::function<void()> load;
    // Lets go of what is kept in memory once it is saved; the next question reads it again.
    std::function<void()> release;

    // Through `cache`: a file is read (with `fileDigest`, `memberDigests`) only when the cache
    // holds nothing for its current size and date.
    static ScanHashing cached(ROMHashCache& cache, FileDigest fileDigest, MemberDigests memberDigests);
    // Through `cache` with the SHA-1 calculator.
    static ScanHashing cached(ROMHashCache& cache);
    // Through the process-wide hash cache.
    static ScanHashing shared();
};
