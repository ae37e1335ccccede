#pragma once

#include "core/Game.h"

#include <QList>
#include <QString>

#include <optional>

// The badges of a game: completed, a high press score and its play mode, in that order.
namespace GameBadges {

enum class Kind { completed, pressScore, severalPlayers, onePlayer };

struct Badge {
    Kind kind;
    // The picture's name among the bundled images.
    QString asset;
    // What the press-score badge shows without its picture ("14/20").
    QString text;

    friend bool operator==(const Badge&, const Badge&) = default;
};

enum class PlayMode { none, severalPlayers, onePlayer };

// Runs of digits count as whole numbers: any number from 2 up, a multiplayer or co-op word means
// several players; otherwise the number 1 or "single" means one.
PlayMode playMode(const std::optional<QString>& modes);
// The score out of 20 a press badge shows: stored scores 28 to 39 only.
std::optional<qint64> pressBadgeScore(const std::optional<qint64>& pressScore);
QList<Badge> badgesOf(const Game& game);

} // namespace GameBadges
