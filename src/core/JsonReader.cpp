/*
 * Reads typed values out of one JSON object and remembers the first thing that went wrong. The
 * public getters go through value(), which handles absent and null keys, and mostly through
 * typed(), which also checks the JSON type. Once an error is stored, value() returns nullopt for
 * each later key, so a caller can read all its fields in a row and test failed() once. The object
 * is held by reference and must outlive the reader.
 */
#include "core/JsonReader.h"

#include "core/ReferenceDate.h"

#include <QJsonArray>

#include <cmath>

std::optional<qint64> jsonInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Integers that fit 64 bits are kept as such by the parser; read them without a double, which
    // would round 2^63 - 1 up and out of range.
    const QVariant stored = value.toVariant();
    // The minimum is a value like any other (the parser also reads integer text just below the
    // range as the minimum, as it reads any number it rounds into range).
    if (stored.typeId() == QMetaType::LongLong)
        return stored.toLongLong();
    // Anything else arrived as a double ("3.0", "1e3", or digits too many for 64 bits).
    const double d = value.toDouble();
    // Whole numbers written as doubles pass: "1e3" gives 1000, while "3.5" truncates to 3, differs
    // from itself and is refused.
    if (!std::isfinite(d) || std::trunc(d) != d)
        return std::nullopt;
    // +-2^63 as a double can only come from text beyond the 64-bit range.
    if (d <= -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    // The range check above keeps this cast defined, as converting an out-of-range double to an
    // integer is undefined behaviour.
    return static_cast<qint64>(d);
}

std::optional<QUuid> parseUuid(const QString& text)
{
    // QUuid::fromString also takes text in braces, which is 38 characters long, so the length is
    // checked first.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    // fromString reports failure with the null UUID, so a null result counts as valid only when
    // the text really spells out the all-zero UUID.
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return uuid;
}

QString uuidText(const QUuid& uuid)
{
    // QUuid writes its hex digits in lower case, hence the conversion.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

void JsonReader::fail(JsonDecodeError::Kind kind, const QString& key)
{
    // Later failures are dropped, so the reported key is the first one that failed in the order of
    // the reads.
    if (!m_error)
        m_error = JsonDecodeError{kind, key};
}

std::optional<QJsonValue> JsonReader::value(const QString& key, bool required)
{
    if (m_error)
        return std::nullopt;
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd()) {
        if (required)
            fail(JsonDecodeError::Kind::keyNotFound, key);
        return std::nullopt;
    }
    // A null counts as missing: an error for a required key, plain nullopt for an optional one.
    if (it->isNull() || it->isUndefined()) {
        if (required)
            fail(JsonDecodeError::Kind::valueNotFound, key);
        return std::nullopt;
    }
    return *it;
}

std::optional<QJsonValue> JsonReader::typed(const QString& key, bool required, QJsonValue::Type type)
{
    const auto v = value(key, required);
    // This applies to optional keys too: absent or null is fine, but a present value of the wrong
    // type fails the whole read.
    if (v && v->type() != type) {
        fail(JsonDecodeError::Kind::typeMismatch, key);
        return std::nullopt;
    }
    return v;
}

std::optional<qint64> JsonReader::integer(const QString& key, bool required)
{
    const auto v = value(key, required);
    if (!v)
        return std::nullopt;
    const auto i = jsonInteger(*v);
    if (!i)
        fail(JsonDecodeError::Kind::typeMismatch, key);
    return i;
}

QUuid JsonReader::requiredUuid(const QString& key)
{
    // Text that is no string is a typeMismatch, while a string that is no UUID is dataCorrupted.
    // Both return a null QUuid, so the caller has to consult failed() before using the result.
    const auto v = typed(key, true, QJsonValue::String);
    if (!v)
        return {};
    const auto uuid = parseUuid(v->toString());
    if (!uuid) {
        fail(JsonDecodeError::Kind::dataCorrupted, key);
        return {};
    }
    return *uuid;
}

QString JsonReader::requiredString(const QString& key)
{
    const auto v = typed(key, true, QJsonValue::String);
    return v ? v->toString() : QString();
}

qint64 JsonReader::requiredInt(const QString& key)
{
    // The 0 returned on failure looks like a real 0; only failed() separates them.
    return integer(key, true).value_or(0);
}

std::optional<QString> JsonReader::optionalString(const QString& key)
{
    const auto v = typed(key, false, QJsonValue::String);
    return v ? std::optional(v->toString()) : std::nullopt;
}

std::optional<qint64> JsonReader::optionalInt(const QString& key)
{
    return integer(key, false);
}

std::optional<double> JsonReader::optionalDouble(const QString& key)
{
    const auto v = typed(key, false, QJsonValue::Double);
    return v ? std::optional(v->toDouble()) : std::nullopt;
}

std::optional<bool> JsonReader::optionalBool(const QString& key)
{
    const auto v = typed(key, false, QJsonValue::Bool);
    return v ? std::optional(v->toBool()) : std::nullopt;
}

std::optional<QStringList> JsonReader::optionalStringList(const QString& key)
{
    const auto array = optionalArray(key);
    if (!array)
        return std::nullopt;
    QStringList list;
    list.reserve(array->size());
    for (const QJsonValue& item : *array) {
        if (!item.isString()) {
            // One item that is not a string rejects the whole list, and the error names the list's
            // key, not the item's position.
            fail(JsonDecodeError::Kind::typeMismatch, key);
            return std::nullopt;
        }
        list.append(item.toString());
    }
    return list;
}

std::optional<QDateTime> JsonReader::optionalReferenceDate(const QString& key)
{
    const auto v = value(key, false);
    if (!v)
        return std::nullopt;
    // Uses value() instead of typed() so that a non-number and a number that fromSeconds turns
    // down end in the same typeMismatch below.
    const auto date = v->isDouble() ? ReferenceDate::fromSeconds(v->toDouble()) : std::nullopt;
    if (!date)
        fail(JsonDecodeError::Kind::typeMismatch, key);
    return date;
}

std::optional<QJsonArray> JsonReader::optionalArray(const QString& key)
{
    const auto v = typed(key, false, QJsonValue::Array);
    return v ? std::optional(v->toArray()) : std::nullopt;
}
