/*
 * Turns a list change into one line of text that a test can compare, with "-" for an empty list
 * and "?" for an id without a title.
 */
#pragma once

#include "library/GameListChange.h"

#include <QHash>
#include <QStringList>
#include <QUuid>

// "added Alpha | removed - | changed Beta Gamma | reordered": titles stand for the ids.
inline QString describeChange(const GameListChange& change, const QHash<QUuid, QString>& titleOf)
{
    const auto titles = [&titleOf](const QList<QUuid>& ids) {
        QStringList names;
        for (const QUuid& id : ids)
            names << titleOf.value(id, QStringLiteral("?"));
        return names.isEmpty() ? QStringLiteral("-") : names.join(QLatin1Char(' '));
    };
    // One arg() call fills all three places together, so a title containing "%2" stays as it is.
    return QStringLiteral("added %1 | removed %2 | changed %3")
               .arg(titles(change.added), titles(change.removed), titles(change.changed)) +
           (change.reordered ? QStringLiteral(" | reordered") : QString());
}
