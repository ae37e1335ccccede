#pragma once

#include "sync/Debouncer.h"
#include "sync/SyncFileState.h"
#include "sync/SyncJournalRead.h"
#include "sync/SyncScheduler.h"

#include <QList>
#include <QString>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Keeps one shared store file and its local journal of pending operations in step. A change is
// journaled at once; a write reads the store afresh, replays every pending operation onto it and
// replaces the file, so what other machines wrote meanwhile survives. Writes are debounced and,
// while the store cannot be used, retried. A store that cannot be read, or is damaged and cannot
// be moved aside, is never overwritten. Store and operation values are untyped here; the
// coordinator supplies the typed steps. GUI thread only, except `readAhead`.
class SyncStoreEngine {
  public:
    static constexpr std::chrono::milliseconds retryDelay{5000};
    static constexpr int maxRetries = 24;

    struct Loaded {
        bool ready = false; // false: blocked, the store may not be used
        std::any state;     // ready: the store with the pending operations applied
        SyncFileStateKind kind = SyncFileStateKind::missing;
    };

    // A lock held until the last copy of `lock` goes, or why it could not be taken.
    struct Held {
        std::shared_ptr<void> lock;
        std::optional<QString> error;
    };

    // What `readAhead` needs to know of the engine, taken on the GUI thread.
    struct Ticket {
        quint64 generation = 0;
        bool readJournal = false;
    };
    // The store and, when the engine has not taken it over yet, the journal as a read away from
    // the GUI thread found them.
    struct Ahead {
        quint64 generation = 0;
        std::optional<QString> lockError;
        std::optional<SyncJournalRead<std::any>> journal;
        std::any store; // what `readStoreAhead` gave
    };

    SyncStoreEngine(std::chrono::milliseconds debounce, SyncScheduler& scheduler);
    SyncStoreEngine(const SyncStoreEngine&) = delete;
    SyncStoreEngine& operator=(const SyncStoreEngine&) = delete;

    // The store's own steps. Errors are returned as texts.
    std::function<SyncFileState<std::any>()> readState = [] { return SyncFileState<std::any>{}; };
    // `readState` in two steps: reading the files (any thread, touches nothing of the store's),
    // and taking what was read in (GUI thread). Empty: `readAhead` reads nothing of the store.
    std::function<std::any()> readStoreAhead;
    std::function<SyncFileState<std::any>(const std::any& read)> takeStore;
    std::function<std::any()> makeEmpty = [] { return std::any(); };
    std::function<std::optional<QString>(const std::any& state)> write = [](const std::any&) {
        return std::optional<QString>();
    };
    std::function<std::optional<QString>()> quarantine = [] { return std::optional<QString>(); }; // new path
    std::function<QString()> fileName = [] { return QStringLiteral("store"); };
    std::function<std::any(const std::any& state, const std::any& operation)> applyOperation =
        [](const std::any& state, const std::any&) { return state; };
    bool hasJournal = false;
    std::function<SyncJournalRead<std::any>()> journalRead = [] { return SyncJournalRead<std::any>{}; };
    std::function<std::optional<QString>(const QList<std::any>& operations)> journalWrite =
        [](const QList<std::any>&) { return std::optional<QString>(); };
    std::function<std::optional<QString>()> journalRemove = [] { return std::optional<QString>(); };
    std::function<std::optional<QString>()> journalQuarantine = [] { return std::optional<QString>(); };
    // Whether two operations are the same one (journal entries of another instance are told
    // apart from this engine's own by it).
    std::function<bool(const std::any& a, const std::any& b)> sameOperation =
        [](const std::any&, const std::any&) { return false; };
    // Excludes other instances of the program from the store file and the journal while held.
    // Any thread; a second hold waits for the first one to go, also within this process.
    std::function<Held()> hold = [] { return Held{}; };
    // Whether the store file must be written even with nothing pending (it is to be restored).
    std::function<bool()> wantsWrite = [] { return false; };
    // While true, scheduled writes and flushes leave the store file alone: another step has to
    // read it before what is pending now. `resumeWrites` once it turns false. Any thread may ask.
    std::function<bool()> writesHeld = [] { return false; };

