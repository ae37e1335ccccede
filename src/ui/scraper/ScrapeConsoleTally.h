#pragma once

#include "core/ConsoleType.h"
#include "core/Game.h"

#include <QHash>
#include <QList>

#include <optional>

// What one pass over the library gives the scrape options: the systems a game's path names
// anywhere (the picker's list, in name order) and, per system, how many games the batch's own
// filter keeps.
struct ScrapeConsoleTally {
    QList<ConsoleType> offered;
    QHash<ConsoleType, qsizetype> counts;
    qsizetype total = 0;

    static ScrapeConsoleTally of(const QList<Game>& games);
    // Ascending by display name as the file manager sorts (case ignored, runs of digits by value,
    // the user's locale); equal names keep their order.
    static void sortByName(QList<ConsoleType>& consoles);
    // The games a batch covers: all of them without a system or without a ROM root.
    qsizetype count(const std::optional<ConsoleType>& console, bool hasRomRoot) const;
};
