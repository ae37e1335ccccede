#pragma once

#include "core/Game.h"
#include "library/EnrichmentLedger.h"
#include "library/LibraryEnvironment.h"
#include "library/LibraryListState.h"
#include "library/LibraryRecoveryResult.h"
#include "scanning/WalkedFiles.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AvailableSystemsService;
class LibraryStore;

// Loads "Library.json" into the store: the check with recovery from snapshots first, then the
// moved-root rebase and the prune against a readable root, the catalogue's metadata and the
// shared statistics and favorites; edits made meanwhile are carried into the result. A file
// unchanged since this process read or wrote it is not decoded again. GUI thread; the disk
// work runs on `background`, where the worker that decoded the file goes on with the rebase,
// the prune's checks, the normal form and, once the catalogue is in, the enrichment, so that
// none of them waits for the GUI thread (busy making the window at start). A catalogue still
// loading is not waited for when the enrichment ledger shows it would change no game.
class LibraryLoader : public QObject {
    Q_OBJECT
  public:
    LibraryLoader(const LibraryEnvironment& env, LibraryListState& state, LibraryStore& store,
                  AvailableSystemsService& systems, QThreadPool& background, QObject* parent = nullptr);

    // Skipped while a load runs. `walked`: where a walk of the ROM folders started with this
    // load hands its listing over; the prune's checks take it when the walk has ended by then.
    QCoro::Task<> loadUnifiedLibraryAsync(std::shared_ptr<WalkedFiles> walked = nullptr);
    // Takes the portable copy in the ROM root when the library is empty.
    void adoptPortableLibraryIfNeeded();
    // The games with the metadata catalogue's data filled in; the ledger learns what they were
    // enriched from.
    QCoro::Task<QList<Game>> enrichAll(QList<Game> games);
    EnrichmentLedger& enrichmentLedger() { return m_enrichmentLedger; }
    // The ledger learns what `pass` noted, and is kept for the next start in the background.
    void recordEnrichment(EnrichmentLedger::Pass pass);

    // How many loads restored a snapshot, counted before the restored file is written (the
    // manifest made for the lost file is gone by then), and the latest load's check of the file.
    // A manifest found valid while a load ran vouches for the restored games only when the count
    // did not move by the end of that check.
    quint64 snapshotsRestored() const { return m_restores->load(); }
    QFuture<void> fileChecked() const { return m_fileChecked; }

    // A localised notice after a recovery or an unreadable library file.
    std::optional<QString> libraryLoadNotice() const { return m_libraryLoadNotice; }
    void setLibraryLoadNotice(const std::optional<QString>& notice);

  signals:
    void libraryLoadNoticeChanged();

  private:
    // One load's working state, handed from stage to stage.
    struct LoadRun;
    // The games as the worker that decoded them leaves them.
    struct Prepared;
    // The stages of a load, in the order they run; each returns early once this object is gone.
    QCoro::Task<> checkLibraryFile(LoadRun& run);
    QCoro::Task<> readLibraryFile(LoadRun& run);
    QCoro::Task<> processGames(LoadRun& run);
    QCoro::Task<> enrichGames(LoadRun& run);
    QCoro::Task<> installGames(LoadRun& run);
    QCoro::Task<> noteDiskState(LoadRun& run);
    QCoro::Task<> findSystems(LoadRun& run);

    // What a worker does with the decoded games beside their preparation, before they change.
    using Beside = std::function<void(const QList<Game>&)>;

    void handleLibraryRecovery(const LibraryRecoveryResult& result);
    // Makes decoded games ready on the worker that decoded them: the rebase and the prune's checks
    // against a readable root, the normal form, and the enrichment when the catalogue is in (or
    // the ledger's proof that the catalogue being loaded changes none of them).
    std::function<Prepared(QList<Game>, const Beside&)>
    preparation(std::shared_ptr<WalkedFiles> walked) const;
    // The games with the shared statistics and favorites brought in, off the GUI thread where
    // the sync hooks allow it (`steps`, prepared for them).
    QCoro::Task<QList<Game>> reconcileSharedAsync(QList<Game> games, LibrarySyncHooks::Reconciliation steps);
    void finishEmptyLoad();
    bool diskHoldsTheListInMemory() const;
    QCoro::Task<> keepLoadedList();

    const LibraryEnvironment& m_env;
    LibraryListState& m_state;
    LibraryStore& m_store;
    AvailableSystemsService& m_systems;
    QThreadPool& m_background;
    std::optional<QString> m_libraryLoadNotice;
    std::shared_ptr<std::atomic<quint64>> m_restores = std::make_shared<std::atomic<quint64>>(0);
    QFuture<void> m_fileChecked;
    EnrichmentLedger m_enrichmentLedger;
};
