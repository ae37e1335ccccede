// The three overlay reports over a large library: 50,000 games across the per-game systems, Neo
// Geo and Dreamcast, against 5,000 overlay files, one in ten of them near-misses that fit no game
// (so every unmatched file asks for a closest title among its system's games).
// Target: all three reports in under 2 s. Also reported as a ratio to a reference measured in the
// same run: the overlay tree indexed once plus every game's candidate names worked out once, the
// least the reports can do.
#include "launching/GameAliasManager.h"
#include "launching/OverlayDiagnostics.h"
#include "launching/OverlayResolver.h"
#include "launching/OverlaySystemFolders.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int kGames = 50000;
constexpr int kOverlayFiles = 5000;

struct System {
    const char* name;   // Game::system
    const char* folder; // ROM folder and per-game overlay folder
};
const System kSystems[] = {
    {"PSX", "PSX"},
    {"SNES", "SNES"},
    {"Megadrive", "Megadrive"},
    {"Amiga", "Amiga"},
    {"Saturn", "Saturn"},
    {"PC-Engine", "PC-Engine"},
    {"NES", "NES"},
    {"Nintendo 64", "N64"},
    {"Sega CD", "SegaCD"},
    {"3DO", "3DO"},
    {"Jaguar", "Jaguar"},
    {"Neo Geo", "SNK NeoGeo"},
    {"Dreamcast", "Dreamcast"},
};
constexpr int kSystemCount = int(std::size(kSystems));

const char* const kWords[] = {"Dragon", "Quest",  "Super", "Fighter", "Legend", "Star",   "Racing",  "Soccer",
                              "Knight", "Shadow", "Tower", "Ninja",   "Space",  "Castle", "Thunder", "Blade"};

QString titleOf(int i)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QLatin1String(kWords[i % 16]), QLatin1String(kWords[i / 16 % 16]),
             QLatin1String(kWords[i / 256 % 16]))
        .arg(i);
}

void touch(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
}

struct Fixture {
    QTemporaryDir dir;
    QList<Game> games;

    Fixture()
    {
        const QString root = dir.path();
        for (const System& system : kSystems) {
            QDir().mkpath(root + QStringLiteral("/Overlay/") + QLatin1String(system.folder));
            QDir().mkpath(root + QLatin1Char('/') + QLatin1String(system.folder));
            // A few images among the ROMs for the stray report.
            for (int k = 0; k < 20; ++k)
                touch(root + QLatin1Char('/') + QLatin1String(system.folder) +
                      QStringLiteral("/box%1.png").arg(k));
        }
        games.reserve(kGames);
        for (int i = 0; i < kGames; ++i) {
            const System& system = kSystems[i % kSystemCount];
            Game game;
            game.id = QUuid::createUuid();
            game.titolo = titleOf(i);
            game.system = QLatin1String(system.name);
            game.rom =
                root + QLatin1Char('/') + QLatin1String(system.folder) + QStringLiteral("/rom%1.zip").arg(i);
            games.append(game);
        }
        // Every tenth game's overlay file is a near-miss of its title; the others match by title
        // or, every third one, by ROM name.
        for (int f = 0; f < kOverlayFiles; ++f) {
            const int i = f * (kGames / kOverlayFiles);
            const System& system = kSystems[i % kSystemCount];
            QString name;
            if (f % 10 == 9)
                name = titleOf(i) + QStringLiteral("x");
            else if (f % 3 == 0)
                name = QStringLiteral("rom%1").arg(i);
            else
                name = titleOf(i);
            touch(root + QStringLiteral("/Overlay/") + QLatin1String(system.folder) + QLatin1Char('/') +
                  name + QStringLiteral(".cfg"));
        }
    }
};

Fixture& fixture()
{
    static Fixture* f = new Fixture;
    return *f;
}

double referenceSeconds(const Fixture& f, const GameAliasManager& aliases)
{
    QElapsedTimer timer;
    timer.start();
    const OverlayResolver::OverlayIndex index =
        OverlayResolver::overlayCfgIndex(f.dir.path() + QStringLiteral("/Overlay"));
    qsizetype names = index.size();
    for (const Game& game : f.games)
        names += OverlayResolver::overlayCandidateNames(game.rom, game.system, game.titolo, aliases).size();
    benchmark::DoNotOptimize(names);
    return timer.nsecsElapsed() / 1e9;
}

void BM_OverlayDiagnostics(benchmark::State& state)
{
    Fixture& f = fixture();
    const GameAliasManager aliases;
    OverlayDiagnostics::Context context{f.dir.path(), OverlaySystemFolders::find, FolderIndex::listFolder,
                                        &aliases};
    const double reference = referenceSeconds(f, aliases);

    OverlayDiagnostics::Reports reports;
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        reports = OverlayDiagnostics::allReports(f.games, context);
        seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
    }
    state.counters["games"] = kGames;
    state.counters["overlay_files"] = kOverlayFiles;
    state.counters["missing"] = double(reports.missing.size());
    state.counters["unmatched"] = double(reports.unmatched.size());
    state.counters["stray"] = double(reports.stray.size());
    state.counters["seconds"] = seconds;
    state.counters["reference_s"] = reference;
    state.counters["target_s"] = 2.0;
    state.counters["ratio_to_reference"] = seconds / reference;
    state.counters["within_target"] = seconds < 2.0 ? 1 : 0;
}

} // namespace

BENCHMARK(BM_OverlayDiagnostics)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
