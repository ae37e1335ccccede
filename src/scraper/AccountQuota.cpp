/*
 * Reads a count from text, giving 0 for whatever is not a plain whole number.
 */
#include "scraper/AccountQuota.h"

namespace AccountQuota {

qint64 parseCount(const std::optional<QString>& text)
{
    if (!text)
        return 0;
    const QString& value = *text;
    const qsizetype digitsFrom = value.startsWith(u'+') || value.startsWith(u'-') ? 1 : 0;
    if (digitsFrom == value.size())
        return 0;
    // Checked by hand because toLongLong would also accept surrounding spaces.
    for (qsizetype i = digitsFrom; i < value.size(); ++i) {
        if (value.at(i) < u'0' || value.at(i) > u'9')
            return 0;
    }
    bool ok = false;
    const qint64 count = value.toLongLong(&ok, 10);
    return ok ? count : 0;
}

} // namespace AccountQuota
