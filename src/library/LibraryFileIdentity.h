#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

// Which file sits at a path and whether it changed: any rewrite, replacement, or change of
// size, contents time or status (permissions) gives a different identity.
struct LibraryFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    long long changedSeconds = 0;
    long changedNanoseconds = 0;

    // Nothing when the path cannot be examined.
    static std::optional<LibraryFileIdentity> of(const QString& path);

    friend bool operator==(const LibraryFileIdentity&, const LibraryFileIdentity&) = default;
};
