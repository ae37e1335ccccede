#pragma once

#include <QString>

// A failed file operation: the errno the system gave and the item it was about.
struct FileError {
    // How a caller tells "not there" from "not allowed" from "the volume is away".
    enum class Kind { permissionDenied, absent, unavailable, ioError };

    int code = 0;
    QString path;

    Kind kind() const { return classify(code); }
    // The system's text for the code ("Permission denied").
    QString description() const;
    // "<path>: <description>", for failures that may lie deep below the item asked for.
    QString describedWithPath() const;

    // EPERM, EACCES: permission denied; ENOENT, ENOTDIR: absent; the errors of a device, medium
    // or network that is away: unavailable; anything else: an I/O error.
    static Kind classify(int code);

    friend bool operator==(const FileError&, const FileError&) = default;
};
