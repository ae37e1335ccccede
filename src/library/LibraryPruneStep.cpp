/*
 * Pruning splits into a decision that can run on a worker and an announcement that logs and posts
 * events. `prune` copies the list to the pool, where `decide` asks the policy and filters the
 * games, then resumes to call `announce` and hand back the shorter list. `decide` changes only its
 * own copy, so the caller must adopt the returned list for a removal to take effect.
 */
#include "library/LibraryPruneStep.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "scanning/LibraryPrunePolicy.h"
#include "scanning/ROMAvailabilityChecker.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

LibraryPruneStep::LibraryPruneStep(QThreadPool& background, QObject* parent)
    : QObject(parent), m_background(background)
{
}

LibraryPruneStep::Decided LibraryPruneStep::decide(QList<Game> games,
                                                   const std::optional<QSet<QString>>& scannedROMs,
                                                   const ScanReport& report, qsizetype keptElsewhere,
                                                   QSet<QString> listed)
{
    ROMAvailabilityChecker checker(report.rootPath);
    checker.setListedFiles(std::move(listed));
    PruneDecision decision = LibraryPrunePolicy::evaluate(games, scannedROMs, report, checker, keptElsewhere);
    if (!decision.removed.isEmpty()) {
        // Matching by id keeps the survivors in their order with one set lookup per game, but
        // relies on unique ids: if two games shared a removed id, both would go.
        QSet<QUuid> removed;
        for (const Game& g : decision.removed)
            removed.insert(g.id);
        games.removeIf([&removed](const Game& g) { return removed.contains(g.id); });
    }
    return {std::move(decision), std::move(games)};
}

void LibraryPruneStep::announce(const PruneDecision& decision)
{
    if (decision.blockedReason) {
        AppLog::scanner().errorEntry(
            QStringLiteral("🚨 Prune refused: %1. Library kept as is.").arg(*decision.blockedReason));
    } else if (!decision.removed.isEmpty()) {
        AppLog::scanner().info(QStringLiteral("🧹 Removed %1 game(s) whose ROM is confirmed gone")
                                   .arg(decision.removed.size()));
        AppEventBus::post(AppEvent::romsCleanedUp, {{AppEventKey::removedCount,
                                                     QVariant::fromValue<qint64>(decision.removed.size())}});
    }
    // Independent of the branches above: a run that removed 3 games and protected 2 logs both
    // counts.
    if (decision.protectedCount > 0)
        AppLog::scanner().warningEntry(
            QStringLiteral("🛡️ Kept %1 game(s) whose ROM could not be verified (unreadable "
                           "folder, unmounted volume, or unreachable root)")
                .arg(decision.protectedCount));
}

QCoro::Task<LibraryPruneStep::Result> LibraryPruneStep::prune(QList<Game> games,
                                                              std::optional<QSet<QString>> scannedROMs,
                                                              ScanReport report, qsizetype keptElsewhere)
{
    // The step may be destroyed while the coroutine is suspended, so it is tracked by a guarded
    // pointer.
    QPointer<LibraryPruneStep> self(this);
    // `games` is copied, not moved, because the early return below still needs the full list. The
    // static `decide` lets the worker run without touching `this`.
    QFuture<Decided> deciding = QtConcurrent::run(
        &m_background, [games, scannedROMs = std::move(scannedROMs), report, keptElsewhere] {
            return decide(games, scannedROMs, report, keptElsewhere);
        });
    Decided decided = co_await deciding;
    // With the step gone, nothing is announced and the caller gets its list back unpruned.
    if (!self)
        co_return Result{games, decided.decision.blockedReason};
    announce(decided.decision);
    co_return Result{std::move(decided.games), decided.decision.blockedReason};
}
