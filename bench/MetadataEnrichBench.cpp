// Enriching a whole library against a large catalogue: 10,000 games, 20,000 entries, half of the
// games without an entry (a miss runs every pass, the title comparison included).
// Target: the 10,000 games in under 0.5 s. Also reported as a ratio to a reference measured in
// the same run: per game, the existence check for "gamemetadata.json" plus one hash look-up of
// the ROM name. Each run is one enrichment pass, which reads a folder's file once.
//
// The shipped catalogue (the resource folder "Metadata"):
// - loading all of it in the background, as at start (duplicate-key warnings logged): target
//   under 300 ms, also as a ratio to parsing the same files as JSON alone;
// - enriching 50,000 games against it, half of them without an entry: target under 1 s, with the
//   same ratio;
// - the resident memory the loaded catalogue adds.
#include "core/AppLog.h"
#include "scanning/MetadataCatalog.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kEntries = 20000;
constexpr int kGames = 10000;

const char* const kFiles[] = {"neo-geo", "snes", "megadrive", "arcade"};
const char* const kSystems[] = {"Neo Geo", "SNES", "Megadrive", "Arcade"};
const char* const kFolders[] = {"NeoGeoAES", "SNES", "Megadrive", "Arcade"};

MetadataCatalog::Contents generatedCatalogue()
{
    MetadataCatalog::Contents contents;
    for (int i = 0; i < kEntries; ++i) {
        GameMetadata metadata;
        metadata.titolo = QStringLiteral("Generated Adventure %1").arg(i);
        metadata.titoloOriginale = QStringLiteral("Jenereito Bouken %1").arg(i);
        metadata.descrizione =
            QStringLiteral("Entry %1 of the generated catalogue, long enough to be a text.").arg(i);
        metadata.sviluppatore = QStringLiteral("Studio %1").arg(i % 97);
        metadata.anno = 1985 + i % 20;
        metadata.voto = 1 + i % 10;
        metadata.genere = QStringLiteral("Action");
        const auto entry = std::make_shared<const CatalogueEntry>(std::move(metadata));
        const QString key = QStringLiteral("game%1").arg(i, 5, 10, QLatin1Char('0'));
        contents.merged.insert(key, entry);
        contents.bySystem[QLatin1String(kFiles[i % 4])].insert(key, entry);
    }
    return contents;
}

// Even games match (by set name, tagged name, capitals or title); odd games match nothing.
QList<Game> generatedLibrary()
{
    QList<Game> games;
    for (int i = 0; i < kGames; ++i) {
        const int n = i * 2 % kEntries;
        const int system = n % 4;
        QString name;
        QString title;
        if (i % 2 == 1) {
            name = QStringLiteral("homebrew%1").arg(i);
            title = QStringLiteral("Homebrew Title %1 (World)").arg(i);
        } else {
            const QString key = QStringLiteral("game%1").arg(n, 5, 10, QLatin1Char('0'));
            switch (i / 2 % 4) {
            case 0:
                name = key;
                break;
            case 1:
                name = key + QStringLiteral(" (USA) [!]");
                break;
            case 2:
                name = key.toUpper();
                break;
            default:
                name = QStringLiteral("ga%1").arg(i);
                break;
            }
            title = QStringLiteral("Generated Adventure %1").arg(n);
        }
        Game game;
        game.id = QUuid::createUuid();
        game.titolo = title;
        game.anno = 1990;
        game.voto = 7;
        game.sviluppatore = QStringLiteral("Unknown");
        game.system = QLatin1String(kSystems[system]);
        game.rom = QStringLiteral("/nonexistent/roms/%1/%2.zip").arg(QLatin1String(kFolders[system]), name);
        games.append(game);
    }
    return games;
}

MetadataCatalog& loadedCatalogue()
{
    static MetadataCatalog* catalog = [] {
        auto* c = new MetadataCatalog([] { return generatedCatalogue(); });
        while (c->isLoading())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return c;
    }();
    return *catalog;
}

