/*
 * Turns a decode failure into one line of log text and names the JSON type that was found, so that
 * error contexts use the same wording.
 */
#include "scanning/MetadataDecodeError.h"

QString MetadataDecodeError::description() const
{
    switch (kind) {
    case Kind::typeMismatch:
        // Both arguments go in with one call, so a "%1" inside the type or context text is not
        // substituted again.
        return QStringLiteral("Type mismatch for %1: %2").arg(expectedType, context);
    case Kind::valueNotFound:
        return QStringLiteral("Value not found for %1: %2").arg(expectedType, context);
    case Kind::dataCorrupted:
        return QStringLiteral("The data is not valid JSON: %1").arg(context);
    // The context is the whole message here, without a prefix.
    case Kind::readFailed:
        break;
    }
    return context;
}

QString MetadataDecodeError::jsonTypeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}
