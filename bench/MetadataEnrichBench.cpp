// Enriching a whole library against a large catalogue: 10,000 games, 20,000 entries, half of the
// games without an entry (a miss runs every pass, the title comparison included).
// Target: the 10,000 games in under 0.5 s. Also reported as a ratio to a reference measured in
// the same run: per game, the existence check for "gamemetadata.json" plus one hash look-up of
// the ROM name, the least any lookup does.
#include "scanning/MetadataCatalog.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFileInfo>

#include <thread>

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
        auto entry = std::make_shared<GameMetadata>();
        entry->titolo = QStringLiteral("Generated Adventure %1").arg(i);
        entry->titoloOriginale = QStringLiteral("Jenereito Bouken %1").arg(i);
        entry->descrizione =
            QStringLiteral("Entry %1 of the generated catalogue, long enough to be a text.").arg(i);
        entry->sviluppatore = QStringLiteral("Studio %1").arg(i % 97);
        entry->anno = 1985 + i % 20;
        entry->voto = 1 + i % 10;
        entry->genere = QStringLiteral("Action");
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
        for (const Game& game : games)
            enriched += catalog.enrich(game).anno != 1990 ? 1 : 0;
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

} // namespace

BENCHMARK(BM_EnrichLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
