// Guarded write, load and portable copy of a 50,000-game library, and the load from the decode
// cache and that cache's write. Each figure comes with the time of the plain operation on the same
// bytes in the same run (an atomic write, a file read, the JSON load), so the ratio shows what the
// guards, the JSON and the cache cost on this machine. ZORVANE_BENCH_LIBRARY names a library file
// to load instead of the generated one.
#include "core/GameListReader.h"
#include "library/LibraryBackupManager.h"
#include "library/LibraryDecodeCache.h"
#include "library/LibraryJsonFile.h"
#include "library/PortableLibrary.h"
#include "platform/LocalFileSystem.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <chrono>
#include <ctime>

namespace {

constexpr int kGames = 50000;
constexpr LibraryBackupPolicy kPolicy{12, 14, 900};

const QStringList kSystems{"Neo Geo", "Super Nintendo", "Mega Drive", "PlayStation", "Saturn", "Arcade"};
const QStringList kCores{"fbneo", "snes9x", "genesis_plus_gx", "mednafen_psx_hw", "mednafen_saturn", "mame"};

// A library with the field mix of a scanned and enriched collection: every game has
// metadata and a digest, some have statistics, favorites, notes or a CD variant.
QList<Game> library(int count, int edition)
{
    QList<Game> games;
    games.reserve(count);
    for (int n = 0; n < count; ++n) {
        const int s = n % kSystems.size();
        Game g;
        g.id = QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
        g.titolo = QStringLiteral("Game Title Number %1").arg(n);
        g.anno = 1985 + n % 20;
        g.sviluppatore = QStringLiteral("Developer %1").arg(n % 300);
        g.voto = 5 + n % 5;
        g.rom = QStringLiteral("/home/player/ROMs/%1/game-title-number-%2.zip").arg(kSystems[s]).arg(n);
        g.core = kCores[s];
        g.system = kSystems[s];
        g.romSHA1 =
            QStringLiteral("%1").arg(quint64(n) * 2654435761u + quint64(edition), 40, 16, QLatin1Char('0'));
        if (n % 2 == 0)
            g.immagine = QStringLiteral("/home/player/ROMs/Covers/game-title-number-%1.png").arg(n);
        g.descrizione = QStringLiteral("Action game in eight stages, number %1.").arg(n);
        g.genere = QStringLiteral("Action");
        if (n % 2 == 1) {
            g.pubblicazione = QStringLiteral("Publisher %1").arg(n % 120);
            g.dataPubblicazione = QStringLiteral("19%1-06-12").arg(85 + n % 15);
        }
        g.favorite = n % 7 == 0;
        if (n % 3 == 0) {
            g.openCount = n % 40 + edition;
            g.totalPlayTimeSeconds = n * 13;
            g.lastOpened = QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC).addSecs(n);
        }
        if (n % 25 == 0)
            g.note = QStringLiteral("Finished on hard");
        if (n % 20 == 0)
            g.variants = QList<GameVariant>{{g.id, QStringLiteral("CD"), g.rom + QStringLiteral(".chd"),
                                             QStringLiteral("neocd"), QStringLiteral("Neo Geo CD")}};
        games.append(g);
    }
    return games;
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Steady state of a long-used library: the file holds the games, the backups folder
// holds more snapshots than the policy keeps, and every write changes the file and
// takes a snapshot, so each write runs every guard, the snapshot and a rotation.
void BM_GuardedWrite(benchmark::State& state)
{
    QTemporaryDir root;
    const QString path = root.path() + QStringLiteral("/Zorvane/Library.json");
    const QString backups = LibraryBackupManager::backupsDirectoryFor(path);
    const QList<Game> editions[2] = {library(kGames, 0), library(kGames, 1)};
    QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(12, 0));
    for (int i = 0; i < 14; ++i)
        LibraryBackupManager::write(editions[i % 2], path, backups, now = now.addSecs(1000), kPolicy, false);
    const QByteArray bytes = LibraryJsonFile::encode(editions[0]);
    // What the program's writer keeps between saves: the file the last one left.
    std::optional<LibraryBackupManager::KnownFile> known;

