#pragma once

#include "core/Game.h"
#include "scanning/PruneDecision.h"
#include "scanning/ROMAvailabilityChecker.h"
#include "scanning/ScanReport.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Decides which games may leave the library because their ROM is really gone. Doubt
// always keeps a game; a failed scan or an implausibly large removal removes nothing.
namespace LibraryPrunePolicy {

// Removals above this share of a library of more than minimumGuardedSize games are refused.
inline constexpr double maximumRemovedShare = 0.25;
inline constexpr qsizetype minimumGuardedSize = 4;

// `scannedROMs`: the ROM paths a rescan found, or nullopt when judging without a scan.
// `keptElsewhere`: games of the same library that were kept without being judged here; they
// count towards the library's size for the removal guard.
PruneDecision evaluate(const QList<Game>& existing, const std::optional<QSet<QString>>& scannedROMs,
                       const ScanReport& report, const ROMAvailabilityChecker& checker,
                       qsizetype keptElsewhere = 0);

} // namespace LibraryPrunePolicy
