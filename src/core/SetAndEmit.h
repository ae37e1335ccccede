#pragma once

#include <utility>

// The setter of a state object: stores a value and notifies only when it changed.
namespace SetAndEmit {

// Stores `value` in `member`; false, with nothing stored, when they were already equal.
template <typename T, typename U> bool assign(T& member, U&& value)
{
    if (member == value)
        return false;
    member = std::forward<U>(value);
    return true;
}

// Stores `value` in `member` and emits `signal` of `owner` with `args`, only on a change.
template <typename T, typename U, typename Owner, typename... Params, typename... Args>
bool assign(T& member, U&& value, Owner* owner, void (Owner::*signal)(Params...), Args&&... args)
{
    if (!assign(member, std::forward<U>(value)))
        return false;
    (owner->*signal)(std::forward<Args>(args)...);
    return true;
}

} // namespace SetAndEmit
