#pragma once

#include "core/Game.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

class FileSystem;

// The library export document: the games as one JSON array, in the library file's own form.
// Its reads and writes take a while for a large library and may run on any thread.
namespace LibraryDocument {

// "games_" + the local date and time + ".json".
QString defaultFileName(const QDateTime& now = QDateTime::currentDateTime());

// Encodes `games` and writes them to `path` in one atomic step. The error's text when it failed.
std::optional<QString> write(const QList<Game>& games, const QString& path, FileSystem& files);

// The games of the document at `path` (read by the library file's own reader), or the error's
// text naming the failing key.
std::variant<QList<Game>, QString> read(const QString& path, const FileSystem& files);

} // namespace LibraryDocument
