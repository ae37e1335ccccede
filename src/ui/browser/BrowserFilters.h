#pragma once

#include <QString>

#include <optional>

// The four filters of the game browser; a minimum of 0 stars means no rating filter.
struct BrowserFilters {
    std::optional<QString> genre;
    std::optional<qint64> year;
    double minRatingStars = 0;
    bool onlyCompleted = false;

    bool isActive() const { return genre || year || minRatingStars > 0 || onlyCompleted; }
    friend bool operator==(const BrowserFilters&, const BrowserFilters&) = default;
};
