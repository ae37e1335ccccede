// The steps of the library load between the file's decode and the enrichment, on a 50,000-game
// library whose ROMs are the 50,000-file tree of the scan benchmarks (plus the CD twins of the
// Neo Geo games, merged with them into one record each, as the library file holds them):
// - Normal form: the list ordered by title, AES/CD pairs merged, sorted in the title order.
//   Reference: one copy of the list (every game copied once), in the same run.
// - Prune: every game's ROM checked on disk against the root, nothing removed.
//   Reference: `find ROOT -type f`, in the same run.
// - First import's merge: the scanned games (the twins apart, in the walk's order) keyed, their
//   twins merged and sorted by title and place, as the first import's assembly does.
//   Reference: one copy of the list, in the same run.
// The list is shared with a second holder, as the load keeps the decoded list for its final
// comparison. Figures are the best of the rounds.
#include "RomTreeFixture.h"
#include "library/LibraryNormalizer.h"
#include "scanning/LibraryPrunePolicy.h"
#include "scanning/ROMAvailabilityChecker.h"
#include "scanning/ROMScanner.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

constexpr int kFiles = 50000;

struct Fixture {
    QTemporaryDir dir;
    QString root;
    QList<Game> library; // as the library file holds it
    QList<Game> scanned; // as a first scan finds it
};

Game scannedGame(const QString& path, const SystemEntry& system, int i)
{
    Game game;
    game.id = QUuid::createUuid();
    game.titolo = ROMScanner::cleanGameName(path.section(QLatin1Char('/'), -1));
    game.anno = 1990;
    game.sviluppatore = system.developer;
    game.voto = 7;
    game.rom = path;
    game.core = system.core;
    game.system = system.system;
    game.romSHA1 = QStringLiteral("%1").arg(quint64(i) * 2654435761u, 40, 16, QLatin1Char('0'));
    if (i % 3 == 0) {
        game.openCount = i % 40;
        game.totalPlayTimeSeconds = i * 13;
    }
    game.favorite = i % 7 == 0;
    return game;
}

std::unique_ptr<Fixture> sharedFixture;

Fixture& fixture()
{
    if (sharedFixture)
        return *sharedFixture;
    sharedFixture = std::make_unique<Fixture>();
    Fixture& f = *sharedFixture;
    f.root = f.dir.filePath(QStringLiteral("roms"));
    RomTreeFixture::writeTree(f.root, kFiles);

    const QList<SystemEntry>& systems = ROMScanner::systemTable();
    const auto cdSystem = std::find_if(systems.begin(), systems.end(),
                                       [](const SystemEntry& s) { return s.type == ConsoleType::neogeocd; });
    QList<Game> scanned;
    scanned.reserve(kFiles + kFiles / 10);
    for (int i = 0; i < kFiles; ++i) {
        const SystemEntry& system = systems[i % systems.size()];
        const QString path = RomTreeFixture::romPath(f.root, i);
        scanned.append(scannedGame(path, system, i));
        if (system.type == ConsoleType::neogeo && cdSystem != systems.end()) {
            const QString twin = f.root + QLatin1Char('/') + cdSystem->folder + QLatin1Char('/') +
                                 path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, -2) +
                                 QLatin1Char('.') + cdSystem->extensions.first();
            QFile file(twin);
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray::number(i));
            scanned.append(scannedGame(twin, *cdSystem, i));
        }
    }
    f.scanned = scanned;
    f.library = LibraryNormalizer::ensureUniqueIDs(LibraryNormalizer::deduplicateAESCD(scanned));
    return f;
}

// One copy of every game: what the normal form is measured against.
double copySeconds(const QList<Game>& games)
{
    QElapsedTimer timer;
    timer.start();
    QList<Game> copy;
    copy.reserve(games.size());
    for (const Game& game : games)
        copy.append(game);
    benchmark::DoNotOptimize(copy.data());
    return timer.nsecsElapsed() / 1e9;
}

void BM_LoadNormalForm(benchmark::State& state)
{
    const Fixture& f = fixture();
    double best = 1e9;
    double reference = 1e9;
    qsizetype games = 0;
    for (auto _ : state) {
        reference = std::min(reference, copySeconds(f.library));
        QList<Game> list = f.library; // shared, as in the load
        QElapsedTimer timer;
        timer.start();
        const QList<Game> normal = LibraryNormalizer::loadedNormalForm(std::move(list));
        const double seconds = timer.nsecsElapsed() / 1e9;
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
        games = normal.size();
    }
    state.counters["games"] = static_cast<double>(games);
    state.counters["normal_form_s"] = best;
    state.counters["copy_s"] = reference;
    state.counters["ratio_to_copy"] = best / reference;
}

void BM_FirstImportMerge(benchmark::State& state)
{
    const Fixture& f = fixture();
    double best = 1e9;
    double reference = 1e9;
    qsizetype games = 0;
    for (auto _ : state) {
        reference = std::min(reference, copySeconds(f.scanned));
        QList<Game> list = f.scanned;
        list.detach(); // the merge's own, as the scan hands it over
        QList<qsizetype> firstMembers;
        QElapsedTimer timer;
        timer.start();
        const QList<Game> merged =
            LibraryNormalizer::mergeDuplicatesInOrder(std::move(list), &firstMembers, [] {
                return [by = std::make_shared<const LibraryNormalizer::TitleOrder>()](
                           const Game& a, qsizetype placeA, const Game& b, qsizetype placeB) {
                    const int byTitle = by->compare(a.titolo, b.titolo);
                    return byTitle != 0 ? byTitle < 0 : placeA < placeB;
                };
            });
        const double seconds = timer.nsecsElapsed() / 1e9;
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
        games = merged.size();
    }
    state.counters["games"] = static_cast<double>(games);
    state.counters["merge_s"] = best;
    state.counters["copy_s"] = reference;
    state.counters["ratio_to_copy"] = best / reference;
}

void BM_LoadPrune(benchmark::State& state)
{
    const Fixture& f = fixture();
    RomTreeFixture::Timing reference;
    double best = 1e9;
    qsizetype kept = 0;
    for (auto _ : state) {
        reference.keepBest(RomTreeFixture::findTiming(f.root));
        ScanReport report;
        report.rootPath = f.root;
        QElapsedTimer timer;
        timer.start();
        const ROMAvailabilityChecker checker(report.rootPath);
        const PruneDecision decision = LibraryPrunePolicy::evaluate(f.library, std::nullopt, report, checker);
        const double seconds = timer.nsecsElapsed() / 1e9;
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
        kept = decision.kept.size();
        if (!decision.removed.isEmpty()) {
            state.SkipWithError("the prune removed games whose ROM is on disk");
            return;
        }
    }
    state.counters["games"] = static_cast<double>(kept);
    state.counters["prune_s"] = best;
    state.counters["find_s"] = reference.wall;
    state.counters["ratio_to_find"] = best / reference.wall;
}

} // namespace

BENCHMARK(BM_LoadNormalForm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstImportMerge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadPrune)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    RomTreeFixture::useThrowAwayHome();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedFixture.reset();
    return 0;
}
