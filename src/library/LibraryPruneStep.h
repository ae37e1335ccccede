#pragma once

#include "core/Game.h"
#include "scanning/PruneDecision.h"
#include "scanning/ScanReport.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <optional>

// The one place where games leave the library because their ROM is gone: asks the prune
// policy, removes exactly the games it names, reports the removal and logs refusals and
// protected games. The load and the rescan both run it. GUI thread; the checks of the disk
// run on `background`.
class LibraryPruneStep : public QObject {
    Q_OBJECT
  public:
    struct Result {
        QList<Game> games;
        std::optional<QString> blockedReason;
    };

    // The policy's decision for `games` and the games without those it removes.
    struct Decided {
        PruneDecision decision;
        QList<Game> games;
    };

    explicit LibraryPruneStep(QThreadPool& background, QObject* parent = nullptr);

    // The checks of the disk and the removal, for any thread. `listed`: files a walk has just
    // listed, taken as present (ROMAvailabilityChecker::setListedFiles).
    static Decided decide(QList<Game> games, const std::optional<QSet<QString>>& scannedROMs,
                          const ScanReport& report, qsizetype keptElsewhere = 0, QSet<QString> listed = {});
    // Logs and reports what `decision` removed, refused or kept (GUI thread).
    static void announce(const PruneDecision& decision);

    // `scannedROMs`: every ROM path the scan found, or nothing for the load's check.
    // `keptElsewhere`: games of the library kept without being passed here (see the policy).
    QCoro::Task<Result> prune(QList<Game> games, std::optional<QSet<QString>> scannedROMs, ScanReport report,
                              qsizetype keptElsewhere = 0);

  private:
    QThreadPool& m_background;
};
