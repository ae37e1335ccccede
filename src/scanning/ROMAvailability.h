#pragma once

// Whether a ROM file can be seen, is certainly gone, or cannot be judged.
enum class ROMAvailability {
    present,
    missing, // the nearest existing folder above it is readable and the file is not there
    unknown, // out of reach: unreadable folder, unmounted volume, dangling link, ...
};
