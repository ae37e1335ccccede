#pragma once

#include "core/Game.h"

#include <QList>
#include <QString>

#include <optional>

// Which games a prune keeps and removes. Whenever blockedReason is set, removed is empty.
struct PruneDecision {
    QList<Game> kept;             // library order
    QList<Game> removed;          // library order
    qsizetype protectedCount = 0; // kept only because their state could not be established
    std::optional<QString> blockedReason;
};
