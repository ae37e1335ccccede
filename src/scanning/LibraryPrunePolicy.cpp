#include "scanning/LibraryPrunePolicy.h"

namespace LibraryPrunePolicy {

namespace {

QStringList romPaths(const Game& game)
{
    QStringList paths{game.rom};
    if (game.variants) {
        for (const GameVariant& variant : *game.variants) {
            if (!paths.contains(variant.rom)) // the game's own ROM is usually one of its variants
                paths.append(variant.rom);
        }
    }
    return paths;
}

bool isInside(const QString& path, const QStringList& folders)
{
    for (const QString& folder : folders) {
        if (path == folder || path.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

enum class Verdict { keep, keepProtected, remove };

Verdict judge(const Game& game, const std::optional<QSet<QString>>& scannedROMs,
              const QStringList& unreliable, const ROMAvailabilityChecker& checker)
{
    const QStringList paths = romPaths(game);
    bool underRoot = false;
    for (const QString& path : paths)
        underRoot = underRoot || checker.isUnderRoot(path);

    if (scannedROMs) {
        for (const QString& path : paths) {
            if (scannedROMs->contains(path))
                return Verdict::keep;
        }
        if (underRoot) {
            for (const QString& path : paths) {
                if (isInside(path, unreliable))
                    return Verdict::keepProtected;
            }
        }
    }

    bool allMissing = true;
    for (const QString& path : paths) {
        const ROMAvailability availability = checker.check(path);
        if (availability == ROMAvailability::present) // present under the root but not listed by the scan:
            return scannedROMs && underRoot ? Verdict::remove
                                            : Verdict::keep; // no longer part of the library
        allMissing = allMissing && availability == ROMAvailability::missing;
    }
    if (allMissing)
        return Verdict::remove;
    return Verdict::keepProtected;
}

} // namespace

PruneDecision evaluate(const QList<Game>& existing, const std::optional<QSet<QString>>& scannedROMs,
                       const ScanReport& report, const ROMAvailabilityChecker& checker)
{
    PruneDecision decision;
    if (scannedROMs && report.rootStatus != ScanRootStatus::ok) {
        decision.kept = existing;
        decision.protectedCount = existing.size();
        decision.blockedReason = QStringLiteral("the ROM folder could not be scanned (") +
                                 caseName(report.rootStatus) + QStringLiteral("); nothing was removed");
        return decision;
    }
    if (existing.isEmpty())
        return decision;

    const QStringList unreliable = report.unreliablePaths + report.vanishedFolders;
    for (const Game& game : existing) {
        switch (judge(game, scannedROMs, unreliable, checker)) {
        case Verdict::keep:
            decision.kept.append(game);
            break;
        case Verdict::keepProtected:
            decision.kept.append(game);
            ++decision.protectedCount;
            break;
        case Verdict::remove:
            decision.removed.append(game);
            break;
        }
    }

    const qsizetype total = existing.size();
    const qsizetype removed = decision.removed.size();
    if (total > minimumGuardedSize && double(removed) / double(total) > maximumRemovedShare) {
        decision.blockedReason =
            QStringLiteral("refused to remove ") + QString::number(removed) + QStringLiteral(" of ") +
            QString::number(total) + QStringLiteral(" games (> ") +
            QString::number(qRound(maximumRemovedShare * 100)) +
            QStringLiteral("%): likely an unreachable, moved or misread folder, not a real deletion");
        decision.kept = existing;
        decision.removed.clear();
        decision.protectedCount += removed;
    }
    return decision;
}

} // namespace LibraryPrunePolicy
