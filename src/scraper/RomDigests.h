#pragma once

#include "platform/CancelToken.h"

#include <QString>

// The MD5 and SHA-1 digests of a ROM file (lower-case hexadecimal), read once in 1 MiB blocks.
struct RomDigests {
    QString md5;
    QString sha1;

    // Only a regular file is read (opened without blocking, so a FIFO or device is refused before
    // any read). Blocking I/O: call it off the GUI thread. Throws ScreenScraperError (fileUnreadable) with
    // the reason, and TaskCancelled when `cancel` is set between blocks.
    static RomDigests of(const QString& path, const CancelToken& cancel = {});
};
