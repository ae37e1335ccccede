#pragma once

#include "core/Game.h"

#include <functional>
#include <vector>

// Every stored field of a game but its id, as one table: the rescan commit carries edits
// field by field and the change report compares records with it.
namespace GameFields {

struct Field {
    const char* name;
    std::function<bool(const Game& a, const Game& b)> differs;
    // Writes current's value into result when it differs from base's.
    std::function<void(const Game& base, const Game& current, Game& result)> carry;
};

// The path fields last. Variants compare by `GameVariant`'s own equality (their ids aside).
const std::vector<Field>& all();

bool anyDiffers(const Game& a, const Game& b);

} // namespace GameFields
