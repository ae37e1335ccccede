#pragma once

#include "core/Game.h"
#include "support/GameBuilder.h"

// A library record for the end-to-end tests' fake ROMs.
inline Game endToEndGame(const QString& title, const QString& rom, const QString& system, const QString& core,
                         int year = 1992)
{
    return GameBuilder()
        .titolo(title)
        .anno(year)
        .sviluppatore(QStringLiteral("Zorvane"))
        .voto(8)
        .rom(rom)
        .core(core)
        .system(system);
}
