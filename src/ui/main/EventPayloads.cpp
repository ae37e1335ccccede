/*
 * Turns loosely typed event payloads into checked values, with nullopt for whatever does not
 * qualify. The four basic readers test the stored type before converting, because QVariant's own
 * conversions would turn the text "5" into a number. The payload readers look up their keys and
 * build on these; a missing key yields an invalid QVariant, which fails the type test just like a
 * wrong type.
 */
#include "ui/main/EventPayloads.h"

#include "core/AppEvents.h"

#include <cmath>
#include <limits>

namespace {
// Types whose whole range fits a qint64, so no range check follows; UInt is among them for that
// reason.
bool isIntegerType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        return true;
    default:
        return false;
    }
}

bool isUnsignedType(int type)
{
    switch (type) {
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

QString trimSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}
} // namespace

// Tries the types that always fit, then the unsigned ones, then floating point. A bool or a text
// matches none of them and gives nullopt.
std::optional<qint64> EventPayloads::integer(const QVariant& value)
{
    const int type = value.typeId();
    if (isIntegerType(type))
        return value.toLongLong();
    if (isUnsignedType(type)) {
        const qulonglong number = value.toULongLong();
        // Without this test 2^63 would turn into a negative number in the cast.
        if (number > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    if (type == QMetaType::Double || type == QMetaType::Float) {
        // 3.0 gives 3, while 3.5, NaN and the infinities give nullopt. The lower bound is
        // inclusive because -2^63 is itself a qint64. The checks come before the cast, which is
        // undefined for a value out of range.
        const double number = value.toDouble();
        // 2^63 itself does not fit; every double below it that is integral does.
        if (!std::isfinite(number) || number != std::trunc(number) || number < -9223372036854775808.0 ||
            number >= 9223372036854775808.0)
            return std::nullopt;
        return qint64(number);
    }
    return std::nullopt;
}

// Narrows only after the range test: 2147483647 passes, 2147483648 gives nullopt instead of
// wrapping.
std::optional<qint32> EventPayloads::integer32(const QVariant& value)
{
    const std::optional<qint64> number = integer(value);
    if (!number || *number < std::numeric_limits<qint32>::min() ||
        *number > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(*number);
}

std::optional<QString> EventPayloads::text(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QUuid> EventPayloads::uuid(const QVariant& value)
{
    if (value.typeId() != QMetaType::QUuid)
        return std::nullopt;
    return value.toUuid();
}

std::optional<LaunchRouter::Request> EventPayloads::launchRequest(const QVariantMap& payload)
{
    const std::optional<QString> rom = text(payload.value(AppEventKey::rom));
    if (!rom)
        return std::nullopt;
    // Only the ROM is required. A core of the wrong type falls back to the default like a missing
    // one, and an unusable system or game id is passed on as nullopt without failing the request.
    return LaunchRouter::Request{
        *rom, text(payload.value(AppEventKey::core)).value_or(QStringLiteral("fbneo")),
        text(payload.value(AppEventKey::system)), uuid(payload.value(AppEventKey::gameID))};
}

std::optional<qint32> EventPayloads::crashExitCode(const QVariantMap& payload)
{
    return integer32(payload.value(AppEventKey::exitCode));
}

std::optional<QString> EventPayloads::loadFailureTitle(const QVariantMap& payload)
{
    const std::optional<QString> title = text(payload.value(AppEventKey::gameTitle));
    if (!title)
        return std::nullopt;
    // A title of blanks alone comes out as an empty string, not as nullopt.
    return trimSpacesAndTabs(*title);
}

// Both values are needed, since a duration without its game, or the reverse, gives no result. The
// sign of the seconds is not checked.
std::optional<EventPayloads::SessionEnd> EventPayloads::sessionEnd(const QVariantMap& payload)
{
    const std::optional<QUuid> gameID = uuid(payload.value(AppEventKey::gameID));
    const std::optional<qint64> elapsed = integer(payload.value(AppEventKey::elapsedSeconds));
    if (!gameID || !elapsed)
        return std::nullopt;
    return SessionEnd{*gameID, *elapsed};
}

std::optional<qint64> EventPayloads::removedCount(const QVariantMap& payload)
{
    const std::optional<qint64> count = integer(payload.value(AppEventKey::removedCount));
    if (!count || *count < 1)
        return std::nullopt;
    return count;
}
