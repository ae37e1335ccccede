#pragma once

#include "core/Game.h"
#include "library/GameListChange.h"
#include "library/LibraryDiskWriter.h"
#include "library/LibraryEnvironment.h"
#include "library/LibraryFileIdentity.h"
#include "library/LibraryListState.h"
#include "library/LibraryRescanCommit.h"
#include "library/LibrarySplice.h"
#include "library/LibraryStatsReset.h"
#include "scanning/SHA1Calculator.h"
#include "sync/Debouncer.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// The game list in memory, the edits to it, and its guarded saves to "Library.json": debounced,
// at once, or on the writer thread. Every change of the list is announced twice: that it
// changed, and which games it added, removed or changed. GUI thread.
class LibraryStore : public QObject {
    Q_OBJECT
  public:
    LibraryStore(const LibraryEnvironment& env, LibraryListState& state, QObject* parent = nullptr);
    ~LibraryStore() override;

    const QList<Game>& games() const { return m_games; }
    std::optional<Game> game(const QUuid& id) const;
    bool isCacheWarm() const { return m_isCacheWarm; }
    bool libraryWritesBlocked() const { return m_libraryWritesBlocked; }
    bool saveIsPending() const { return m_saveIsPending; }
    // Library writes started so far, and the newest of them that reached the disk.
    quint64 writesStarted() const { return m_writeSequence; }
    quint64 lastSuccessfulWrite() const { return m_lastSuccessfulWrite; }
    // Counts the changes of the list.
    quint64 listVersion() const { return m_state.listVersion(); }

    // Edits.
    void update(const Game& game);
    // `update` for an edit the user made: when it changes the game's sync key, the favorite mark
    // and statistics move to the new key first.
    void edit(const Game& game);
    // The favorite flags of `games` made the shared ones, as the user's own toggles would.
    void shareFavorites(const QList<Game>& games);
    void replaceAll(const QList<Game>& games, bool persist);
    // Installs a list that is in normal form already.
    void installNormalized(const QList<Game>& games, bool persist);
    // Installs a list as it is; nothing is saved.
    void setGames(const QList<Game>& games);
    // Makes the new list from the list in memory on `pool` and installs it in one step, with one
    // change signal; the changes are found on `pool` too. When the list changes while `make`
    // runs, `make` runs again on the newer list, so no edit is lost. A `scanResult` is installed
    // as `installNormalized` with a save does. A list equal to the one in memory, field for field,
    // is not installed and announces nothing. Returns the list version after the install.
    // `installing` is called in the turn of the install (or of finding the list equal), before it.
    using ListMaker = std::function<QList<Game>(const QList<Game>& current)>;
    QCoro::Task<quint64> installFromAsync(ListMaker make, QThreadPool& pool, bool scanResult,
                                          std::function<void()> installing = {});
    // The same for a maker that can say which games it rebuilt: only those are judged for the
    // change.
    using CommitMaker = std::function<LibraryRescanCommit::Commit(const QList<Game>& current)>;
    QCoro::Task<quint64> commitFromAsync(CommitMaker make, QThreadPool& pool, bool scanResult,
                                         std::function<void()> installing = {});
    // Installs a scan's result made as an edit of the list at `version`, where the list stands,
    // as `installNormalized` with a save does, and announces `change` (what the edit does). Only
    // when the list is still at `version` and no one else reads it (readers on this thread are
    // asked to give their share back); false, having done nothing, otherwise.
    bool spliceInPlace(LibrarySplice& splice, const GameListChange& change, quint64 version);
    // The games opened whose play time is under `playtimeUnderSeconds` (or absent), as
    // `resetAllStats` resets them; returns how many.
    QCoro::Task<qint64> resetStats(qint64 playtimeUnderSeconds, QThreadPool& pool);
    void resetStats(const QUuid& id);
    // Every game to no launches, no play time and no last-opened date, its shared statistics
    // cleared first so no reconciliation brings them back. The games are chosen, the clear
    // worked out and written, and the new list made on `pool`; the list is installed in one step
    // from the list as it is then, so edits made meanwhile stay, and a launch or play time
    // recorded meanwhile counts after the reset.
    QCoro::Task<> resetAllStats(QThreadPool& pool);
    void updateDescription(const QUuid& id, const QString& text);
    void updateNote(const QUuid& id, const QString& text);
    void setFavorite(bool favorite, const QUuid& id);
    void setCompleted(bool completed, const QUuid& id);
    // With a `pool` the long part runs there, and the list is installed in one step.
    void reconcileStatsFromCloud(QThreadPool* pool = nullptr);
    // Stores digests by game id and saves when any game took one; returns how many games got
    // their ROM digest.
    QCoro::Task<int> storeDigestsAsync(SHA1Calculator::BatchResult result);

    void setCacheWarm(bool warm);
    void setWritesBlocked(bool blocked);

