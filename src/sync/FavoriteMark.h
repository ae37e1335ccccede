#pragma once

#include <QDateTime>

// One dated mark or unmark of a favorite; between devices the latest one wins.
struct FavoriteMark {
    QDateTime at;
    bool isFavorite = false;

    friend bool operator==(const FavoriteMark&, const FavoriteMark&) = default;
};
