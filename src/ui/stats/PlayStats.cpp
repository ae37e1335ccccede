/*
 * Turns seconds and dates into figures and short texts with integer arithmetic alone, keeping no
 * state between calls.
 */
#include "ui/stats/PlayStats.h"

#include "core/StringFormatter.h"

namespace PlayStats {

QString formatDuration(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    // Two is a minimum width: 5 becomes "05", while 100 keeps its three digits.
    const auto twoDigits = [](qint64 value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(rest);
}

qint64 averageSession(qint64 openCount, qint64 totalSeconds)
{
    // The division drops the remainder: 100 seconds over 3 launches give 33.
    return openCount >= 1 ? totalSeconds / openCount : 0;
}

qint64 daysSince(const QDateTime& last, const QDateTime& now)
{
    const QDateTime from = last.toLocalTime();
    const QDateTime to = now.toLocalTime();
    // From Monday 20:00 to Wednesday 08:00 the dates are 2 apart, but Monday plus 2 days is
    // Wednesday 20:00, past the end, so 1 remains.
    qint64 days = from.date().daysTo(to.date());
    // The calendar days between the dates count only once the time of day is reached again.
    if (days > 0 && from.addDays(days) > to)
        --days;
    else if (days < 0 && from.addDays(days) < to)
        ++days;
    return days;
}

QString playTime(qint64 seconds, const QString& hoursFormat, const QString& minutesFormat)
{
    const qint64 hours = seconds / 3600;
    const QString minutes = StringFormatter::format(minutesFormat, {(seconds % 3600) / 60});
    // Only the hours are dropped: 59 seconds read "0 min", 3600 read "1 h 0 min".
    if (hours == 0)
        return minutes;
    return StringFormatter::format(hoursFormat, {hours}) + QLatin1Char(' ') + minutes;
}

} // namespace PlayStats
