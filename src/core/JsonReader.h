#pragma once

#include "core/JsonDecodeError.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <QUuid>

#include <optional>

// Strict reader over one JSON object: required keys must be present and non-null,
// optional keys may be absent or null, and a present value of the wrong type fails.
// The first failure is kept; later reads are skipped.
class JsonReader {
  public:
    explicit JsonReader(const QJsonObject& object) : m_object(object) {}

    bool failed() const { return m_error.has_value(); }
    const std::optional<JsonDecodeError>& error() const { return m_error; }

    QUuid requiredUuid(const QString& key);
    QString requiredString(const QString& key);
    qint64 requiredInt(const QString& key);

    std::optional<QString> optionalString(const QString& key);
    std::optional<qint64> optionalInt(const QString& key);
    std::optional<double> optionalDouble(const QString& key);
    std::optional<bool> optionalBool(const QString& key);
    std::optional<QStringList> optionalStringList(const QString& key);
    std::optional<QDateTime> optionalReferenceDate(const QString& key);
    std::optional<QJsonArray> optionalArray(const QString& key);

    void fail(JsonDecodeError::Kind kind, const QString& key);

  private:
    // Present and non-null value, or nullopt (recording keyNotFound/valueNotFound when required).
    std::optional<QJsonValue> value(const QString& key, bool required);
    // The same, failing with typeMismatch on a present value of another type.
    std::optional<QJsonValue> typed(const QString& key, bool required, QJsonValue::Type type);
    // The same for a whole number that fits 64 bits.
    std::optional<qint64> integer(const QString& key, bool required);

    const QJsonObject& m_object;
    std::optional<JsonDecodeError> m_error;
};

// Integer value of a JSON number, or nullopt when it is fractional or out of range.
std::optional<qint64> jsonInteger(const QJsonValue& value);
// Strict UUID text (36 characters, hyphenated, either case).
std::optional<QUuid> parseUuid(const QString& text);
// Canonical upper-case hyphenated UUID text.
QString uuidText(const QUuid& uuid);
