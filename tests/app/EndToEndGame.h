#pragma once

#include "core/Game.h"

#include <QUuid>

// A library record for the end-to-end tests' fake ROMs.
inline Game endToEndGame(const QString& title, const QString& rom, const QString& system, const QString& core,
                         int year = 1992)
{
    Game g;
    g.id = QUuid::createUuid();
    g.titolo = title;
    g.anno = year;
    g.sviluppatore = QStringLiteral("Zorvane");
    g.voto = 8;
    g.rom = rom;
    g.core = core;
    g.system = system;
    return g;
}
