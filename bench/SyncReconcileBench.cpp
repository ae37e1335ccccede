// Bringing a 50,000-game library into line with the shared statistics and favorites, as at every
// start: the statistics view applied, then the favorites reconciled (the work the load runs off
// the GUI thread). 3,000 games have counters on other devices, 2,000 are favorites; one title in
// twenty is not plain ASCII (accents, full-width forms, Japanese).
// - "in line": the list already shows what the stores hold (the usual start);
// - "changed": 500 games differ from the stores (counters or flags changed elsewhere).
// Reported as a ratio to a reference measured in the same run: copying the list once (every game
// copied), the least a reconcile that rebuilds the list pays. Target: ratio under 1.
//
// Also: a reset of the whole 50,000-game library of which 2,500 games were played (its time is the
// one reported), the size of this device's statistics file after it (on disk, in a temporary
// folder), also as a ratio to the size before, and the worker's processor time for recording one
// launch after the reset, as a ratio to one launch before it. The file keeps, per played game, its
// counters and the clear the other devices read (about twice the data), and nothing of the
// unplayed games; a launch reads and rewrites the whole file. Target: both ratios under 3 (an
// entry per game of the library would make them about 20).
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
constexpr int kLaunchRounds = 7;

qint64 threadNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The processor time of one launch recorded in steps, its step away from the GUI thread run on
// this thread as the worker runs it (the GUI thread's steps not counted), in milliseconds.
double launchMilliseconds(const Game& game)
{
    GameStatsSyncManager::Recording recording = GameStatsSyncManager::prepareLaunch(game);
    const qint64 start = threadNanoseconds();
    recording.run();
    const double ms = (threadNanoseconds() - start) / 1e6;
    recording.finish();
    return ms;
}

// This device's statistics in a folder of their own: the shared folder, the journal and the
// local copies.
struct DeviceFolder {
    SyncEnvironment env;
    QString file; // this device's file in the shared folder

    DeviceFolder(const QString& root, const QString& device)
    {
        env = SyncEnvironment::standard();
        env.sharedFolder = [root] { return SyncStoreLocation{root + QStringLiteral("/shared"), QString()}; };
        env.journalPath = [root](const QString& name) -> QString {
            return root + QStringLiteral("/journal/") + name;
        };
        env.copiesFolder = [root]() -> QString { return root + QStringLiteral("/copies"); };
        env.deviceID = [device] { return device; };
        file = SyncFolderLayout::deviceFile(root + QStringLiteral("/shared"), device,
                                            GameStatsSyncManager::storeFileName);
    }
    // Holds `own` alone: no journal, no local copy.
    void put(const StatsStore& own) const
    {
        QFile::remove(env.journalPath(GameStatsSyncManager::journalFileName));
        QFile::remove(SyncFolderLayout::copyFile(env.copiesFolder(), env.deviceID(),
                                                 GameStatsSyncManager::storeFileName));
        SyncStoreIO::write(own.toJson(), file, LocalFileSystem::shared());
    }
    // The statistics of the run from now on; the journal taken over, as at start.
    void use() const
    {
        GameStatsSyncManager::useEnvironment(env);
        GameStatsSyncManager::flush();
    }
};

// The statistics file of this device after a reset of the whole library, and a launch after the
// reset. The launches before and after it are timed in turns, on two copies of the device's
// statistics of which only one was reset, so both meet the process in the same state.
void BM_StoreAfterReset(benchmark::State& state)
{
    QTemporaryDir dir;
    AppPrefs::useSettingsFile(dir.filePath(QStringLiteral("Zorvane.conf")));
    AppPrefs::setValue(GameStatsSyncManager::bootstrappedKey, true);
    const QString device = uuidText(QUuid::createUuid());
    const DeviceFolder kept(dir.filePath(QStringLiteral("kept")), device);
    const DeviceFolder reset(dir.filePath(QStringLiteral("reset")), device);
    const Fixture library = makeFixture(false);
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
    // A played game.
    const Game launched = library.games.at(kGames / 2);
    double storeBefore = 0;
    double storeAfter = 0;
    double before = 0;
    double after = 0;
    qsizetype clears = 0;
    for (auto _ : state) {
        kept.put(own);
        reset.put(own);
        reset.use();
        GameStatsSyncManager::reconcile({});
        storeBefore = QFileInfo(reset.file).size() / 1024.0;

        QElapsedTimer timer;
        timer.start();
        const GameStatsSyncManager::Clearing clearing = GameStatsSyncManager::prepareClear(library.games);
        clearing.run();
        clearing.finish();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        storeAfter = QFileInfo(reset.file).size() / 1024.0;
        clears = SyncStoreIO::read<StatsStore>(reset.file, LocalFileSystem::shared())
                     .value.value_or(StatsStore())
                     .clears.size();

        // The reset left a local copy beside the file; a first launch leaves one beside the other.
        kept.use();
        launchMilliseconds(launched);
        for (int round = 0; round < kLaunchRounds; ++round) {
            kept.use();
            const double b = launchMilliseconds(launched);
            reset.use();
            const double a = launchMilliseconds(launched);
            before = round == 0 ? b : std::min(before, b);
            after = round == 0 ? a : std::min(after, a);
        }
    }
    GameStatsSyncManager::useEnvironment(std::nullopt);
    AppPrefs::useSettingsFile({});
    state.counters["games"] = kGames;
    state.counters["played"] = kPlayed;
    state.counters["store_kb_before_reset"] = storeBefore;
    state.counters["store_kb_after_reset"] = storeAfter;
    state.counters["store_ratio_after_to_before"] = storeAfter / storeBefore;
    state.counters["clears_kept"] = static_cast<double>(clears);
    state.counters["launch_cpu_ms_before"] = before;
    state.counters["launch_cpu_ms_after"] = after;
    state.counters["launch_ratio_after_to_before"] = after / before;
    state.counters["within_target"] = storeAfter < 3 * storeBefore && after < 3 * before ? 1 : 0;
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
