/*
 * Tracks the newest valid time per key and hands out whole-second stamps strictly later than it,
 * even when this device's clock runs behind.
 */
#include "sync/FavoriteStamps.h"

void FavoriteStamps::see(const QMap<QString, FavoriteMark>& marks)
{
    for (auto it = marks.constBegin(); it != marks.constEnd(); ++it)
        see(it.key(), it->at);
}

void FavoriteStamps::see(const QString& key, const QDateTime& at)
{
    if (!at.isValid())
        return;
    const auto newest = m_newest.constFind(key);
    if (newest == m_newest.constEnd() || at > *newest)
        m_newest.insert(key, at);
}

QDateTime FavoriteStamps::next(const QString& key, const QDateTime& now)
{
    QDateTime stamp = now.toUTC();
    stamp.setTime(QTime(stamp.time().hour(), stamp.time().minute(), stamp.time().second()));
    const auto newest = m_newest.constFind(key);
    if (newest != m_newest.constEnd()) {
        // Adding the second before cutting the fraction keeps the stamp later than the newest:
        // 10:00:05.700 becomes 10:00:06.700, then 10:00:06.
        QDateTime after = newest->toUTC().addSecs(1);
        after.setTime(QTime(after.time().hour(), after.time().minute(), after.time().second()));
        if (after > stamp)
            stamp = after;
    }
    // Remembered at once, so a second toggle within the same second gets the next one.
    m_newest.insert(key, stamp);
    return stamp;
}
