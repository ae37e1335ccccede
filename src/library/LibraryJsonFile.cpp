#include "library/LibraryJsonFile.h"

#include <QJsonDocument>
#include <QSaveFile>

namespace LibraryJsonFile {

QByteArray encode(const QList<Game>& games)
{
    // QJsonObject keeps its keys sorted, so the indented form is also key-sorted.
    return QJsonDocument(gamesToJson(games)).toJson(QJsonDocument::Indented);
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* errorText)
{
    QSaveFile file(path);
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!written && errorText)
        *errorText = file.errorString();
    return written;
}

} // namespace LibraryJsonFile
