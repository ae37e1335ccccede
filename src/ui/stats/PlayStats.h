#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// How play statistics read: durations, whole days since a launch and the short play-time text.
namespace PlayStats {

// "HH:MM:SS" with the hours unbounded: 3725 gives 01:02:05, 360000 gives 100:00:00.
QString formatDuration(qint64 seconds);
// The seconds a session lasts on average, 0 without launches.
qint64 averageSession(qint64 openCount, qint64 totalSeconds);
// Whole days from `last` to `now` as the local calendar counts them (a day may last 23 or 25
// hours across a change of summer time), truncated toward zero; negative when `last` lies ahead.
qint64 daysSince(const QDateTime& last, const QDateTime& now);
// Hours and minutes, leading zero units dropped: "1 h 5 min", "5 min", "0 min". The unit formats
// each take one integer ("%d h", "%d min").
QString playTime(qint64 seconds, const QString& hoursFormat, const QString& minutesFormat);

} // namespace PlayStats