    // Saving.
    void createEmptyLibraryIfFirstLaunch();
    void saveDebounced();
    // The same save started at once, for one change that no burst of edits follows (a rescan's
    // result): no turn of the event loop, which other work may hold up, comes first. It replaces
    // a save scheduled before.
    void saveNow();
    // Takes over the scheduled save so the caller writes at once; false when none is pending,
    // writes are blocked, or the file holds exactly the list already (the save is then dropped).
    bool takePendingSave();
    void saveGames();
    // A save on the writer thread that more edits may follow (a scraper's, an editor's).
    QCoro::Task<> saveGamesAsync();
    // Flushes the shared favorites and statistics, writes a pending save at once and waits for
    // every write under way.
    void handleTermination();

  signals:
    void gamesChanged();
    // Right after every `gamesChanged()`: which games that change concerned.
    void gameChanges(const GameListChange& change);
    void isCacheWarmChanged();
    // A debounced save finished.
    void saveFinished();
    // An edit touched what the available systems are found from (ROM, favorite, launches).
    void systemsMayHaveChanged();
    // A library write reached the disk.
    void libraryWritten(quint64 sequence);
    // Just before an edit in place of a list that others still share. A reader on this thread
    // may give its share back and read `games()` until the change is announced: the list is then
    // edited where it is instead of being copied whole.
    void aboutToEditInPlace();

  private:
    void announce(const GameListChange& change);
    // Gives the store a list of its own before an edit in place; each call is followed by an
    // announced change.
    void ownGames();
    // Whether the store holds its list alone, once readers on this thread and the decoded
    // list's cache writer were asked to give their share back; no copy is made.
    bool holdsGamesAlone();
    // Before a save that more edits may follow reads the list: a copy of it is made on the
    // store's own threads and taken in as the store's list once made, if the list is the same
    // then and still shared; an edit meanwhile takes it as soon as it is made. So an edit while
    // the save reads edits a list of the store's own instead of copying every game here. A save
    // of one change (a scan's result, digests) makes none: two lists at once are the memory's
    // peak.
    void copyAside();
    // Takes in the copy made aside when it is of the list in memory, which others still share:
    // when made (`wait`: waits for it). Whether the store holds its list alone now.
    bool takeAside(bool wait);
    void replaceList(const QList<Game>& games);
    void afterScanResult(bool persist);
    qsizetype indexOf(const QUuid& id) const;
    void scheduleSave(std::chrono::milliseconds delay);
    // `editsMayFollow`: the save of edits, not of one change (see `copyAside`).
    void runDebouncedSave(bool editsMayFollow);
    QCoro::Task<> writeAsync(bool editsMayFollow);
    // The games `chosen` accepts (all: none given), reset as `resetAllStats` does; how many.
    using Chooser = std::function<bool(const Game& game)>;
    QCoro::Task<qint64> resetChosen(Chooser chosen, QThreadPool& pool);
    // The `chosen` games reset in the list as it stands (which the store holds alone), as one
    // announced change; `positions`: LibraryStatsReset::positions of `chosen`.
    void resetInPlace(const QList<LibraryStatsReset::Chosen>& chosen,
                      const QHash<QUuid, qsizetype>& positions);
    // Chooses them into `choice` a block per turn of the event loop, each as it was when the
    // choice began; its room is made on `pool`. False when the store has gone meanwhile.
    QCoro::Task<bool> chooseForReset(Chooser chosen, std::shared_ptr<QList<LibraryStatsReset::Chosen>> choice,
                                     QThreadPool& pool);
    // `written`: the list written, which the decoded list's cache is written from.
    void writeEnded(quint64 sequence, const LibrarySaveOutcome& outcome, quint64 listVersion,
                    const std::optional<LibraryFileIdentity>& file, const QList<Game>& written);

    const LibraryEnvironment& m_env;
    LibraryListState& m_state;
    QList<Game> m_games;
    // For each reset still choosing: the games edited since it began, as they were before.
    QList<std::shared_ptr<QHash<QUuid, Game>>> m_beforeEdits;
    bool m_isCacheWarm = false;
    bool m_libraryWritesBlocked = false;
    bool m_saveIsPending = false;
    quint64 m_saveGeneration = 0;
    quint64 m_writeSequence = 0;       // library writes started
    quint64 m_lastSuccessfulWrite = 0; // the newest of them that reached the disk
    Debouncer m_saveDebounce;
    QThreadPool m_writer; // one thread: asynchronous saves never overlap
    // A copy made before anyone waits for it: its task runs on `m_asideRunner`, helped from
    // `m_asideHelpers` (one thread each). The helpers go after the runner, whose task uses them.
    QThreadPool m_asideHelpers;
    QThreadPool m_asideRunner;
    QThreadPool m_copiers; // copies of a shared list before an edit
    // The copy `copyAside` is making, of the list at `version`: `copy`, once `made` is finished;
    // `taken` once it is taken.
    struct Aside {
        QFuture<void> made;
        QList<Game> copy;
        quint64 version = 0;
        bool taken = false;
    };
    std::shared_ptr<Aside> m_aside;
    // The list at `version` as a splice made it from the list the file held exactly: its save
    // finds the kept games' text in the file without reading them again.
    struct Spliced {
        LibraryDiskWriter::SplicedFile spliced;
        quint64 version = 0;
    };
    std::optional<Spliced> m_spliced;
};
