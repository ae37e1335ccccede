#pragma once

#include "platform/FileResult.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A small file only its owner may read (settings that name an account). The folder is kept private
// (0700, a real folder owned by the user) and the file is written whole with mode 0600 from its
// first byte; neither is reached through a symbolic link.
namespace PrivateFile {

// The whole file; nullopt when it is missing, not a regular file, a link, larger than `maxBytes`
// or unreadable.
std::optional<QByteArray> read(const QString& path, qint64 maxBytes);

// Replaces the file atomically (a private temporary file beside it, synced, then renamed over it),
// creating its private folder when needed.
FileResult<> write(const QString& path, const QByteArray& data);

} // namespace PrivateFile
