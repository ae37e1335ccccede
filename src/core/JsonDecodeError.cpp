/*
 * Turns a decode failure into one line of text that quotes the key.
 */
#include "core/JsonDecodeError.h"

QString JsonDecodeError::description() const
{
    switch (kind) {
    case Kind::keyNotFound:
        return QStringLiteral("key not found: \"%1\"").arg(key);
    case Kind::valueNotFound:
        return QStringLiteral("value not found (null): \"%1\"").arg(key);
    case Kind::typeMismatch:
        return QStringLiteral("type mismatch for key \"%1\"").arg(key);
    case Kind::dataCorrupted:
        break;
    }
    // Reached by dataCorrupted, and by a kind that has no case above.
    return QStringLiteral("invalid value for key \"%1\"").arg(key);
}