    double guarded = 0;
    double reference = 0;
    int i = 0;
    for (auto _ : state) {
        const QList<Game>& games = editions[i++ % 2];
        now = now.addSecs(1000);
        const double seconds = secondsOf([&] {
            const auto outcome = LibraryBackupManager::write(games, path, backups, now, kPolicy, false,
                                                             LocalFileSystem::shared(), &known);
            benchmark::DoNotOptimize(outcome.count);
        });
        state.SetIterationTime(seconds);
        guarded += seconds;
        reference += secondsOf([&] {
            QSaveFile file(root.path() + QStringLiteral("/reference.json"));
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            file.commit();
        });
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["bytes_per_game"] = double(bytes.size()) / kGames;
    state.counters["x_atomic_write"] = guarded / reference;
}

// A save after one game was added to a library the last save wrote, which takes the other games'
// texts from that file, against the full write of the same change.
void BM_SaveAfterOneNewGame(benchmark::State& state)
{
    QTemporaryDir root;
    const QString path = root.path() + QStringLiteral("/Zorvane/Library.json");
    const QString backups = LibraryBackupManager::backupsDirectoryFor(path);
    const QList<Game> before = library(kGames, 0);
    QList<Game> after = before;
    after.insert(kGames / 2, library(kGames + 1, 0).last());
    QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(12, 0));
    std::optional<LibraryBackupManager::KnownFile> known;
    const auto save = [&](const QList<Game>& games) {
        now = now.addSecs(1);
        const auto outcome = LibraryBackupManager::write(games, path, backups, now, kPolicy, false,
                                                         LocalFileSystem::shared(), &known);
        benchmark::DoNotOptimize(outcome.count);
    };

    double spliced = 0;
    double full = 0;
    for (auto _ : state) {
        save(before);
        const double seconds = secondsOf([&] { save(after); });
        state.SetIterationTime(seconds);
        spliced += seconds;
        save(before);
        known->layout.reset();
        full += secondsOf([&] { save(after); });
    }
    state.counters["x_full_write"] = spliced / full;
}