double referenceSeconds(const QList<Game>& games, const MetadataCatalog::Contents& contents)
{
    QElapsedTimer timer;
    timer.start();
    int hits = 0;
    for (const Game& game : games) {
        const QFileInfo rom(game.rom);
        hits += QFileInfo::exists(rom.path() + QStringLiteral("/gamemetadata.json")) ? 1 : 0;
        hits += contents.merged.contains(rom.completeBaseName().toLower()) ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
    return timer.nsecsElapsed() / 1e9;
}

void BM_EnrichLibrary(benchmark::State& state)
{
    MetadataCatalog& catalog = loadedCatalogue();
    const QList<Game> games = generatedLibrary();
    const double reference = referenceSeconds(games, generatedCatalogue());

    int enriched = 0;
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        enriched = 0;
        MetadataCatalog::FolderFiles pass;
        for (const Game& game : games)
            enriched += catalog.enrich(game, &pass).anno != 1990 ? 1 : 0;
        seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
    }
    state.counters["games"] = kGames;
    state.counters["enriched"] = enriched;
    state.counters["seconds"] = seconds;
    state.counters["target_s"] = 0.5;
    state.counters["ratio_to_reference"] = seconds / reference;
    state.counters["within_target"] = seconds < 0.5 ? 1 : 0;
}

