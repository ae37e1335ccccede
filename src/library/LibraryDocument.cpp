/*
 * Writes a game list to a chosen path as a JSON document and reads one back, turning what goes
 * wrong into a LibraryDocumentFailure of a fitting kind. Writing judges the path's text first,
 * then what sits at the path, and encodes the games only after that, so the atomic write at the
 * end is the one step that changes the disk. Reading parses once and sorts out the cause only when
 * no games came back.
 */
#include "library/LibraryDocument.h"

#include "core/FileName.h"
#include "core/GameListReader.h"
#include "library/LibraryJsonFile.h"
#include "platform/FileSystem.h"

#include <algorithm>

namespace LibraryDocument {
namespace {

using Kind = LibraryDocumentFailure::Kind;

LibraryDocumentFailure failure(Kind kind, const QString& detail = {})
{
    LibraryDocumentFailure failed;
    failed.kind = kind;
    failed.detail = detail;
    return failed;
}

} // namespace

QString defaultFileName(const QDateTime& now)
{
    return QStringLiteral("games_") + now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
           QStringLiteral(".json");
}

std::optional<LibraryDocumentFailure> write(const QList<Game>& games, const QString& path, FileSystem& files)
{
    // The system would read a path only up to a NUL, and write another file.
    if (path.contains(QChar(u'\0')))
        return failure(Kind::nameHasNul);
    // Without a slash lastIndexOf gives -1, so the whole path is the name; "/a/b.json" gives
    // "b.json".
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (FileName::unfitName(name) == FileName::Unfit::tooLong) {
        LibraryDocumentFailure failed = failure(Kind::nameTooLong);
        failed.nameBytes = FileName::nameBytes(name);
        return failed;
    }
    // A pipe or device would be replaced by a regular file; a folder cannot be.
    if (const FileResult<FileSystem::Info> existing = files.info(path, FileSystem::Links::follow);
        existing.ok() && existing->type != FileSystem::Info::Type::file)
        return failure(Kind::notAFile);
    QString errorText;
    const std::optional<QByteArray> bytes = LibraryJsonFile::encodeChecked(games, &errorText);
    if (!bytes)
        return failure(Kind::cannotWrite, errorText);
    if (const FileResult<> written = files.writeAtomically(path, *bytes); !written.ok())
        return failure(Kind::cannotWrite, written.error().description());
    return std::nullopt;
}

std::variant<QList<Game>, LibraryDocumentFailure> read(const QString& path, const FileSystem& files)
{
    const FileResult<QByteArray> bytes = files.readAll(path);
    if (!bytes.ok())
        return failure(Kind::cannotRead, bytes.error().description());
    QString errorText;
    qsizetype syntaxErrorAt = -1;
    qsizetype failedRecord = -1;
    std::optional<QList<Game>> games =
        GameListReader::read(*bytes, &errorText, &syntaxErrorAt, &failedRecord);
    if (games)
        return std::move(*games);
    // The order of these tests picks the kind: a blank text is told apart before the parser's
    // positions count, and a failing record goes before a syntax error.
    if (bytes->trimmed().isEmpty())
        return failure(Kind::blank, errorText);
    if (failedRecord >= 0) {
        LibraryDocumentFailure bad = failure(Kind::badRecord, errorText);
        bad.record = failedRecord + 1;
        return bad;
    }
    // Still -1 when the parser placed no syntax error: the text is then taken as JSON of another
    // shape.
    if (syntaxErrorAt < 0)
        return failure(Kind::notALibrary, errorText);
    LibraryDocumentFailure damaged = failure(Kind::damaged, errorText);
    // Counts the line feeds before the error: in "[\n{\n?" the offset 4 has two before it, so the
    // line is 3. The clamp keeps first() within the bytes.
    damaged.line = bytes->first(std::clamp<qsizetype>(syntaxErrorAt, 0, bytes->size())).count('\n') + 1;
    return damaged;
}

} // namespace LibraryDocument
