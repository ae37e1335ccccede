#pragma once

#include "sync/SyncEnvironment.h"
#include "sync/SyncFolderLayout.h"
#include "sync/SyncPeerFiles.h"
#include "sync/SyncStoreCoordinator.h"

#include <QString>

#include <memory>
#include <optional>

// The one coordinator of a sync front end, built on first use from its environment (the
// standard one unless a test installed another). GUI thread only; what it built may be used
// from other threads while it keeps it.
template <typename Store, typename Op> class SyncStoreSlot {
  public:
    using Coordinator = SyncStoreCoordinator<Store, Op>;

    using Combine = std::function<Store(const Store&, const Store&)>;

    // `writesHeld`: whether the engine's writes are held now (see SyncStoreEngine::writesHeld).
    SyncStoreSlot(
        QString storeFileName, QString journalFileName, QString logTag, Combine combine,
        std::function<bool()> writesHeld = [] { return false; })
        : m_storeFileName(std::move(storeFileName)), m_journalFileName(std::move(journalFileName)),
          m_logTag(std::move(logTag)), m_combine(std::move(combine)), m_writesHeld(std::move(writesHeld))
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
            // This device's own file in the shared folder, and its local copy.
            setup.location = [env, name = m_storeFileName] {
                const SyncStoreLocation folder = env.sharedFolder();
                return SyncStoreLocation{SyncFolderLayout::deviceFile(folder.path, env.deviceID(), name),
                                         folder.problem};
            };
            setup.copyPath = [env, name = m_storeFileName] {
                return SyncFolderLayout::copyFile(env.copiesFolder(), env.deviceID(), name);
            };
            setup.journalPath = [path = env.journalPath, name = m_journalFileName] { return path(name); };
            setup.lockPath = [path = env.journalPath, name = m_journalFileName]() -> QString {
                return path(name) + QStringLiteral(".lock");
            };
            setup.combine = m_combine;
            setup.fileSystem = env.fileSystem;
            setup.scheduler = env.scheduler;
            setup.now = env.now;
            m_coordinator = std::make_unique<Coordinator>(std::move(setup));
            m_coordinator->engine().onEvent = [tag = m_logTag](const QString& text) {
                logSyncEvent(tag, text);
            };
            m_coordinator->engine().writesHeld = m_writesHeld;
        }
        return *m_coordinator;
    }

    // What the other devices and older builds wrote.
    SyncPeerFiles<Store>& peers() { return *m_peers; }

    // Drops the coordinator; the next use builds one on `environment` (nullopt: the standard one).
    void use(std::optional<SyncEnvironment> environment)
    {
        m_coordinator.reset();
        m_peers = std::make_unique<SyncPeerFiles<Store>>(m_storeFileName, m_combine);
        m_environment = std::move(environment);
    }

  private:
    const QString m_storeFileName;
    const QString m_journalFileName;
    const QString m_logTag;
    const Combine m_combine;
    const std::function<bool()> m_writesHeld;
    std::unique_ptr<SyncPeerFiles<Store>> m_peers =
        std::make_unique<SyncPeerFiles<Store>>(m_storeFileName, m_combine);
    std::optional<SyncEnvironment> m_environment;
    std::unique_ptr<Coordinator> m_coordinator;
};
