#include "core/ReferenceDate.h"

#include <cmath>

namespace ReferenceDate {

QDateTime epoch()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

double toSeconds(const QDateTime& date)
{
    return static_cast<double>(epoch().msecsTo(date)) / 1000.0;
}

std::optional<QDateTime> fromSeconds(double seconds)
{
    // 2^63 ms is exactly representable; beyond it the rounding would wrap into another date.
    const double milliseconds = std::round(seconds * 1000.0);
    if (!std::isfinite(milliseconds) || milliseconds >= 9223372036854775808.0 ||
        milliseconds < -9223372036854775808.0)
        return std::nullopt;
    const QDateTime date = epoch().addMSecs(static_cast<qint64>(milliseconds));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace ReferenceDate