// The shipped catalogue files, read and parsed as JSON and nothing more: the reference (the best
// of three runs).
double jsonParseSeconds()
{
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        qsizetype members = 0;
        for (const QString& name : MetadataCatalog::catalogFileNames()) {
            QFile file(QStringLiteral(":/Metadata/%1.json").arg(name));
            if (file.open(QIODevice::ReadOnly))
                members += QJsonDocument::fromJson(file.readAll()).object().size();
        }
        benchmark::DoNotOptimize(members);
        const double seconds = timer.nsecsElapsed() / 1e9;
        best = run == 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

// Routes standard error to /dev/null while it lives, so the load's log lines are written as at
// start without flooding the benchmark's output.
class SilencedStderr {
  public:
    SilencedStderr() : m_saved(dup(STDERR_FILENO))
    {
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~SilencedStderr()
    {
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }
    SilencedStderr(const SilencedStderr&) = delete;
    SilencedStderr& operator=(const SilencedStderr&) = delete;

  private:
    int m_saved;
};

void waitUntilLoaded(const MetadataCatalog& catalog)
{
    while (catalog.isLoading())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Heap bytes in use. Freed memory stays mapped in the allocator, so the process's resident size
// would hide what a new allocation costs; the allocator's own count does not.
qint64 heapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<qint64>(info.uordblks + info.hblkhd);
}

// Processor time of the whole process (every thread): what a load costs whatever else the
// machine runs.
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// The background load of the shipped catalogue, from the constructor to the installed indexes.
void BM_LoadShippedCatalogue(benchmark::State& state)
{
    AppLog::installMessageHandler();
    const double reference = jsonParseSeconds();
    qsizetype entries = 0;
    {
        SilencedStderr silenced;
        entries = MetadataCatalog::loadCatalog().merged.size();
    }
    double total = 0;
    double cpu = 0;
    for (auto _ : state) {
        SilencedStderr silenced;
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = processCpuSeconds();
        MetadataCatalog catalog;
        waitUntilLoaded(catalog);
        const double seconds = timer.nsecsElapsed() / 1e9;
        cpu += processCpuSeconds() - cpuStart;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double seconds = total / state.iterations();
    state.counters["entries"] = entries;
    state.counters["seconds"] = seconds;
    state.counters["cpu_seconds"] = cpu / state.iterations();
    state.counters["json_parse_s"] = reference;
    state.counters["target_s"] = 0.3;
    state.counters["ratio_to_json_parse"] = seconds / reference;
    state.counters["within_target"] = seconds < 0.3 ? 1 : 0;
}

struct ShippedSystem {
    const char* file;
    const char* system;
    const char* folder;
    const char* extension;
};

const ShippedSystem kShippedSystems[] = {
    {"arcade", "Arcade", "Arcade", "zip"},
    {"neo-geo", "Neo Geo", "NeoGeoAES", "zip"},
    {"nes", "NES", "NES", "nes"},
    {"snes", "SNES", "SNES", "sfc"},
    {"megadrive", "Megadrive", "Megadrive", "md"},
    {"psx", "PSX", "PSX", "cue"},
    {"game-boy-advance", "Game Boy Advance", "GBA", "gba"},
    {"amiga", "Amiga", "Amiga", "adf"},
};

// 50,000 games over the shipped systems: even games are named after an entry (its key as a set
// name, or its title with a region tag as a console dump is named), odd games match nothing.
QList<Game> shippedLibrary(const MetadataCatalog::Contents& contents)
{
    constexpr int kShippedGames = 50000;
    QList<QStringList> keys;
    for (const ShippedSystem& system : kShippedSystems) {
        QStringList fileKeys = contents.bySystem.value(QLatin1String(system.file)).keys();
        std::sort(fileKeys.begin(), fileKeys.end());
        keys.append(fileKeys);
    }
    QList<Game> games;
    games.reserve(kShippedGames);
    for (int i = 0; i < kShippedGames; ++i) {
        const int s = i / 2 % std::size(kShippedSystems);
        const ShippedSystem& system = kShippedSystems[s];
        QString name;
        if (i % 2 == 1 || keys[s].isEmpty()) {
            name = QStringLiteral("Homebrew Title %1 (World)").arg(i);
        } else {
            const QString key = keys[s][i / 16 % keys[s].size()];
            const auto entry = contents.bySystem.value(QLatin1String(system.file)).value(key);
            const bool setName =
                system.file == QLatin1String("arcade") || system.file == QLatin1String("neo-geo");
            name = setName ? key : entry->metadata().titolo.value_or(key) + QStringLiteral(" (USA)");
        }
        Game game;
        game.id = QUuid::createUuid();
        game.titolo = name;
        game.anno = 1990;
        game.voto = 7;
        game.sviluppatore = QStringLiteral("Unknown");
        game.system = QLatin1String(system.system);
        game.rom = QStringLiteral("/nonexistent/roms/%1/%2.%3")
                       .arg(QLatin1String(system.folder), name, QLatin1String(system.extension));
        games.append(game);
    }
    return games;
}

void BM_EnrichAgainstShippedCatalogue(benchmark::State& state)
{
    AppLog::installMessageHandler();
    const double reference = jsonParseSeconds();
    const qint64 before = heapBytesInUse();
    std::unique_ptr<MetadataCatalog> catalog;
    {
        SilencedStderr silenced;
        catalog = std::make_unique<MetadataCatalog>();
        waitUntilLoaded(*catalog);
    }
    const qint64 resident = heapBytesInUse() - before;
    MetadataCatalog::Contents contents;
    {
        SilencedStderr silenced;
        contents = MetadataCatalog::loadCatalog();
    }
    const QList<Game> games = shippedLibrary(contents);

    int enriched = 0;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        enriched = 0;
        MetadataCatalog::FolderFiles pass;
        for (const Game& game : games)
            enriched += catalog->enrich(game, &pass).anno != 1990 ? 1 : 0;
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double seconds = total / state.iterations();
    state.counters["games"] = games.size();
    state.counters["enriched"] = enriched;
    state.counters["seconds"] = seconds;
    state.counters["json_parse_s"] = reference;
    state.counters["target_s"] = 1.0;
    state.counters["ratio_to_json_parse"] = seconds / reference;
    state.counters["within_target"] = seconds < 1.0 ? 1 : 0;
    state.counters["catalogue_resident_MB"] = resident / (1024.0 * 1024.0);
}

} // namespace

BENCHMARK(BM_EnrichLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadShippedCatalogue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EnrichAgainstShippedCatalogue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
