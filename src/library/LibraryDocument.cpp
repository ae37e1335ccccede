#include "library/LibraryDocument.h"

#include "library/LibraryJsonFile.h"
#include "platform/FileSystem.h"

namespace LibraryDocument {

QString defaultFileName(const QDateTime& now)
{
    return QStringLiteral("games_") + now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
           QStringLiteral(".json");
}

std::optional<QString> write(const QList<Game>& games, const QString& path, FileSystem& files)
{
    QString errorText;
    const std::optional<QByteArray> bytes = LibraryJsonFile::encodeChecked(games, &errorText);
    if (!bytes)
        return errorText;
    if (const FileResult<> written = files.writeAtomically(path, *bytes); !written.ok())
        return written.error().description();
    return std::nullopt;
}

std::variant<QList<Game>, QString> read(const QString& path, const FileSystem& files)
{
    const FileResult<QByteArray> bytes = files.readAll(path);
    if (!bytes.ok())
        return bytes.error().description();
    QString errorText;
    std::optional<QList<Game>> games = gamesFromJsonData(*bytes, &errorText);
    if (!games)
        return errorText;
    return std::move(*games);
}

} // namespace LibraryDocument
