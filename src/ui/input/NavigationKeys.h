#pragma once

#include "ui/input/GameControllerManager.h"

// What the keyboard does in the system list and in the game list: the controller's events, and
// in the game list the page and end jumps the controller has no button for.
namespace NavigationKeys {

enum class Jump { pageUp, pageDown, home, end };

struct Move {
    enum class Kind { none, direction, jump, confirm, cancel };
    Kind kind = Kind::none;
    GameControllerManager::Direction direction = GameControllerManager::Direction::up;
    Jump jump = Jump::pageUp;
    bool operator==(const Move&) const = default;
};

// Arrows are directions; Page Up/Down, Home and End jump; Return or Enter confirms; Escape cancels.
Move gameList(int key);
// Up, Down and Right are directions; Return or Enter confirms; nothing else.
Move systemList(int key);

// Hands a direction, confirm or cancel to the controller as pressed in `zone`, which the key's
// list takes first; false (and nothing sent) for other moves.
bool send(const Move& move, GameControllerManager& controller, GameControllerManager::FocusZone zone);

} // namespace NavigationKeys
