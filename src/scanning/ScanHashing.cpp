/*
 * Binds a scan's questions about file identity to a hash cache. The three-argument cached() builds
 * the callbacks, the shorter one supplies the SHA-1 calculator as reader, and shared() supplies
 * the process-wide cache.
 */
#include "scanning/ScanHashing.h"

#include "scanning/ROMHashCache.h"
#include "scanning/SHA1Calculator.h"

ScanHashing ScanHashing::cached(ROMHashCache& cache, FileDigest fileDigest, MemberDigests memberDigests)
{
    // The callbacks hold the cache by reference, so it must outlive every copy of them. Their
    // order here must match the field order of ScanHashing.
    return ScanHashing{
        [&cache](const QString& path, const Stamp& stamp, const std::optional<QString>& sha1) {
            return cache.isUnchanged(path, stamp, sha1);
        },
        [&cache, fileDigest](const QString& path, const Stamp& stamp) {
            // A stamp of 1000 bytes caps the digest at 1000 even if the file has since grown to
            // 1200.
            const std::optional<qint64> size = stamp ? std::optional(stamp->size) : std::nullopt;
            return cache.sha1(
                path, [&] { return fileDigest(path, size); }, stamp);
        },
        [&cache, memberDigests](const QString& path, const Stamp& stamp) {
            return cache.sha1s(
                path, [&] { return memberDigests(path); }, stamp);
        },
        [&cache] { cache.saveIfNeeded(); },
        [&cache] { cache.load(); },
        [&cache] { cache.release(); },
    };
}

ScanHashing ScanHashing::cached(ROMHashCache& cache)
{
    return cached(
        cache,
        [](const QString& path, std::optional<qint64> maxBytes) {
            return SHA1Calculator::calculateSHA1(path, maxBytes);
        },
        [](const QString& path) { return SHA1Calculator::calculateZipContentsSHA1(path); });
}

ScanHashing ScanHashing::shared()
{
    return cached(ROMHashCache::shared());
}