// Read and decode of the library file.
void BM_Load(benchmark::State& state)
{
    QTemporaryDir root;
    const QString path = root.path() + QStringLiteral("/Library.json");
    const QByteArray bytes = LibraryJsonFile::encode(library(kGames, 0));
    {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.commit();
    }

    double load = 0;
    double reference = 0;
    double tree = 0;
    for (auto _ : state) {
        const double seconds = secondsOf([&] {
            const FileResult<QByteArray> data = LocalFileSystem::shared().readAll(path);
            const auto games = gamesFromJsonData(*data);
            benchmark::DoNotOptimize(games->size());
        });
        state.SetIterationTime(seconds);
        load += seconds;
        reference += secondsOf([&] {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            benchmark::DoNotOptimize(file.readAll().size());
        });
        tree += secondsOf([&] {
            const FileResult<QByteArray> data = LocalFileSystem::shared().readAll(path);
            benchmark::DoNotOptimize(GameListReader::readWithTree(*data)->size());
        });
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["x_file_read"] = load / reference;
    // Against the JSON tree decoder the streaming pass replaces, on the same file.
    state.counters["x_tree_decoder"] = load / tree;
}

// The library file the cache benchmarks load: the one named by ZORVANE_BENCH_LIBRARY, else the
// generated one written into `root`.
QString libraryFile(const QTemporaryDir& root)
{
    if (const QString given = qEnvironmentVariable("ZORVANE_BENCH_LIBRARY"); !given.isEmpty())
        return given;
    const QString path = root.path() + QStringLiteral("/Library.json");
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(LibraryJsonFile::encode(library(kGames, 0)));
    file.commit();
    return path;
}

// Processor seconds of the whole process (every thread) that `work` takes.
double processorSecondsOf(const std::function<void()>& work)
{
    const std::clock_t start = std::clock();
    work();
    return double(std::clock() - start) / CLOCKS_PER_SEC;
}

// The load of an unchanged library file from the decode cache, against its JSON decode.
void BM_CachedLoad(benchmark::State& state)
{
    QTemporaryDir root;
    const QString path = libraryFile(root);
    const LibraryDecodeCache cache(root.path() + QStringLiteral("/Library.cache"));
    cache.write(*gamesFromJsonData(*LocalFileSystem::shared().readAll(path)), path,
                *LibraryFileIdentity::of(path));

    double cached = 0;
    double cachedProcessor = 0;
    double json = 0;
    double jsonProcessor = 0;
    for (auto _ : state) {
        double seconds = 0;
        cachedProcessor += processorSecondsOf(
            [&] { seconds = secondsOf([&] { benchmark::DoNotOptimize(cache.read(path)->games.size()); }); });
        state.SetIterationTime(seconds);
        cached += seconds;
        jsonProcessor += processorSecondsOf([&] {
            json += secondsOf([&] {
                const FileResult<QByteArray> data = LocalFileSystem::shared().readAll(path);
                benchmark::DoNotOptimize(gamesFromJsonData(*data)->size());
            });
        });
    }
    state.counters["cache_MB"] = double(QFileInfo(cache.path()).size()) / 1e6;
    state.counters["x_json_load"] = cached / json;
    state.counters["x_json_load_processor"] = cachedProcessor / jsonProcessor;
}

// The cache's write after a save, against the atomic write of the library's own bytes.
void BM_CacheWrite(benchmark::State& state)
{
    QTemporaryDir root;
    const QString path = libraryFile(root);
    const QByteArray bytes = *LocalFileSystem::shared().readAll(path);
    const QList<Game> games = *gamesFromJsonData(bytes);
    const LibraryDecodeCache cache(root.path() + QStringLiteral("/Library.cache"));
    const LibraryFileIdentity file = *LibraryFileIdentity::of(path);

    double write = 0;
    double reference = 0;
    for (auto _ : state) {
        const double seconds = secondsOf([&] { benchmark::DoNotOptimize(cache.write(games, path, file)); });
        state.SetIterationTime(seconds);
        write += seconds;
        reference += secondsOf([&] {
            QSaveFile out(root.path() + QStringLiteral("/reference.json"));
            out.open(QIODevice::WriteOnly);
            out.write(bytes);
            out.commit();
        });
    }
    state.counters["x_atomic_write"] = write / reference;
}

// The portable copy in the ROM root after a save: rewritten when the list changed, only
// compared when it did not (an edit of play statistics, which the copy leaves out).
void BM_PortableCopy(benchmark::State& state)
{
    const bool changes = state.range(0) != 0;
    QTemporaryDir root;
    QList<Game> editions[2] = {library(kGames, 0), library(kGames, 1)};
    for (QList<Game>& games : editions)
        for (Game& g : games)
            g.rom.replace(QStringLiteral("/home/player/ROMs"), root.path());
    if (!changes)
        editions[1] = editions[0];
    PortableLibrary::exportLibrary(editions[0], root.path());

    double copy = 0;
    double reference = 0;
    int i = 1;
    for (auto _ : state) {
        const QList<Game>& games = editions[i++ % 2];
        const double seconds = secondsOf([&] { PortableLibrary::exportLibrary(games, root.path()); });
        state.SetIterationTime(seconds);
        copy += seconds;
        reference += secondsOf([&] {
            QFile file(root.path() + QStringLiteral("/Zorvane/Library.json"));
            file.open(QIODevice::ReadOnly);
            benchmark::DoNotOptimize(file.readAll().size());
        });
    }
    state.counters["x_file_read"] = copy / reference;
}

BENCHMARK(BM_GuardedWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_SaveAfterOneNewGame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_Load)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_CachedLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_CacheWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PortableCopy)
    ->ArgName("changed")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
