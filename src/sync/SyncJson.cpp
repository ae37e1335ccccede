/*
 * Reads typed members out of JSON objects and converts dates and integer maps to their written
 * form. The member readers share one lookup that tells an absent key from a null value, then check
 * the type, so the error says which of these went wrong. Readers of richer values build on the
 * simpler ones and let their errors pass through unchanged. A list or map is returned whole or not
 * at all.
 */
#include "sync/SyncJson.h"

#include "core/JsonDecodeError.h"
#include "core/JsonReader.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace SyncJson {
namespace {

void setError(QString* error, JsonDecodeError::Kind kind, const QString& key)
{
    // A caller that does not want the text passes null, and no description is built.
    if (error)
        *error = JsonDecodeError{kind, key}.description();
}

// The present, non-null member or nullopt with the error set.
std::optional<QJsonValue> member(const QJsonObject& parent, const QString& key, QString* error)
{
    const auto it = parent.constFind(key);
    if (it == parent.constEnd()) {
        setError(error, JsonDecodeError::Kind::keyNotFound, key);
        return std::nullopt;
    }
    // An explicit null is reported as a missing value, so the type checks in the callers never see
    // one.
    if (it->isNull() || it->isUndefined()) {
        setError(error, JsonDecodeError::Kind::valueNotFound, key);
        return std::nullopt;
    }
    return *it;
}

} // namespace

QString dateText(const QDateTime& date)
{
    // The Z is literal text in the format, so without the conversion a local time would be
    // labelled as UTC. Fractions are cut: 09:15:42.900 is written as 09:15:42.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> parseDate(const QString& text)
{
    // Groups 1 to 6 are the date and time, 7 is the Z, and 8 to 10 are the sign, hours and minutes
    // of an offset.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:(Z)|([+-])(\d{2}):(\d{2}))$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks only digit counts; month 13, 30 February or second 60 is turned down
    // here.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime result(day, time, Qt::UTC);
    if (m.captured(7).isEmpty()) {
        const int hours = m.captured(9).toInt();
        const int minutes = m.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // The text shows local time at the offset, so UTC is the text minus the offset. For
        // 10:15:42+01:00 the offset is 3600 and the result 09:15:42; for -05:30 it is -19800,
        // which adds five and a half hours.
        const int offset = (hours * 3600 + minutes * 60) * (m.captured(8) == QLatin1String("-") ? -1 : 1);
        result = result.addSecs(-offset);
    }
    return result;
}

QByteArray compact(const QJsonObject& object)
{
    // QJsonObject keeps its members sorted by key, so the text is in ascending key order.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QJsonObject> object(const QJsonObject& parent, const QString& key, QString* error)
{
    const auto v = member(parent, key, error);
    if (!v)
        return std::nullopt;
    if (!v->isObject()) {
        setError(error, JsonDecodeError::Kind::typeMismatch, key);
        return std::nullopt;
    }
    return v->toObject();
}

std::optional<QJsonArray> array(const QJsonObject& parent, const QString& key, QString* error)
{
    const auto v = member(parent, key, error);
    if (!v)
        return std::nullopt;
    if (!v->isArray()) {
        setError(error, JsonDecodeError::Kind::typeMismatch, key);
        return std::nullopt;
    }
    return v->toArray();
}

std::optional<QString> string(const QJsonObject& parent, const QString& key, QString* error)
{
    const auto v = member(parent, key, error);
    if (!v)
        return std::nullopt;
    if (!v->isString()) {
        setError(error, JsonDecodeError::Kind::typeMismatch, key);
        return std::nullopt;
    }
    return v->toString();
}

std::optional<qint64> integer(const QJsonObject& parent, const QString& key, QString* error)
{
    const auto v = member(parent, key, error);
    if (!v)
        return std::nullopt;
    const auto i = jsonInteger(*v);
    if (!i)
        setError(error, JsonDecodeError::Kind::typeMismatch, key);
    return i;
}

std::optional<bool> boolean(const QJsonObject& parent, const QString& key, QString* error)
{
    const auto v = member(parent, key, error);
    if (!v)
        return std::nullopt;
    if (!v->isBool()) {
        setError(error, JsonDecodeError::Kind::typeMismatch, key);
        return std::nullopt;
    }
    return v->toBool();
}

std::optional<QDateTime> date(const QJsonObject& parent, const QString& key, QString* error)
{
    const auto text = string(parent, key, error);
    if (!text)
        return std::nullopt;
    const auto parsed = parseDate(*text);
    // A value that is not a string has already failed as a type mismatch in string(); text that is
    // no date is corrupted data.
    if (!parsed)
        setError(error, JsonDecodeError::Kind::dataCorrupted, key);
    return parsed;
}

std::optional<QStringList> stringList(const QJsonObject& parent, const QString& key, QString* error)
{
    const auto items = array(parent, key, error);
    if (!items)
        return std::nullopt;
    QStringList list;
    list.reserve(items->size());
    // One item of another type fails the whole list, and the error names the list's key, not the
    // item's position.
    for (const QJsonValue& item : *items) {
        if (!item.isString()) {
            setError(error, JsonDecodeError::Kind::typeMismatch, key);
            return std::nullopt;
        }
        list.append(item.toString());
    }
    return list;
}

std::optional<QMap<QString, qint64>> integerMap(const QJsonObject& parent, const QString& key, QString* error)
{
    const auto members = object(parent, key, error);
    if (!members)
        return std::nullopt;
    QMap<QString, qint64> map;
    for (auto it = members->constBegin(); it != members->constEnd(); ++it) {
        const auto value = jsonInteger(it.value());
        if (!value) {
            // The error names the inner member by a dotted path: member a of counts is reported as
            // counts.a. An empty object is no error and gives an empty map.
            setError(error, JsonDecodeError::Kind::typeMismatch, key + QLatin1Char('.') + it.key());
            return std::nullopt;
        }
        map.insert(it.key(), *value);
    }
    return map;
}

std::optional<QMap<QString, QDateTime>> dateMap(const QJsonObject& parent, const QString& key, QString* error)
{
    const auto members = object(parent, key, error);
    if (!members)
        return std::nullopt;
    QMap<QString, QDateTime> map;
    for (auto it = members->constBegin(); it != members->constEnd(); ++it) {
        // A null inside the map counts as a type mismatch here, since these values do not go
        // through member().
        const auto value = it.value().isString() ? parseDate(it.value().toString()) : std::nullopt;
        if (!value) {
            setError(error,
                     it.value().isString() ? JsonDecodeError::Kind::dataCorrupted
                                           : JsonDecodeError::Kind::typeMismatch,
                     key + QLatin1Char('.') + it.key());
            return std::nullopt;
        }
        map.insert(it.key(), *value);
    }
    return map;
}

std::optional<QString> caseKey(const QJsonObject& operation, const QStringList& cases, QString* error)
{
    // Members outside the list are ignored, and a null member still counts as present. With cases
    // a and b, an object holding a and x gives a; one holding both or neither fails.
    QStringList present;
    for (const QString& name : cases) {
        if (operation.contains(name))
            present.append(name);
    }
    if (present.size() != 1) {
        if (error)
            *error = QStringLiteral("Invalid number of keys found, expected one.");
        return std::nullopt;
    }
    return present.first();
}

QJsonObject integerObject(const QMap<QString, qint64>& values)
{
    QJsonObject o;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

} // namespace SyncJson
