#pragma once

#include "core/JsonDecodeError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// Reads one record of a ScreenScraper answer. Every field is optional: a missing key or null is
// absent, while a present value of another JSON type fails the record. The first failure is kept,
// named by its key path ("medias[2].url").
class SSFieldReader {
  public:
    // A value that is not an object fails at once.
    explicit SSFieldReader(const QJsonValue& value);

    bool failed() const { return m_error.has_value(); }
    const std::optional<JsonDecodeError>& error() const { return m_error; }

    std::optional<QString> string(const QString& key);

    // A nested record: T::fromJson(const QJsonValue&, JsonDecodeError*).
    template <typename T> std::optional<T> record(const QString& key)
    {
        const auto value = present(key);
        if (!value)
            return std::nullopt;
        JsonDecodeError inner;
        auto decoded = T::fromJson(*value, &inner);
        if (!decoded)
            fail(inner, key);
        return decoded;
    }

    template <typename T> std::optional<QList<T>> list(const QString& key)
    {
        const auto value = present(key);
        if (!value)
            return std::nullopt;
        if (!value->isArray()) {
            fail(JsonDecodeError{JsonDecodeError::Kind::typeMismatch, {}}, key);
            return std::nullopt;
        }
        const QJsonArray array = value->toArray();
        QList<T> items;
        items.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            JsonDecodeError inner;
            auto item = T::fromJson(array.at(i), &inner);
            if (!item) {
                fail(inner, key + QStringLiteral("[%1]").arg(i));
                return std::nullopt;
            }
            items.append(std::move(*item));
        }
        return items;
    }

    // The record when nothing failed; else nullopt with the failure in `error`.
    template <typename T> std::optional<T> finish(T record, JsonDecodeError* error) const
    {
        if (m_error) {
            if (error)
                *error = *m_error;
            return std::nullopt;
        }
        return record;
    }

  private:
    // The value under `key` unless it is missing or null (or a failure came first).
    std::optional<QJsonValue> present(const QString& key);
    // Records a failure below `key`, keeping the inner path.
    void fail(const JsonDecodeError& inner, const QString& key);

    QJsonObject m_object;
    std::optional<JsonDecodeError> m_error;
};
