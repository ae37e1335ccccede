/*
 * Decides which library games stay and which go after a scan or a plain check of the disk.
 * evaluate() first refuses to act on a failed root scan, then has judge() give a verdict for each
 * game in parallel, and gathers the verdicts in library order. Last, it withdraws all removals if
 * they make up too large a share of the library. Doubt counts in favour of a game: it is kept and
 * counted as protected.
 */
#include "scanning/LibraryPrunePolicy.h"

#include "platform/ParallelPool.h"
#include "platform/ParallelRun.h"

#include <algorithm>
#include <vector>

namespace LibraryPrunePolicy {

namespace {

// The game's ROM, then its variants' ROMs that differ from every one before (the game's own ROM
// is usually one of its variants).
template <typename Visit> void forEachRomPath(const Game& game, Visit visit)
{
    visit(game.rom);
    if (!game.variants)
        return;
    const QList<GameVariant>& variants = *game.variants;
    for (qsizetype i = 0; i < variants.size(); ++i) {
        const QString& rom = variants[i].rom;
        // Looks back through the earlier variants instead of building a set, as variant lists are
        // short in the usual case. A game with ROM a and variants a, b, b visits a and b once
        // each.
        bool repeated = rom == game.rom;
        for (qsizetype j = 0; j < i && !repeated; ++j)
            repeated = variants[j].rom == rom;
        if (!repeated)
            visit(rom);
    }
}

QStringList romPaths(const Game& game)
{
    QStringList paths;
    forEachRomPath(game, [&paths](const QString& path) { paths.append(path); });
    return paths;
}

// The added slash keeps siblings apart: "/roms/snes2/x" is not inside "/roms/snes".
bool isInside(const QString& path, const QStringList& folders)
{
    for (const QString& folder : folders) {
        if (path == folder || path.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

// Both keep values leave the game in the library; keepProtected also counts it in protectedCount,
// as one whose absence could not be established.
enum class Verdict { keep, keepProtected, remove };

// The order of the tests matters: a path listed by the scan settles it, then a folder the scan
// could not read properly protects the game, and only then is the disk asked. Runs on several
// threads at once, so it must not change shared state, and the checker has to bear concurrent
// calls.
Verdict judge(const Game& game, const std::optional<QSet<QString>>& scannedROMs,
              const QStringList& unreliable, const ROMAvailabilityChecker& checker)
{
    // The usual game, one ROM present on disk, is judged without a list of its paths.
    const bool onePath =
        !game.variants || std::all_of(game.variants->cbegin(), game.variants->cend(),
                                      [&game](const GameVariant& v) { return v.rom == game.rom; });
    // Gives the same verdicts as the general code below would for a single path without a scan.
    if (!scannedROMs && onePath) {
        switch (checker.check(game.rom)) {
        case ROMAvailability::present:
            return Verdict::keep;
        case ROMAvailability::missing:
            return Verdict::remove;
        case ROMAvailability::unknown:
            return Verdict::keepProtected;
        }
    }
    const QStringList paths = romPaths(game);
    // One path under the root is enough to treat the whole game as covered by the scan.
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

    // A present path decides at once; otherwise every path must be missing for the game to go. One
    // missing and one unknown path give keepProtected.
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
                       const ScanReport& report, const ROMAvailabilityChecker& checker,
                       qsizetype keptElsewhere)
{
    PruneDecision decision;
    // With an unread root, the scanned set says nothing about what was deleted, so the whole
    // library is kept and counted as protected. Without a scanned set the root status is not
    // looked at.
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
    // Each game is judged on its own, so the disk is asked for many at once; the decision is
    // then made in library order.
    std::vector<Verdict> verdicts(std::size_t(existing.size()), Verdict::keep);
    // Each call writes just its own element, so no lock is needed. `removes` below is a
    // vector<bool>, which packs its flags into shared words, and is therefore filled in the
    // sequential loop.
    ParallelRun::indexes(ParallelPool::shared(), existing.size(), [&](qsizetype i) {
        verdicts[std::size_t(i)] = judge(existing[i], scannedROMs, unreliable, checker);
    });
    std::vector<bool> removes(existing.size(), false);
    for (qsizetype i = 0; i < existing.size(); ++i) {
        switch (verdicts[std::size_t(i)]) {
        case Verdict::keep:
            break;
        case Verdict::keepProtected:
            ++decision.protectedCount;
            break;
        case Verdict::remove:
            removes[i] = true;
            decision.removed.append(existing[i]);
            break;
        }
    }
    // Usually nothing leaves: the kept list is then the library itself.
    if (decision.removed.isEmpty()) {
        // QList shares its data on copying, so this does not duplicate the games.
        decision.kept = existing;
    } else {
        decision.kept.reserve(existing.size() - decision.removed.size());
        for (qsizetype i = 0; i < existing.size(); ++i)
            if (!removes[i])
                decision.kept.append(existing[i]);
    }

    // The share is taken of the whole library, including games the caller did not pass in: 60
    // removals from 200 games with 100 kept elsewhere are 60 / 300, or 0.2. A share exactly at the
    // limit still passes, and libraries of up to minimumGuardedSize games are not guarded.
    const qsizetype total = existing.size() + keptElsewhere;
    const qsizetype removed = decision.removed.size();
    if (total > minimumGuardedSize && double(removed) / double(total) > maximumRemovedShare) {
        decision.blockedReason =
            QStringLiteral("refused to remove ") + QString::number(removed) + QStringLiteral(" of ") +
            QString::number(total) + QStringLiteral(" games (> ") +
            QString::number(qRound(maximumRemovedShare * 100)) +
            QStringLiteral("%): likely an unreachable, moved or misread folder, not a real deletion");
        // Undoes the removals as a whole. `removed` is a count taken earlier, so clearing the list
        // does not affect the sum, and the spared games join those already protected.
        decision.kept = existing;
        decision.removed.clear();
        decision.protectedCount += removed;
    }
    return decision;
}

} // namespace LibraryPrunePolicy
