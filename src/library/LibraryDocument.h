#pragma once

#include "core/Game.h"
#include "library/LibraryDocumentFailure.h"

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

// Encodes `games` and writes them to `path` in one atomic step. Only a regular file is replaced:
// a folder, pipe or device at the path is left as it is, and so is every file when the name is
// one no folder takes. Why it failed, when it did.
std::optional<LibraryDocumentFailure> write(const QList<Game>& games, const QString& path, FileSystem& files);

// The games of the document at `path` (read by the library file's own reader), or why there are
// none: an unreadable file, a blank one, a text that is no JSON (and where), or JSON that is no
// list of games (the parser's text names the failing record and key).
std::variant<QList<Game>, LibraryDocumentFailure> read(const QString& path, const FileSystem& files);

} // namespace LibraryDocument
