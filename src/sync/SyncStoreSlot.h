#pragma once

#include "sync/SyncEnvironment.h"
#include "sync/SyncStoreCoordinator.h"

#include <QString>

#include <memory>
#include <optional>

// The one coordinator of a sync front end, built on first use from its environment (the
// standard one unless a test installed another). GUI thread only.
template <typename Store, typename Op> class SyncStoreSlot {
  public:
    using Coordinator = SyncStoreCoordinator<Store, Op>;

    SyncStoreSlot(QString storeFileName, QString journalFileName, QString logTag)
        : m_storeFileName(std::move(storeFileName)), m_journalFileName(std::move(journalFileName)),
          m_logTag(std::move(logTag))
    {
    }

    const SyncEnvironment& environment()
    {
        if (!m_environment)
            m_environment = SyncEnvironment::standard();
        return *m_environment;
    }

    Coordinator& coordinator()
    {
        if (!m_coordinator) {
            const SyncEnvironment& env = environment();
            typename Coordinator::Setup setup;
            setup.location = [location = env.storeLocation, name = m_storeFileName] {
                return location(name);
            };
            setup.journalPath = [path = env.journalPath, name = m_journalFileName] { return path(name); };
            setup.fileSystem = env.fileSystem;
            setup.scheduler = env.scheduler;
            setup.now = env.now;
            m_coordinator = std::make_unique<Coordinator>(std::move(setup));
            m_coordinator->engine().onEvent = [tag = m_logTag](const QString& text) {
                logSyncEvent(tag, text);
            };
        }
        return *m_coordinator;
    }

    // Drops the coordinator; the next use builds one on `environment` (nullopt: the standard one).
    void use(std::optional<SyncEnvironment> environment)
    {
        m_coordinator.reset();
        m_environment = std::move(environment);
    }

  private:
    const QString m_storeFileName;
    const QString m_journalFileName;
    const QString m_logTag;
    std::optional<SyncEnvironment> m_environment;
    std::unique_ptr<Coordinator> m_coordinator;
};
