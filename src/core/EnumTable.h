#pragma once

#include <cstddef>

// A table with one row for each value of an enum, in the enum's order, so that a value finds its
// row by position. Check it where it is written:
//     static_assert(EnumTable::inOrder(rows, &Row::stage, Stage::last));
namespace EnumTable {

template <typename Row, std::size_t N, typename Key>
constexpr bool inOrder(const Row (&rows)[N], Key Row::*key, Key last)
{
    if (std::size_t(last) + 1 != N)
        return false;
    for (std::size_t i = 0; i < N; ++i)
        if (std::size_t(rows[i].*key) != i)
            return false;
    return true;
}

template <typename Row, std::size_t N, typename Key> constexpr const Row& row(const Row (&rows)[N], Key key)
{
    return rows[std::size_t(key)];
}

} // namespace EnumTable
