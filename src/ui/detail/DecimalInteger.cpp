/*
 * Reads a signed decimal number strictly, so that text with anything else in it gives no value
 * instead of a partial one.
 */
#include "ui/detail/DecimalInteger.h"

namespace DecimalInteger {

std::optional<qint64> read(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    qsizetype start = 0;
    if (trimmed.front() == QLatin1Char('+') || trimmed.front() == QLatin1Char('-'))
        start = 1;
    // A sign alone, such as "-", is no number.
    if (start == trimmed.size())
        return std::nullopt;
    // Compared with ASCII digits, because QChar::isDigit would also accept the digits of other
    // scripts.
    for (qsizetype i = start; i < trimmed.size(); ++i)
        if (trimmed[i] < QLatin1Char('0') || trimmed[i] > QLatin1Char('9'))
            return std::nullopt;
    // toLongLong takes a leading "-" but not "+"; it fails outside the 64-bit range.
    bool ok = false;
    const qint64 value = (trimmed.front() == QLatin1Char('+') ? trimmed.mid(1) : trimmed).toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace DecimalInteger
