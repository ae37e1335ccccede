#include "library/LibraryJsonFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace LibraryJsonFile {

namespace {

// Where the first non-finite number sits ("[3].votoStelle"), or nullopt when every number
// can be written. The path is built only on the way back from a find.
std::optional<QString> nonFiniteNumber(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return std::isfinite(value.toDouble()) ? std::nullopt : std::optional<QString>(QString());
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            if (auto found = nonFiniteNumber(array.at(i)))
                return QString(QLatin1Char('[') + QString::number(i) + QLatin1Char(']') + *found);
        return std::nullopt;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (auto found = nonFiniteNumber(it.value()))
                return QString(QLatin1Char('.') + it.key() + *found);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

QByteArray encode(const QList<Game>& games)
{
    // QJsonObject keeps its keys sorted, so the indented form is also key-sorted.
    return QJsonDocument(gamesToJson(games)).toJson(QJsonDocument::Indented);
}

std::optional<QByteArray> encodeChecked(const QList<Game>& games, QString* errorText)
{
    const QJsonArray array = gamesToJson(games);
    if (const auto where = nonFiniteNumber(array)) {
        if (errorText)
            *errorText =
                QStringLiteral("the number at %1 is not finite and cannot be written as JSON").arg(*where);
        return std::nullopt;
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

} // namespace LibraryJsonFile
