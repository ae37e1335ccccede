#pragma once

#include "core/Game.h"
#include "support/GameBuilder.h"

#include <QDateTime>
#include <QStringList>

// Small records for the library rule tests: every required field set, optionals absent.
inline Game testGame(const QString& title, const QString& rom, const QString& system = QStringLiteral("SNES"),
                     const QString& core = QStringLiteral("snes9x"))
{
    return GameBuilder().titolo(title).placeholders().rom(rom).core(core).system(system);
}

inline GameVariant testVariant(const QString& label, const QString& rom, const QString& system,
                               const QString& core = QStringLiteral("fbneo"))
{
    return GameVariant{QUuid::createUuid(), label, rom, core, system};
}

inline QDateTime testDate(qint64 secondsSince1970)
{
    return QDateTime::fromSecsSinceEpoch(secondsSince1970, Qt::UTC);
}

// Whole-record comparison (Game equality looks at the id alone).
inline bool sameFields(const Game& a, const Game& b)
{
    return a.toJson() == b.toJson();
}

// The titles of `games`, in their order.
inline QStringList titles(const QList<Game>& games)
{
    QStringList out;
    for (const Game& g : games)
        out.append(g.titolo);
    return out;
}