    // Receives every event text (problems and recoveries), each beginning with the file name.
    std::function<void(const QString&)> onEvent;

    Loaded load();
    // `load` with the disk read done beforehand by `readAhead`, so that in the usual case this
    // reads and waits for nothing. A read that the engine's own writes or moves made outdated,
    // or one that found something to repair, is done again here as `load` does it.
    Ticket ticket() const;
    Ahead readAhead(const Ticket& ticket) const; // any thread
    Loaded load(Ahead ahead);
    // Records the operation; returns the store as it will be written, or none when the store
    // cannot be used and this run has no state of it yet.
    std::optional<std::any> mutate(const std::any& operation);
    // Writes pending operations now, dropping a scheduled write.
    void flush();

    // What a write made away from the GUI thread starts from (`pass`, GUI thread): the pending
    // operations and those of the last write. Not `usable` while the journal is not taken over or
    // cannot be written; such a write is then made with `mutate` and `flush`.
    struct Pass {
        bool usable = false;
        quint64 generation = 0;
        QList<std::any> pending;
        QList<std::any> lastWritten;
    };
    Pass pass() const;
    // Takes in a write made away from `pass`: its pending operations and `added` reached the store
    // file as `state` and left the journal. What was recorded since stays pending. Returns what it
    // replaced, for the caller to let go of away from the GUI thread (it may be large).
    struct Replaced {
        std::optional<std::any> memory;
        QList<std::any> lastWritten;
    };
    Replaced takeWrite(const Pass& pass, const QList<std::any>& added, std::any state);
    // Takes in an operation that a step away from the GUI thread put into the journal only: it is
    // pending from now on (unless already pending or just written). The state kept of the store
    // is let go of, for the caller to drop away from the GUI thread; the next read makes it again.
    Replaced adopt(const std::any& operation);
    // `mutate` with the operation put before those recorded since `pass` was taken.
    void mutateAfter(const Pass& pass, const std::any& operation);
    // The store file read afresh with the operations pending at `pass` applied; none when it
    // cannot be used.
    std::optional<std::any> stateAsOf(const Pass& pass);
    // Schedules the write that held writes put off.
    void resumeWrites();

    // The operations not yet in the store file, oldest first.
    const QList<std::any>& pendingOperations() const { return m_pending; }

    // The last journal problem reported, if any.
    const std::optional<QString>& journalIssue() const { return m_journalIssue; }

  private:
    // Holds the lock for the scope of one step; nested holds share it.
    class Hold {
      public:
        explicit Hold(SyncStoreEngine& engine);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        const std::optional<QString>& error() const { return m_engine.m_lockError; }

      private:
        SyncStoreEngine& m_engine;
    };

    void restoreJournalIfNeeded();
    void takeOverJournal(const QList<std::any>& operations);
    void reportJournal(const QString& text);
    void persistJournal();
    void restoreJournal(const SyncJournalRead<std::any>& read);
    bool isKnown(const std::any& operation) const;
    Loaded freshBase();
    Loaded plainBase(SyncFileState<std::any> read);
    Loaded settle(Loaded base);
    std::any applyPending(std::any state) const;
    void scheduleWrite(std::chrono::milliseconds delay);
    void scheduleRetry(bool retrying);
    void writeNow(bool retrying);
    void send(const QString& text) const;

    std::chrono::milliseconds m_debounce;
    std::optional<std::any> m_memory;
    QList<std::any> m_pending;
    int m_retries = 0;
    Debouncer m_writeDebouncer;
    bool m_journalRestored = false;
    bool m_journalWritable = true;
    std::optional<QString> m_journalIssue;
    std::optional<QString> m_lastJournalMessage;
    QList<std::any> m_lastWritten; // the operations of the last successful write
    int m_lockDepth = 0;
    Held m_held;
    std::optional<QString> m_lockError;
    quint64 m_generation = 0; // counts the changes this engine made to the store file
};
