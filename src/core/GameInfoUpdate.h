#pragma once

#include <QString>

#include <optional>

// Metadata found for one game by a scraper or an enricher. Every field is
// optional and starts absent; callers fill only what their source knows.
struct GameInfoUpdate {
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> developer;
    std::optional<QString> publisher;
    std::optional<QString> genre;
    std::optional<QString> releaseDate;
    std::optional<QString> players;
    std::optional<int> year;
    std::optional<QString> origin;
    std::optional<int> pressScore;
    std::optional<QString> pressScoreSource;

    bool operator==(const GameInfoUpdate&) const = default;
};
