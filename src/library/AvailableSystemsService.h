#pragma once

#include "core/ConsoleType.h"
#include "library/LibraryEnvironment.h"
#include "library/LibraryListState.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QThreadPool>

#include <optional>

class LibraryStore;

// The systems the sidebar offers for the library's games: the favorites and recently played
// entries when any game qualifies, then every system with a game, by name. GUI thread; the
// detection runs on its own worker.
class AvailableSystemsService : public QObject {
    Q_OBJECT
  public:
    AvailableSystemsService(const LibraryEnvironment& env, const LibraryStore& store,
                            const LibraryListState& state, QObject* parent = nullptr);
    ~AvailableSystemsService() override;

    const QList<ConsoleType>& cachedAvailableConsoles() const { return m_cachedAvailableConsoles; }
    // The version of the list the cached systems were found for; nothing before the first.
    std::optional<quint64> listVersionFound() const { return m_listVersionFound; }

    QCoro::Task<QList<ConsoleType>> detectAvailableConsoles();
    QCoro::Task<> updateCachedConsoles();
    // The systems of the list as it is now, already being found: other work can run meanwhile,
    // then `updateCachedConsoles(std::move(detecting))` caches them.
    struct Detecting {
        quint64 listVersion = 0;
        QCoro::Task<QList<ConsoleType>> systems;
    };
    Detecting startDetecting();
    QCoro::Task<> updateCachedConsoles(Detecting detecting);
    // Starts an update that nobody waits for; the old list stays until the new one is found.
    void refresh();

  signals:
    void cachedAvailableConsolesChanged();

  private:
    const LibraryEnvironment& m_env;
    const LibraryStore& m_store;
    const LibraryListState& m_state;
    QList<ConsoleType> m_cachedAvailableConsoles;
    std::optional<quint64> m_listVersionFound;
    QThreadPool m_detector;
};
