// Bringing a 50,000-game library into line with the shared statistics and favorites, as at every
// start: the statistics view applied, then the favorites reconciled (the work the load runs off
// the GUI thread). 3,000 games have counters on other devices, 2,000 are favorites; one title in
// twenty is not plain ASCII (accents, full-width forms, Japanese).
// - "in line": the list already shows what the stores hold (the usual start);
// - "changed": 500 games differ from the stores (counters or flags changed elsewhere).
// Reported as a ratio to a reference measured in the same run: copying the list once (every game
// copied), the least a reconcile that rebuilds the list pays. Target: ratio under 1.
#include "sync/FavoritesSyncLogic.h"
#include "sync/StatsSyncLogic.h"
#include "sync/SyncKeyList.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

namespace {

constexpr int kGames = 50000;
constexpr int kCounted = 3000;
constexpr int kFavorites = 2000;
constexpr int kChanged = 500;

const char* const kSystems[] = {"SNES", "Mega Drive", "Neo Geo", "PlayStation", "Game Boy Advance", "Arcade"};

QString titleOf(int i)
{
    switch (i % 20) {
    case 0:
        return QStringLiteral("Pokémon Édition %1").arg(i);
    case 1:
        return QString::fromUtf8("ファイナルファンタジー %1").arg(i);
    case 2:
        return QString::fromUtf8("ＳＵＰＥＲ ＧＡＭＥ %1").arg(i);
    default:
        return QStringLiteral("Generated Adventure %1: The Return (USA) [!]").arg(i);
    }
}

struct Fixture {
    QList<Game> games;
    StatsStore stats;
    FavoritesStore favorites;
};

// The stores hold counters for every 16th game and flag every 25th; `inLine` gives the games
// those values already, except for the first `kChanged` of each.
Fixture makeFixture(bool inLine)
{
    Fixture f;
    f.games.reserve(kGames);
    const QDateTime opened = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    int counted = 0;
    int flagged = 0;
    for (int i = 0; i < kGames; ++i) {
        Game game;
        game.id = QUuid::createUuid();
        game.titolo = titleOf(i);
        game.system = QLatin1String(kSystems[i % 6]);
        game.rom = QStringLiteral("/roms/%1/game%2.zip").arg(game.system).arg(i);
        game.sviluppatore = QStringLiteral("Studio %1").arg(i % 97);
        game.descrizione =
            QStringLiteral("Entry %1 of the generated library, long enough to be a text.").arg(i);
        game.favorite = false;
        const QString key = game.statsSyncKey();
        if (i % 16 == 0 && counted < kCounted) {
            GameCounters counters;
            counters.openCounts.insert(QStringLiteral("device-a"), 3 + i % 5);
            counters.openCounts.insert(QStringLiteral("device-b"), 1);
            counters.playSeconds.insert(QStringLiteral("device-a"), 600 + i);
            counters.lastOpened.insert(QStringLiteral("device-a"), opened.addSecs(i));
            f.stats.games.insert(key, counters);
            if (inLine && counted >= kChanged) {
                game.openCount = counters.totalOpenCount();
                game.totalPlayTimeSeconds = counters.totalPlaySeconds();
                game.lastOpened = counters.latestOpened();
            }
            ++counted;
        }
        if (i % 25 == 1 && flagged < kFavorites) {
            f.favorites.favorites.insert(key);
            game.favorite = inLine && flagged >= kChanged;
            ++flagged;
        }
        f.games.append(game);
    }
    return f;
}

// The list is the reconcile's own, as at start (the load hands it over); the keys are worked out
// once for both stores.
QList<Game> reconciled(QList<Game> games, const Fixture& f)
{
    const QStringList keys = SyncKeyList::of(games);
    games = StatsSyncLogic::apply(std::move(games), f.stats, keys);
    return FavoritesSyncLogic::reconcile(std::move(games), f.favorites, SyncFileStateKind::valid, true, keys)
        .games;
}

// The best of three whole-list copies.
double copySeconds(const QList<Game>& games)
{
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        QList<Game> copy = games;
        copy.detach();
        benchmark::DoNotOptimize(copy.data());
        const double seconds = timer.nsecsElapsed() / 1e9;
        best = run == 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

void BM_SyncReconcile(benchmark::State& state)
{
    const Fixture fixture = makeFixture(state.range(0) != 0);
    const double reference = copySeconds(fixture.games);
    double best = 0;
    qsizetype favorites = 0;
    for (auto _ : state) {
        QList<Game> games = fixture.games;
        games.detach();
        QElapsedTimer timer;
        timer.start();
        const QList<Game> result = reconciled(std::move(games), fixture);
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        best = best == 0 ? seconds : std::min(best, seconds);
        favorites = std::count_if(result.begin(), result.end(),
                                  [](const Game& game) { return game.favorite.value_or(false); });
    }
    state.counters["games"] = kGames;
    state.counters["favorites"] = static_cast<double>(favorites);
    state.counters["best_s"] = best;
    state.counters["copy_s"] = reference;
    state.counters["ratio_to_copy"] = best / reference;
    state.counters["within_target"] = best < reference ? 1 : 0;
}

} // namespace

BENCHMARK(BM_SyncReconcile)
    ->ArgName("in_line")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

BENCHMARK_MAIN();
