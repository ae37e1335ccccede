/*
 * Finds which systems the library's games belong to by running a detector over their ROM paths on
 * a private thread pool, and caches the sorted list. An update begins in startDetecting, which
 * ties the running detection to the list version it started from; updateCachedConsoles(Detecting)
 * then awaits it, stores systems and version together and emits the change signal. The worker gets
 * a copy of the games and never the service itself, and a coroutine that resumes after a wait
 * checks that the service still exists before it touches a member.
 */
#include "library/AvailableSystemsService.h"

#include "core/AppLog.h"
#include "core/ConsoleDetector.h"
#include "core/FileSystemActor.h"
#include "core/ParallelBlocks.h"
#include "library/LibraryStore.h"

#include <QCollator>
#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

AvailableSystemsService::AvailableSystemsService(const LibraryEnvironment& env, const LibraryStore& store,
                                                 const LibraryListState& state, QObject* parent)
    : QObject(parent), m_env(env), m_store(store), m_state(state)
{
}

AvailableSystemsService::~AvailableSystemsService()
{
    // The detection uses the file-system cache, which the owner may destroy next.
    m_detector.waitForDone();
}

void AvailableSystemsService::refresh()
{
    // QCoro tasks start at once and run on without their Task object, so dropping it here does not
    // stop the update.
    updateCachedConsoles();
}

QCoro::Task<QList<ConsoleType>> AvailableSystemsService::detectAvailableConsoles()
{
    // An empty library needs no worker; the update still goes on to store an empty list and signal
    // it.
    if (m_store.games().isEmpty())
        co_return {};
    QPointer<AvailableSystemsService> self(this);
    FileSystemActor* fs = &m_env.fileSystemActor();
    // All of it on the worker, from one list, which the worker also drops; the games are
    // looked at in blocks side by side.
    QFuture<QList<ConsoleType>> detection = QtConcurrent::run(&m_detector, [games = m_store.games(), fs] {
        struct Found {
            QSet<int> systems;
            bool anyFavorite = false;
            bool anyOpened = false;
        };
        // One slot per block lets the blocks write without a lock. A block finds its slot from its
        // first index: if blocks held 100 games, the one that begins at 200 would write slot 2.
        std::vector<Found> blocks(size_t(ParallelBlocks::blockCount(games.size())));
        const ConsoleDetector detector(*fs);
        ParallelBlocks::run(games.size(), [&](qsizetype begin, qsizetype end) {
            Found& block = blocks[size_t(begin / ParallelBlocks::kBlockSize)];
            const auto note = [&](const QString& rom) {
                if (const auto console = detector.detect(rom))
                    block.systems.insert(console->value());
            };
            for (qsizetype i = begin; i < end; ++i) {
                const Game& g = games[i];
                // A game's own ROM is usually one of its variants too.
                note(g.rom);
                if (g.variants) {
                    for (const GameVariant& v : *g.variants)
                        if (v.rom != g.rom)
                            note(v.rom);
                }
                block.anyFavorite = block.anyFavorite || g.favorite.value_or(false);
                block.anyOpened = block.anyOpened || g.openCount.value_or(0) > 0;
            }
        });
        QSet<int> found;
        bool anyFavorite = false;
        bool anyOpened = false;
        for (const Found& block : blocks) {
            found.unite(block.systems);
            anyFavorite = anyFavorite || block.anyFavorite;
            anyOpened = anyOpened || block.anyOpened;
        }
        QList<ConsoleType> systems;
        // Walking allCases rather than the set gives a fixed starting order, which the stable sort
        // below keeps for equal names.
        for (const ConsoleType& c : ConsoleType::allCases())
            if (c != ConsoleType::favorites && c != ConsoleType::recentlyPlayed && found.contains(c.value()))
                systems.append(c);
        QCollator collator;
        // Digits compare as numbers, so a name ending in 2 sorts before the same name ending in
        // 10.
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(systems.begin(), systems.end(), [&](const ConsoleType& a, const ConsoleType& b) {
            return collator.compare(a.displayName(), b.displayName()) < 0;
        });
        QList<ConsoleType> result;
        if (anyFavorite)
            result.append(ConsoleType::favorites);
        if (anyOpened)
            result.append(ConsoleType::recentlyPlayed);
        result.append(systems);
        return result;
    });
    QList<ConsoleType> result = co_await detection;
    if (!self)
        co_return {};
    co_return result;
}

AvailableSystemsService::Detecting AvailableSystemsService::startDetecting()
{
    // Read just before the detection starts and copies the games, with no return to the event loop
    // between, so the version belongs to that very list.
    const quint64 version = m_state.listVersion();
    return Detecting{version, detectAvailableConsoles()};
}

QCoro::Task<> AvailableSystemsService::updateCachedConsoles()
{
    return updateCachedConsoles(startDetecting());
}

QCoro::Task<> AvailableSystemsService::updateCachedConsoles(Detecting detecting)
{
    QPointer<AvailableSystemsService> self(this);
    const quint64 version = detecting.listVersion;
    const QList<ConsoleType> list = co_await std::move(detecting.systems);
    if (!self)
        co_return;
    // Both are set before the signal, so a slot that reads them gets a matching pair.
    self->m_listVersionFound = version;
    self->m_cachedAvailableConsoles = list;
    emit self->cachedAvailableConsolesChanged();
    QStringList raw;
    for (const ConsoleType& c : list)
        raw << c.rawValue();
    consoleLine(QStringLiteral("✅ cachedAvailableConsoles aggiornato (async): ") +
                raw.join(QStringLiteral(", ")));
}
