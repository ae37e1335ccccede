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

QDateTime fromSeconds(double seconds)
{
    return epoch().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

} // namespace ReferenceDate
