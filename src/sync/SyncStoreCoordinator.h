#pragma once

#include "platform/LocalFileSystem.h"
#include "sync/SyncJournalIO.h"
#include "sync/SyncScheduler.h"
#include "sync/SyncStoreEngine.h"
#include "sync/SyncStoreIO.h"
#include "sync/SyncStoreLocation.h"

#include <QDateTime>
#include <QFileInfo>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Binds a store type and its operation type (`Op::Store`, `Op::apply(Store&)`, JSON codecs) to
// one engine over the store file and its journal. GUI thread only.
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
        e.readState = [&s]() -> SyncFileState<std::any> {
            const SyncStoreLocation where = s.location();
            if (!where.problem.isEmpty())
                return SyncFileState<std::any>::failure(SyncFileStateKind::unreadable, where.problem);
            return SyncStoreIO::read<Store>(where.filePath, *s.fileSystem)
                .template map<std::any>([](const Store& store) { return std::any(store); });
        };
        e.makeEmpty = [&s] { return std::any(s.makeEmpty()); };
        e.write = [&s](const std::any& state) -> std::optional<QString> {
            const Store* store = std::any_cast<Store>(&state);
            if (!store)
                return QStringLiteral("the value to write is not a store document");
            const SyncStoreLocation where = s.location();
            // Never create or write anything inside a folder that is not available.
            if (!where.problem.isEmpty())
                return where.problem;
            return SyncStoreIO::write(store->toJson(), where.filePath, *s.fileSystem);
        };
        e.quarantine = [&s]() -> std::optional<QString> {
            const SyncStoreLocation where = s.location();
            if (!where.problem.isEmpty())
                return std::nullopt;
            return SyncStoreIO::quarantine(where.filePath, *s.fileSystem, s.now());
        };
        e.fileName = [&s] { return QFileInfo(s.location().filePath).fileName(); };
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
            return SyncJournalIO::write(typed, s.location().filePath, s.journalPath(), *s.fileSystem);
        };
        e.journalRemove = [&s] { return SyncJournalIO::remove(s.journalPath(), *s.fileSystem); };
        e.journalQuarantine = [&s] {
            return SyncStoreIO::quarantine(s.journalPath(), *s.fileSystem, s.now());
        };
    }

    SyncStoreCoordinator(const SyncStoreCoordinator&) = delete;
    SyncStoreCoordinator& operator=(const SyncStoreCoordinator&) = delete;

    LoadResult load()
    {
        const SyncStoreEngine::Loaded loaded = m_engine->load();
        if (!loaded.ready)
            return {false, Store(), loaded.kind};
        const Store* store = std::any_cast<Store>(&loaded.state);
        if (!store)
            return {false, Store(), SyncFileStateKind::unreadable};
        return {true, *store, loaded.kind};
    }

    std::optional<Store> mutate(const Op& operation)
    {
        const std::optional<std::any> state = m_engine->mutate(std::any(operation));
        const Store* store = state ? std::any_cast<Store>(&*state) : nullptr;
        if (!store)
            return std::nullopt;
        return *store;
    }

    void flush() { m_engine->flush(); }

    SyncStoreEngine& engine() { return *m_engine; }

  private:
    Setup m_setup; // the engine's steps refer to it, so it never moves
    std::unique_ptr<SyncStoreEngine> m_engine;
};
