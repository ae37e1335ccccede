#pragma once

#include "core/ConsoleType.h"

#include <QList>
#include <QString>

#include <array>

// A rule on a system name (as stored in a game) that gives the game's per-game overlays a
// folder of "Overlay": the overlay folder of the rule's system.
struct PerGameOverlayRule {
    ConsoleType::Value system;
    std::array<const char*, 4> substrings;   // of the lower-cased name, any of them; unused places are null
    bool (*holds)(const QString& lowerName); // used instead of the substrings when set
    int reportOrder;                         // place of the rule in the overlay diagnostics' table

    bool matches(const QString& lowerName) const;
    QString folder() const;

    // The rules in the order a launch tries them; the first that holds names the folder.
    static const QList<PerGameOverlayRule>& all();
    // The same rules in the order of the diagnostics' reports, where each one stands alone.
    static const QList<PerGameOverlayRule>& inReportOrder();
};
