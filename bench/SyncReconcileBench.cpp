// Bringing a 50,000-game library into line with the shared statistics and favorites, as at every
// start: the statistics view applied, then the favorites reconciled (the work the load runs off
// the GUI thread). 3,000 games have counters on other devices, 2,000 are favorites; one title in
// twenty is not plain ASCII (accents, full-width forms, Japanese).
// - "in line": the list already shows what the stores hold (the usual start);
// - "changed": 500 games differ from the stores (counters or flags changed elsewhere).
// Reported as a ratio to a reference measured in the same run: copying the list once (every game
// copied), the least a reconcile that rebuilds the list pays. Target: ratio under 1.
//
// Also: the statistics store of this device after a reset of the whole 50,000-game library of
// which 2,500 games were played (on disk, in a temporary folder), and the worker's processor time
// for recording one launch after that reset, as a ratio to one launch before it (target: the store
// keeps one entry per played game, so both stay about as they were).
#include "core/AppPrefs.h"
#include "core/JsonReader.h"
#include "platform/LocalFileSystem.h"
#include "sync/FavoritesSyncLogic.h"
#include "sync/GameStatsSyncManager.h"
#include "sync/StatsSyncLogic.h"
#include "sync/SyncFolderLayout.h"
#include "sync/SyncKeyList.h"
#include "sync/SyncStoreIO.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <time.h>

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

constexpr int kPlayed = 2500;

qint64 threadNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The least processor time of `rounds` launches recorded in steps, each run on this thread as the
// worker runs it (the GUI thread's steps not counted), in milliseconds.
double launchMilliseconds(const Game& game, int rounds)
{
    double best = 0;
    for (int i = 0; i < rounds; ++i) {
        GameStatsSyncManager::Recording recording = GameStatsSyncManager::prepareLaunch(game);
        const qint64 start = threadNanoseconds();
        recording.run();
        const double ms = (threadNanoseconds() - start) / 1e6;
        recording.finish();
        best = i == 0 ? ms : std::min(best, ms);
    }
    return best;
}

void BM_StoreAfterReset(benchmark::State& state)
{
    QTemporaryDir dir;
    AppPrefs::useSettingsFile(dir.filePath(QStringLiteral("Zorvane.conf")));
    AppPrefs::setValue(GameStatsSyncManager::bootstrappedKey, true);
    const QString device = uuidText(QUuid::createUuid());
    SyncEnvironment env = SyncEnvironment::standard();
    env.sharedFolder = [&] { return SyncStoreLocation{dir.filePath(QStringLiteral("shared")), QString()}; };
    env.journalPath = [&](const QString& name) { return dir.filePath(QStringLiteral("journal/") + name); };
    env.copiesFolder = [&] { return dir.filePath(QStringLiteral("copies")); };
    env.deviceID = [device] { return device; };
    const QString file = SyncFolderLayout::deviceFile(dir.filePath(QStringLiteral("shared")), device,
                                                      GameStatsSyncManager::storeFileName);
    const Fixture library = makeFixture(false);
    double storeBefore = 0;
    double storeAfter = 0;
    double before = 0;
    double after = 0;
    qsizetype clears = 0;
    for (auto _ : state) {
        // This device's file: 2,500 of the games played, and the last 512 launch ids.
        StatsStore own;
        const QDateTime opened = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        for (int i = 0; i < kPlayed; ++i) {
            GameCounters& counters = own.games[library.games.at(i * (kGames / kPlayed)).statsSyncKey()];
            counters.openCounts.insert(device, 1 + i % 7);
            counters.playSeconds.insert(device, 60 * (1 + i % 50));
            counters.lastOpened.insert(device, opened.addSecs(i));
        }
        for (int i = 0; i < StatsStore::appliedLimit; ++i)
            own.markApplied(uuidText(QUuid::createUuid()));
        QFile::remove(
            SyncFolderLayout::copyFile(env.copiesFolder(), device, GameStatsSyncManager::storeFileName));
        SyncStoreIO::write(own.toJson(), file, LocalFileSystem::shared());
        GameStatsSyncManager::useEnvironment(env);
        GameStatsSyncManager::reconcile({});
        storeBefore = QFileInfo(file).size() / 1024.0;
        const Game launched = library.games.at(kGames / 2);
        before = launchMilliseconds(launched, 5);

        QElapsedTimer timer;
        timer.start();
        const GameStatsSyncManager::Clearing clearing = GameStatsSyncManager::prepareClear(library.games);
        clearing.run();
        clearing.finish();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        storeAfter = QFileInfo(file).size() / 1024.0;
        clears = SyncStoreIO::read<StatsStore>(file, LocalFileSystem::shared())
                     .value.value_or(StatsStore())
                     .clears.size();
        after = launchMilliseconds(launched, 5);
    }
    GameStatsSyncManager::useEnvironment(std::nullopt);
    AppPrefs::useSettingsFile({});
    state.counters["games"] = kGames;
    state.counters["played"] = kPlayed;
    state.counters["store_kb_before_reset"] = storeBefore;
    state.counters["store_kb_after_reset"] = storeAfter;
    state.counters["clears_kept"] = static_cast<double>(clears);
    state.counters["launch_cpu_ms_before"] = before;
    state.counters["launch_cpu_ms_after"] = after;
    state.counters["launch_ratio_after_to_before"] = after / before;
}

} // namespace

BENCHMARK(BM_SyncReconcile)
    ->ArgName("in_line")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_StoreAfterReset)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
