#pragma once

#include "core/ConsoleType.h"

#include <QList>
#include <QString>

// A rule on a system name (as stored in a game) that gives the game's per-game overlays a
// folder of "Overlay": the overlay folder of the rule's system.
struct PerGameOverlayRule {
    ConsoleType::Value system;
    bool (*holds)(const QString& lowerName); // used instead of the system's overlay words when set
    int reportOrder;                         // place of the rule in the overlay diagnostics' table

    bool matches(const QString& lowerName) const;
    QString folder() const;

    // The rules in the order a launch tries them; the first that holds names the folder.
    static const QList<PerGameOverlayRule>& all();
    // The same rules in the order of the diagnostics' reports, where each one stands alone.
    static const QList<PerGameOverlayRule>& inReportOrder();
};
