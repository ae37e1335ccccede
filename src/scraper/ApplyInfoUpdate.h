#pragma once

#include "core/Game.h"
#include "core/GameInfoUpdate.h"

// Fills the game's empty metadata from what a scraper found; a field that holds a value (other
// than a placeholder developer, an empty description or the scanner's year 1990) is never
// replaced. Press scores are doubled and kept within 0 to 40.
void applyInfoUpdate(Game& game, const GameInfoUpdate& info);
