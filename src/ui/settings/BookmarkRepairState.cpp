/*
 * Holds the check's progress and outcome and emits changed after each update, once the new values
 * are in place for the listener to read.
 */
#include "ui/settings/BookmarkRepairState.h"

#include <algorithm>

BookmarkRepairState::BookmarkRepairState(QObject* parent) : QObject(parent) {}

QString BookmarkRepairState::symbol() const
{
    return m_complete ? QStringLiteral("checkmark.circle.fill")
                      : QStringLiteral("wrench.and.screwdriver.fill");
}

void BookmarkRepairState::report(const QString& message, double fraction)
{
    m_statusMessage = message;
    // A fraction outside 0 to 1 is cut, so 1.2 counts as 1.
    m_progress = std::clamp(fraction, 0.0, 1.0);
    emit changed();
}

void BookmarkRepairState::complete(const QHash<QString, bool>& results)
{
    m_rows.clear();
    for (auto it = results.constBegin(); it != results.constEnd(); ++it)
        m_rows.append({it.key(), it.value()});
    // QHash iterates in no defined order; sorting makes the rows stable.
    std::sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    m_complete = true;
    emit changed();
}
