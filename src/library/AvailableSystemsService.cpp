#include "library/AvailableSystemsService.h"

#include "core/AppLog.h"
#include "core/ConsoleDetector.h"
#include "core/FileSystemActor.h"
#include "library/LibraryStore.h"

#include <QCollator>
#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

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
    updateCachedConsoles();
}

QCoro::Task<QList<ConsoleType>> AvailableSystemsService::detectAvailableConsoles()
{
    if (m_store.games().isEmpty())
        co_return {};
    QPointer<AvailableSystemsService> self(this);
    FileSystemActor* fs = &m_env.fileSystemActor();
    // All of it on the worker, from one list, which the worker also drops.
    QFuture<QList<ConsoleType>> detection = QtConcurrent::run(&m_detector, [games = m_store.games(), fs] {
        // Every ROM path once: a game's own ROM is usually one of its variants too.
        QSet<QString> roms;
        bool anyFavorite = false;
        bool anyOpened = false;
        for (const Game& g : games) {
            roms.insert(g.rom);
            if (g.variants) {
                for (const GameVariant& v : *g.variants)
                    roms.insert(v.rom);
            }
            anyFavorite = anyFavorite || g.favorite.value_or(false);
            anyOpened = anyOpened || g.openCount.value_or(0) > 0;
        }
        QSet<int> found;
        ConsoleDetector detector(*fs);
        for (const QString& rom : std::as_const(roms)) {
            if (const auto console = detector.detect(rom))
                found.insert(console->value());
        }
        QList<ConsoleType> systems;
        for (const ConsoleType& c : ConsoleType::allCases())
            if (c != ConsoleType::favorites && c != ConsoleType::recentlyPlayed && found.contains(c.value()))
                systems.append(c);
        QCollator collator;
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

QCoro::Task<> AvailableSystemsService::updateCachedConsoles()
{
    QPointer<AvailableSystemsService> self(this);
    const quint64 version = m_state.listVersion();
    QCoro::Task<QList<ConsoleType>> detection = detectAvailableConsoles();
    const QList<ConsoleType> list = co_await std::move(detection);
    if (!self)
        co_return;
    self->m_listVersionFound = version;
    self->m_cachedAvailableConsoles = list;
    emit self->cachedAvailableConsolesChanged();
    QStringList raw;
    for (const ConsoleType& c : list)
        raw << c.rawValue();
    consoleLine(QStringLiteral("✅ cachedAvailableConsoles aggiornato (async): ") +
                raw.join(QStringLiteral(", ")));
}
