#pragma once

#include "platform/LocalFileSystem.h"
#include "sync/SyncJournalIO.h"
#include "sync/SyncScheduler.h"
#include "sync/SyncStoreEngine.h"
#include "sync/SyncStoreIO.h"
#include "sync/SyncStoreLocation.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Binds a store type and its operation type (`Op::Store`, `Op::apply(Store&)`, JSON codecs) to
// one engine over the store file and its journal. With a copy path, every write is also kept as
// a local copy, and the base of the next write is the store file combined with that copy, so a
// store file that is missing, emptied, damaged or older loses nothing; a store file that the
// copy has to stand in for is written again. With a lock path, a lock file excludes other
// instances of the program from the journal and the store file during each step. GUI thread only,
// except the read `readAhead` gives.
template <typename Store, typename Op> class SyncStoreCoordinator {
  public:
    struct LoadResult {
        bool loaded = false; // false: blocked
        Store store;
        SyncFileStateKind kind = SyncFileStateKind::missing;
    };

    struct Setup {
        std::function<SyncStoreLocation()> location; // asked at every use
        std::function<QString()> journalPath;        // empty function: no journal
        std::function<QString()> copyPath;           // empty function: no local copy
        std::function<QString()> lockPath;           // empty function: no lock
        // Two versions of the store made one, losing nothing of either.
        std::function<Store(const Store&, const Store&)> combine = [](const Store& a, const Store&) {
            return a;
        };
        std::function<Store()> makeEmpty = [] { return Store(); };
        std::chrono::milliseconds debounce{500};
        FileSystem* fileSystem = &LocalFileSystem::shared();
        SyncScheduler* scheduler = &SyncScheduler::standard();
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    explicit SyncStoreCoordinator(Setup setup)
        : m_setup(std::move(setup)),
          m_engine(std::make_unique<SyncStoreEngine>(m_setup.debounce, *m_setup.scheduler))
    {
        SyncStoreEngine& e = *m_engine;
        const Setup& s = m_setup;
        e.readState = [this] { return take(readFiles()); };
        e.readStoreAhead = [this] { return std::any(readFiles()); };
        e.takeStore = [this](const std::any& read) {
            const Read* files = std::any_cast<Read>(&read);
            return files ? take(*files)
                         : SyncFileState<std::any>::failure(SyncFileStateKind::unreadable,
                                                            QStringLiteral("nothing was read"));
        };
        // The base when the store file holds nothing usable: the local copy, if there is one.
        e.makeEmpty = [this, &s] { return std::any(m_copy ? *m_copy : s.makeEmpty()); };
        e.wantsWrite = [this] { return m_restore; };
        e.write = [this](const std::any& state) -> std::optional<QString> {
            const Store* store = std::any_cast<Store>(&state);
            if (!store)
                return QStringLiteral("the value to write is not a store document");
            QStringList events;
            const auto error = writeFiles(*store, events);
            if (!error)
                m_restore = false;
            for (const QString& text : events)
                send(text);
            return error;
        };
        e.quarantine = [&s]() -> std::optional<QString> {
            const SyncStoreLocation where = s.location();
            if (!where.problem.isEmpty())
                return std::nullopt;
            return SyncStoreIO::quarantine(where.path, *s.fileSystem, s.now());
        };
        e.fileName = [&s] { return QFileInfo(s.location().path).fileName(); };
        e.sameOperation = [](const std::any& a, const std::any& b) {
            const Op* left = std::any_cast<Op>(&a);
            const Op* right = std::any_cast<Op>(&b);
            // By their stored form: times read back from a journal have no fractions of a second.
            return left && right && left->value.index() == right->value.index() &&
                   left->toJson() == right->toJson();
        };
        if (s.lockPath)
            e.hold = [&s] { return holdLock(s.lockPath(), *s.fileSystem); };
        e.applyOperation = [](const std::any& state, const std::any& operation) -> std::any {
            const Store* store = std::any_cast<Store>(&state);
            const Op* op = std::any_cast<Op>(&operation);
            if (!store || !op)
                return state;
            Store changed = *store;
            op->apply(changed);
            return changed;
        };
        if (!s.journalPath)
            return;
        e.hasJournal = true;
        e.journalRead = [&s] {
            return SyncJournalIO::read<Op>(s.journalPath(), *s.fileSystem)
                .template map<std::any>([](const Op& op) { return std::any(op); });
        };
        e.journalWrite = [&s](const QList<std::any>& operations) -> std::optional<QString> {
            QList<Op> typed;
            typed.reserve(operations.size());
            for (const std::any& operation : operations) {
                const Op* op = std::any_cast<Op>(&operation);
                if (!op)
                    return QStringLiteral("a pending change is not an operation of this store");
                typed.append(*op);
            }
            return SyncJournalIO::write(typed, s.location().path, s.journalPath(), *s.fileSystem);
        };
        e.journalRemove = [&s] { return SyncJournalIO::remove(s.journalPath(), *s.fileSystem); };
        e.journalQuarantine = [&s] {
            return SyncStoreIO::quarantine(s.journalPath(), *s.fileSystem, s.now());
        };
    }

    SyncStoreCoordinator(const SyncStoreCoordinator&) = delete;
    SyncStoreCoordinator& operator=(const SyncStoreCoordinator&) = delete;

    LoadResult load() { return result(m_engine->load()); }
    // `load` with the files read beforehand away from the GUI thread: `readAhead` runs on any
    // thread while this coordinator lives, `load(ahead)` on the GUI thread.
    std::function<SyncStoreEngine::Ahead()> readAhead() const
    {
        return [engine = m_engine.get(), ticket = m_engine->ticket()] { return engine->readAhead(ticket); };
    }
    LoadResult load(SyncStoreEngine::Ahead ahead) { return result(m_engine->load(std::move(ahead))); }

    std::optional<Store> mutate(const Op& operation)
    {
        const std::optional<std::any> state = m_engine->mutate(std::any(operation));
        const Store* store = state ? std::any_cast<Store>(&*state) : nullptr;
        if (!store)
            return std::nullopt;
        return *store;
    }

    void flush() { m_engine->flush(); }

    // The operations not yet in the store file, oldest first. GUI thread.
    QList<Op> pending() const
    {
        QList<Op> operations;
        for (const std::any& operation : m_engine->pendingOperations()) {
            if (const Op* op = std::any_cast<Op>(&operation))
                operations.append(*op);
        }
        return operations;
    }

    // `mutate` then `flush` of an operation made from this device's store as it stands, for
    // operations too large to record and write on the GUI thread: `writeAway` (GUI thread) gives
    // the step to run on any thread while this coordinator lives, `takeAway` (GUI thread) takes its
    // result in. The store file and the journal end as `mutate` then `flush` leave them, with the
    // changes the journal holds beside this run's (another instance's, or steps' that only
    // journaled theirs) written after the operation. `make` is given the store with the pending
    // operations applied; none: nothing to record.
    // While `storeFree` (asked on the step's thread, under the lock) says no, another step has to
    // read the store file first: the operation only joins the journal, the engine takes it in as
    // pending and writes it once writes are no longer held. With `storeFree` saying no, a step
    // made `always` still writes its operation, but leaves the other journaled changes alone.
    using Maker = std::function<std::optional<Op>(const Store& own)>;
    struct Policy {
        std::function<bool()> storeFree; // empty: always free
        bool always = false;
        std::function<void()> written; // called once the store file holds the operation, under the lock
    };
    struct Away {
        SyncStoreEngine::Pass pass;
        bool ran = false;            // false: the store could not be used away; nothing was made
        std::optional<Op> operation; // what `make` gave
        bool written = false;        // the store file holds it
        bool journaled = false;      // not written, but the journal holds it
        Store state;                 // the store as written, or as it will be with the operation
        QList<Op> others;            // journaled changes written after the operation
        QStringList events;
        SyncStoreEngine::Replaced replaced; // taken in: what the engine let go of
    };
    std::function<Away()> writeAway(Maker make, Policy policy = {})
    {
        SyncStoreEngine::Pass pass = m_engine->pass();
        // A store file to restore is written by the usual path.
        pass.usable = pass.usable && !m_restore;
        return [this, pass = std::move(pass), make = std::move(make), policy = std::move(policy)] {
            return runAway(pass, make, policy);
        };
    }
    // False when nothing was made away: the caller records the operation in the usual way. What
    // the engine lets go of is left in `result`, to be dropped where it costs the GUI thread nothing.
    bool takeAway(Away& result)
    {
        for (const QString& text : result.events)
            send(text);
        if (!result.ran)
            return false;
        if (!result.operation)
            return true;
        if (result.journaled) {
            result.replaced = m_engine->adopt(std::any(*result.operation));
            return true;
        }
        if (!result.written) {
            // Recorded and retried as usual, before what was recorded since the step was made;
            // the journal may hold it already, never twice.
            m_engine->mutateAfter(result.pass, std::any(*result.operation));
            flush();
            return true;
        }
        m_restore = false;
        QList<std::any> added{std::any(*result.operation)};
        for (const Op& op : result.others)
            added.append(std::any(op));
        result.replaced = m_engine->takeWrite(result.pass, added, std::any(std::move(result.state)));
        return true;
    }
    // The store as it stood when `pass` was taken: the file read afresh with the operations then
    // pending; none when it cannot be used. GUI thread.
    std::optional<Store> stateAsOf(const SyncStoreEngine::Pass& pass)
    {
        const std::optional<std::any> state = m_engine->stateAsOf(pass);
        const Store* store = state ? std::any_cast<Store>(&*state) : nullptr;
        if (!store)
            return std::nullopt;
        return *store;
    }
    // Records the operation before everything recorded since `pass` was taken. GUI thread.
    void mutateAfter(const SyncStoreEngine::Pass& pass, const Op& operation)
    {
        m_engine->mutateAfter(pass, std::any(operation));
    }

    SyncStoreEngine& engine() { return *m_engine; }

    // Whether the last read found this store's data on disk, in the store file or in the copy.
    bool foundOnDisk() const { return m_onDisk; }
    // Whether it found the local copy, which every write of this device leaves.
    bool foundCopy() const { return m_copy.has_value(); }

  private:
    static constexpr int lockWait = 10000; // ms

    // What one read of the store file and the local copy found; the store file with the copy
    // combined into it, or why it cannot be used.
    struct Read {
        SyncFileState<std::any> state;
        bool located = false; // false: the files were not read, what was known of them stays
        std::optional<Store> copy;
        bool onDisk = false;
        bool restore = false; // the store file is to be written again
    };

    // Touches nothing of this coordinator's, so any thread may read.
    Read readFiles() const
    {
        const Setup& s = m_setup;
        Read read;
        const SyncStoreLocation where = s.location();
        if (!where.problem.isEmpty()) {
            read.state = SyncFileState<std::any>::failure(SyncFileStateKind::unreadable, where.problem);
            return read;
        }
        read.located = true;
        const SyncFileState<Store> shared = SyncStoreIO::read<Store>(where.path, *s.fileSystem);
        read.copy = s.copyPath ? SyncStoreIO::read<Store>(s.copyPath(), *s.fileSystem).value : std::nullopt;
        read.onDisk = shared.value || read.copy;
        if (!shared.value) {
            // The copy stands in (see makeEmpty) and the store file is to be written again.
            read.restore = read.copy && shared.kind != SyncFileStateKind::unreadable;
            read.state = SyncFileState<std::any>::failure(shared.kind, shared.error);
            return read;
        }
        if (!read.copy) {
            read.state = SyncFileState<std::any>::valid(*shared.value);
            return read;
        }
        Store combined = s.combine(*shared.value, *read.copy);
        // A store file older than the last write (a sync tool brought back a previous version)
        // is written again too.
        read.restore = !(combined == *shared.value);
        read.state = SyncFileState<std::any>::valid(std::move(combined));
        return read;
    }

    // The store file and the local copy written; events: what went wrong with the copy.
    std::optional<QString> writeFiles(const Store& store, QStringList& events) const
    {
        const Setup& s = m_setup;
        const SyncStoreLocation where = s.location();
        // Never create or write anything inside a folder that is not available.
        if (!where.problem.isEmpty())
            return where.problem;
        if (const auto error = SyncStoreIO::write(store.toJson(), where.path, *s.fileSystem))
            return error;
        if (!s.copyPath)
            return std::nullopt;
        if (const auto error = SyncStoreIO::write(store.toJson(), s.copyPath(), *s.fileSystem))
            events.append(QFileInfo(where.path).fileName() +
                          QStringLiteral(": could not keep the local copy: ") + *error);
        return std::nullopt;
    }

    void send(const QString& text) const
    {
        if (m_engine->onEvent)
            m_engine->onEvent(text);
    }

    // The step `writeAway` gives: the journal and the store file as the engine's `mutate` and
    // `flush` write them, under the same lock. Anything out of the ordinary (a lock, journal or
    // store that cannot be used, a store file to restore) is left to the usual path.
    Away runAway(const SyncStoreEngine::Pass& pass, const Maker& make, const Policy& policy) const
    {
        const Setup& s = m_setup;
        Away result;
        result.pass = pass;
        if (!pass.usable)
            return result;
        const SyncStoreEngine::Held held =
            s.lockPath ? holdLock(s.lockPath(), *s.fileSystem) : SyncStoreEngine::Held{};
        if (held.error)
            return result;
        const std::optional<Journaled> journal = readJournal(pass);
        if (!journal)
            return result;
        const bool storeFree = !policy.storeFree || policy.storeFree();
        QList<Op> pending;
        std::optional<Store> own = ownStore(pass, pending);
        if (!own)
            return result;
        result.ran = true;
        result.operation = make(*own);
        if (!result.operation)
            return result;
        const QString file = QFileInfo(s.location().path).fileName();
        const QString journalFailure =
            file + QStringLiteral(": could not update the pending-changes journal: ");
        Store state = std::move(*own);
        result.operation->apply(state);
        if (!storeFree && !policy.always)
            journalOnly(result, std::move(state), *journal, journalFailure);
        else
            writeThrough(result, std::move(state), std::move(pending), journal->others, storeFree, policy,
                         journalFailure);
        return result;
    }

    // The journal as it stands, and what of it `pass` does not know of: another instance of the
    // program on this machine keeps its changes in the same journal, and so do steps that could only
    // journal theirs. None when the journal cannot be used.
    struct Journaled {
        QList<Op> all;
        QList<Op> others;
    };
    std::optional<Journaled> readJournal(const SyncStoreEngine::Pass& pass) const
    {
        using Result = typename SyncJournalRead<Op>::Result;
        const Setup& s = m_setup;
        Journaled found;
        if (!s.journalPath)
            return found;
        QList<QJsonObject> known;
        for (const QList<std::any>* list : {&pass.pending, &pass.lastWritten}) {
            for (const std::any& operation : *list) {
                if (const Op* op = std::any_cast<Op>(&operation))
                    known.append(op->toJson());
            }
        }
        const SyncJournalRead<Op> journal = SyncJournalIO::read<Op>(s.journalPath(), *s.fileSystem);
        if (journal.result != Result::none && journal.result != Result::valid)
            return std::nullopt;
        found.all = journal.operations;
        for (const Op& op : journal.operations) {
            if (!known.contains(op.toJson()))
                found.others.append(op);
        }
        return found;
    }

    // This device's store as `pass` has it: the store file read afresh with the pending operations
    // applied, which `pending` receives. None when the store cannot be used away.
    std::optional<Store> ownStore(const SyncStoreEngine::Pass& pass, QList<Op>& pending) const
    {
        const Read read = readFiles();
        if (!read.located || read.restore)
            return std::nullopt;
        Store own;
        switch (read.state.kind) {
        case SyncFileStateKind::valid:
            own = std::any_cast<Store>(*read.state.value);
            break;
        case SyncFileStateKind::missing:
        case SyncFileStateKind::empty:
            if (read.copy)
                return std::nullopt;
            own = m_setup.makeEmpty();
            break;
        case SyncFileStateKind::unreadable:
        case SyncFileStateKind::corrupted:
            return std::nullopt;
        }
        for (const std::any& operation : pass.pending) {
            const Op* op = std::any_cast<Op>(&operation);
            if (!op)
                return std::nullopt;
            pending.append(*op);
            op->apply(own);
        }
        return own;
    }

    // The store file is not free: the operation only joins the journal, last.
    void journalOnly(Away& result, Store state, const Journaled& journal, const QString& journalFailure) const
    {
        const Setup& s = m_setup;
        for (const Op& op : journal.others)
            op.apply(state);
        result.state = std::move(state);
        if (!s.journalPath)
            return;
        if (const auto error = SyncJournalIO::write(journal.all + QList<Op>{*result.operation},
                                                    s.location().path, s.journalPath(), *s.fileSystem)) {
            result.events.append(journalFailure + *error);
            return;
        }
        result.journaled = true;
    }

    // The journal with the operation after the pending ones, then the store file, then the journal
    // left with what the store file does not hold. The other journaled changes are written too
    // while the store file is free, and kept in the journal otherwise.
    void writeThrough(Away& result, Store state, QList<Op> pending, QList<Op> others, bool storeFree,
                      const Policy& policy, const QString& journalFailure) const
    {
        const Setup& s = m_setup;
        pending.append(*result.operation);
        QList<Op> kept = others;
        if (storeFree) {
            for (const Op& op : others)
                op.apply(state);
            result.others = std::move(others);
            kept.clear();
        }
        if (s.journalPath) {
            if (const auto error = SyncJournalIO::write(pending + result.others + kept, s.location().path,
                                                        s.journalPath(), *s.fileSystem))
                result.events.append(journalFailure + *error);
        }
        if (writeFiles(state, result.events)) {
            result.others.clear();
            return;
        }
        result.written = true;
        result.state = std::move(state);
        if (policy.written)
            policy.written();
        if (s.journalPath) {
            const auto error = kept.isEmpty() ? SyncJournalIO::remove(s.journalPath(), *s.fileSystem)
                                              : SyncJournalIO::write(kept, s.location().path, s.journalPath(),
                                                                     *s.fileSystem);
            if (error)
                result.events.append(journalFailure + *error);
        }
    }

    SyncFileState<std::any> take(const Read& read)
    {
        if (read.located) {
            m_copy = read.copy;
            m_onDisk = read.onDisk;
        }
        if (read.restore)
            m_restore = true;
        return read.state;
    }

    static SyncStoreEngine::Held holdLock(const QString& path, FileSystem& fileSystem)
    {
        if (const FileResult<> made = fileSystem.createFolder(QFileInfo(path).absolutePath()); !made.ok())
            return {nullptr, made.error().description()};
        auto lock = std::make_shared<QLockFile>(path);
        lock->setStaleLockTime(0); // stale only when its process is gone
        // Holds are short: poll often rather than with QLockFile's growing pauses.
        const QDeadlineTimer deadline(lockWait);
        do {
            if (lock->tryLock(0))
                return {std::move(lock), std::nullopt};
            QThread::msleep(1);
        } while (!deadline.hasExpired());
        return {nullptr, QStringLiteral("another instance of the program holds %1").arg(path)};
    }

    static LoadResult result(const SyncStoreEngine::Loaded& loaded)
    {
        if (!loaded.ready)
            return {false, Store(), loaded.kind};
        const Store* store = std::any_cast<Store>(&loaded.state);
        if (!store)
            return {false, Store(), SyncFileStateKind::unreadable};
        return {true, *store, loaded.kind};
    }

    Setup m_setup; // the engine's steps refer to it, so it never moves
    std::unique_ptr<SyncStoreEngine> m_engine;
    std::optional<Store> m_copy; // as of the last read
    bool m_onDisk = false;
    bool m_restore = false;
};
