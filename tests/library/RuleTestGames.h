#pragma once

#include "core/Game.h"

#include <QDateTime>

// Small records for the library rule tests: every required field set, optionals absent.
inline Game testGame(const QString& title, const QString& rom, const QString& system = QStringLiteral("SNES"),
                     const QString& core = QStringLiteral("snes9x"))
{
    Game g;
    g.id = QUuid::createUuid();
    g.titolo = title;
    g.anno = 1990;
    g.sviluppatore = QStringLiteral("Unknown");
    g.voto = 7;
    g.rom = rom;
    g.core = core;
    g.system = system;
    return g;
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
