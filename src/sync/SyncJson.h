#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Strict reading and compact writing of the sync documents. Every reader returns nullopt on
// failure and puts a description naming the key into `error`.
namespace SyncJson {

// Internet date-time in UTC to the whole second, e.g. 2025-03-01T09:15:42Z.
QString dateText(const QDateTime& date);
// The same form; a zone offset (+01:00) is accepted too, fractions of a second are not.
std::optional<QDateTime> parseDate(const QString& text);

// Compact text with the members of every object in ascending key order.
QByteArray compact(const QJsonObject& object);

std::optional<QJsonObject> object(const QJsonObject& parent, const QString& key, QString* error);
std::optional<QJsonArray> array(const QJsonObject& parent, const QString& key, QString* error);
std::optional<QString> string(const QJsonObject& parent, const QString& key, QString* error);
std::optional<qint64> integer(const QJsonObject& parent, const QString& key, QString* error);
std::optional<bool> boolean(const QJsonObject& parent, const QString& key, QString* error);
std::optional<QDateTime> date(const QJsonObject& parent, const QString& key, QString* error);
std::optional<QStringList> stringList(const QJsonObject& parent, const QString& key, QString* error);

std::optional<QMap<QString, qint64>> integerMap(const QJsonObject& parent, const QString& key,
                                                QString* error);
// The written form integerMap reads back.
QJsonObject integerObject(const QMap<QString, qint64>& values);
std::optional<QMap<QString, QDateTime>> dateMap(const QJsonObject& parent, const QString& key,
                                                QString* error);

// The one case member of a tagged operation object among `cases`; fails unless exactly one
// of them is present.
std::optional<QString> caseKey(const QJsonObject& operation, const QStringList& cases, QString* error);

} // namespace SyncJson
