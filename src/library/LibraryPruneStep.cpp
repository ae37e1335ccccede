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

QCoro::Task<LibraryPruneStep::Result> LibraryPruneStep::prune(QList<Game> games,
                                                              std::optional<QSet<QString>> scannedROMs,
                                                              ScanReport report, qsizetype keptElsewhere)
{
    QPointer<LibraryPruneStep> self(this);
    QFuture<PruneDecision> deciding = QtConcurrent::run(
        &m_background, [games, scannedROMs = std::move(scannedROMs), report, keptElsewhere] {
            const ROMAvailabilityChecker checker(report.rootPath);
            return LibraryPrunePolicy::evaluate(games, scannedROMs, report, checker, keptElsewhere);
        });
    const PruneDecision decision = co_await deciding;
    if (!self)
        co_return Result{games, decision.blockedReason};

    if (decision.blockedReason) {
        AppLog::scanner().errorEntry(
            QStringLiteral("🚨 Prune refused: %1. Library kept as is.").arg(*decision.blockedReason));
    } else if (!decision.removed.isEmpty()) {
        AppLog::scanner().info(QStringLiteral("🧹 Removed %1 game(s) whose ROM is confirmed gone")
                                   .arg(decision.removed.size()));
        AppEventBus::post(AppEvent::romsCleanedUp, {{AppEventKey::removedCount,
                                                     QVariant::fromValue<qint64>(decision.removed.size())}});
    }
    if (decision.protectedCount > 0)
        AppLog::scanner().warningEntry(
            QStringLiteral("🛡️ Kept %1 game(s) whose ROM could not be verified (unreadable "
                           "folder, unmounted volume, or unreachable root)")
                .arg(decision.protectedCount));
    if (decision.removed.isEmpty())
        co_return Result{games, decision.blockedReason};
    QSet<QUuid> removed;
    for (const Game& g : decision.removed)
        removed.insert(g.id);
    games.removeIf([&removed](const Game& g) { return removed.contains(g.id); });
    co_return Result{std::move(games), decision.blockedReason};
}
