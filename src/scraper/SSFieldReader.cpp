/*
 * Reads fields from a JSON object while remembering the first failure. Callers read all fields
 * without checking in between and learn the outcome from finish().
 */
#include "scraper/SSFieldReader.h"

SSFieldReader::SSFieldReader(const QJsonValue& value)
{
    if (value.isObject())
        m_object = value.toObject();
    else
        m_error = JsonDecodeError{JsonDecodeError::Kind::typeMismatch, {}};
}

std::optional<QString> SSFieldReader::string(const QString& key)
{
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isString()) {
        fail(JsonDecodeError{JsonDecodeError::Kind::typeMismatch, {}}, key);
        return std::nullopt;
    }
    return value->toString();
}

std::optional<QJsonValue> SSFieldReader::present(const QString& key)
{
    // After a failure every later field reads as absent, so the first error stays.
    if (m_error)
        return std::nullopt;
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd() || it->isNull() || it->isUndefined())
        return std::nullopt;
    return *it;
}

void SSFieldReader::fail(const JsonDecodeError& inner, const QString& key)
{
    if (m_error)
        return;
    QString path = key;
    // Key "medias[2]" with inner key "url" gives "medias[2].url"; an empty inner key leaves
    // "medias[2]".
    if (!inner.key.isEmpty())
        path += u'.' + inner.key;
    m_error = JsonDecodeError{inner.kind, path};
}
