#pragma once

#include "core/Game.h"

#include <QUuid>

#include <utility>

// Builds a library record for a test: a fresh id and every other field as a default `Game` has
// it, until set (or a copy of a given record). Each setter is named after its field; the builder converts to
// `Game`.
//     const Game zelda = GameBuilder().titolo("Zelda").rom(path).system("SNES");
class GameBuilder {
  public:
    GameBuilder() { m_game.id = QUuid::createUuid(); }
    // Starts from a copy of `base`, id included.
    explicit GameBuilder(Game base) : m_game(std::move(base)) {}

#define GAME_BUILDER_FIELD(field)                                                                            \
    GameBuilder& field(decltype(Game::field) value)                                                          \
    {                                                                                                        \
        m_game.field = std::move(value);                                                                     \
        return *this;                                                                                        \
    }
    GAME_BUILDER_FIELD(id)
    GAME_BUILDER_FIELD(titolo)
    GAME_BUILDER_FIELD(anno)
    GAME_BUILDER_FIELD(sviluppatore)
    GAME_BUILDER_FIELD(voto)
    GAME_BUILDER_FIELD(votoStelle)
    GAME_BUILDER_FIELD(famitsuScore)
    GAME_BUILDER_FIELD(votoFamitsu)
    GAME_BUILDER_FIELD(descrizione)
    GAME_BUILDER_FIELD(immagine)
    GAME_BUILDER_FIELD(video)
    GAME_BUILDER_FIELD(rom)
    GAME_BUILDER_FIELD(core)
    GAME_BUILDER_FIELD(system)
    GAME_BUILDER_FIELD(romSHA1)
    GAME_BUILDER_FIELD(romSHA1s)
    GAME_BUILDER_FIELD(canonicalTitle)
    GAME_BUILDER_FIELD(variants)
    GAME_BUILDER_FIELD(titoloOriginale)
    GAME_BUILDER_FIELD(dataPubblicazione)
    GAME_BUILDER_FIELD(genere)
    GAME_BUILDER_FIELD(tema)
    GAME_BUILDER_FIELD(origine)
    GAME_BUILDER_FIELD(sviluppo)
    GAME_BUILDER_FIELD(pubblicazione)
    GAME_BUILDER_FIELD(modalita)
    GAME_BUILDER_FIELD(completato)
    GAME_BUILDER_FIELD(lastOpened)
    GAME_BUILDER_FIELD(openCount)
    GAME_BUILDER_FIELD(totalPlayTimeSeconds)
    GAME_BUILDER_FIELD(favorite)
    GAME_BUILDER_FIELD(userEdited)
    GAME_BUILDER_FIELD(source)
    GAME_BUILDER_FIELD(note)
#undef GAME_BUILDER_FIELD

    // The year, rating and developer that say nothing about the game (1990, 7, "Unknown").
    GameBuilder& placeholders()
    {
        return anno(1990).voto(7).sviluppatore(QStringLiteral("Unknown"));
    }

    operator Game() const
    {
        return m_game;
    }

  private:
    Game m_game;
};
