// The frontend over a large library: 50,000 generated games over the 29 systems, with odd
// titles (accents, digits, mixed case, long descriptions). Target for each interactive step:
// under 16 ms (one frame) — a search keystroke (the browser's list and the top bar's count),
// the sidebar's list (cached and computed), a system switch, a sort change and a filter change.
// The index rebuild (off the GUI thread after a library change) is timed too. Each is also
// reported as a ratio to a reference measured in the same run: one pass of a lower-cased
// substring test over the 50,000 titles, the least any search does.
#include "ui/browser/BrowserRules.h"
#include "ui/browser/LibrarySearchIndex.h"
#include "ui/main/FrontendState.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <functional>

namespace {

// Times the functions behind the frontend's lists (search, system list, sort, filter and index
// build) as plain calls on data, with no window. One generated library and one index built from it
// are made on first use and then only read, so the cases do not affect one another. Each case
// wraps its work in a step for runStep, which makes the shared data and the reference before the
// loop, times every iteration and reports the mean against a target.
constexpr int kGames = 50000;
// The default target in runStep; a case with another budget passes its own.
constexpr double kFrameSeconds = 0.016;

QList<Game> generatedLibrary()
{
    const QStringList words{QStringLiteral("Légende"), QStringLiteral("zelda"),  QStringLiteral("STREET"),
                            QStringLiteral("Fighter"), QStringLiteral("Ōkami"),  QStringLiteral("metal"),
                            QStringLiteral("Slug"),    QStringLiteral("R-Type"), QStringLiteral("ドラゴン")};
    QList<ConsoleType> systems;
    // Two entries are left out, so no generated game has favorites or recentlyPlayed as its
    // system.
    for (ConsoleType console : ConsoleType::allCases())
        if (console != ConsoleType::favorites && console != ConsoleType::recentlyPlayed)
            systems.append(console);
    QList<Game> games;
    games.reserve(kGames);
    // Apart from the random id, every field depends only on i, so two runs measure the same
    // library content.
    for (int i = 0; i < kGames; ++i) {
        Game game;
        game.id = QUuid::createUuid();
        // The second word changes every seven games while the first changes every game, which
        // varies the pairs. For i = 65 the title is word 2, word 0 and 65: "STREET Légende 65".
        game.titolo = words.at(i % words.size()) + QLatin1Char(' ') + words.at((i / 7) % words.size()) +
                      QStringLiteral(" %1").arg(i % 1000);
        // Games are dealt out in turn, so the systems' shares differ by at most one game.
        const ConsoleType system = systems.at(i % systems.size());
        game.system = system.displayName();
        game.rom = QStringLiteral("/roms/") + system.folderName() + QStringLiteral("/game%1.zip").arg(i);
        game.sviluppatore = QStringLiteral("Studio %1").arg(i % 97);
        // Two games in three are "Shooter", the genre BM_FilterChange asks for.
        game.genere = i % 3 ? QStringLiteral("Shooter") : QStringLiteral("Platform");
        game.descrizione =
            QStringLiteral("A generated game number %1 with a description of some length.").arg(i);
        game.anno = 1980 + i % 30;
        game.voto = i % 11;
        // Every fifth game keeps no score, so the library holds both set and unset values.
        if (i % 5)
            game.famitsuScore = i % 41;
        // One game in fifty, 1,000 in all.
        game.favorite = i % 50 == 0;
        games.append(game);
    }
    return games;
}

const QList<Game>& library()
{
    static const QList<Game> games = generatedLibrary();
    return games;
}

const LibrarySearchIndex& index()
{
    // Building the index calls library() first, so asking for the index is enough to have both.
    static const LibrarySearchIndex built = LibrarySearchIndex::build(library());
    return built;
}

double secondsOf(const std::function<void()>& step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e9;
}

double referenceSeconds()
{
    static const double seconds = [] {
        QStringList titles;
        // Lower-casing is done ahead of the timed runs, leaving only the substring pass in the
        // reference.
        for (const Game& game : library())
            titles.append(game.titolo.toLower());
        double best = 1e9;
        for (int run = 0; run < 5; ++run)
            best = std::min(best, secondsOf([&titles] {
                                int found = 0;
                                // The const view keeps the range loop from detaching the shared
                                // list, which would add a copy to the time.
                                for (const QString& title : std::as_const(titles))
                                    found += title.contains(QStringLiteral("zel"));
                                // Without a use of the count, the compiler could drop the whole
                                // loop and leave nothing to time.
                                benchmark::DoNotOptimize(found);
                            }));
        return best;
    }();
    return seconds;
}

void report(benchmark::State& state, double seconds, double target)
{
    state.counters["games"] = kGames;
    state.counters["ms"] = seconds * 1000;
    state.counters["target_ms"] = target * 1000;
    state.counters["ratio_to_reference"] = seconds / referenceSeconds();
    state.counters["within_target"] = seconds < target ? 1 : 0;
}

void runStep(benchmark::State& state, const std::function<void()>& step, double target = kFrameSeconds)
{
    // Makes the library and its index now, so that the first iteration does not pay for them.
    index();
    referenceSeconds();
    double total = 0;
    for (auto _ : state) {
        const double seconds = secondsOf(step);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    // The mean of the iterations is judged, so one slow iteration can be hidden by the others.
    report(state, total / double(state.iterations()), target);
}

// Everything but the system keeps its default, so a case differs from a plain system listing only
// by the fields it sets itself.
BrowserRules::DisplayInputs systemInputs(ConsoleType console)
{
    BrowserRules::DisplayInputs inputs;
    inputs.console = console;
    return inputs;
}

// Each iteration builds a separate index and frees it again inside the timed step; the shared one
// is left alone.
void BM_IndexRebuild(benchmark::State& state)
{
    // Off the GUI thread; the budget is a second for the whole library.
    runStep(
        state, [] { benchmark::DoNotOptimize(LibrarySearchIndex::build(library())); }, 1.0);
}

void BM_SearchKeystroke(benchmark::State& state)
{
    runStep(state, [] {
        // One pass over the library; the list and the top bar's count both read it.
        const QString needle = LibrarySearchIndex::needle(QStringLiteral("zel"));
        // The matches and the query handed on below come from the same needle and must stay
        // paired, since they describe one search.
        const BrowserRules::Rows matches = BrowserRules::searchMatches(index(), needle);
        BrowserRules::DisplayInputs inputs = systemInputs(ConsoleType::snes);
        inputs.searchQuery = needle;
        inputs.searchMatches = matches;
        const BrowserRules::Rows list = BrowserRules::displayedGames(library(), index(), inputs);
        // Adding the two sizes uses both results, so neither can be optimised away.
        benchmark::DoNotOptimize(list.size() + matches.size());
    });
}

void BM_SidebarCached(benchmark::State& state)
{
    // Made outside the step, so building the list is not timed. The step holds it by reference,
    // which is fine because runStep finishes before this function returns.
    const QList<ConsoleType> cached{ConsoleType::snes, ConsoleType::nes, ConsoleType::psx};
    runStep(state, [&cached] {
        benchmark::DoNotOptimize(FrontendState::computeAvailableConsoles(cached, library(), index()));
    });
}

void BM_SidebarComputed(benchmark::State& state)
{
    // The same call as in BM_SidebarCached but with an empty list of cached systems, so the two
    // figures can be compared directly.
    runStep(state, [] {
        benchmark::DoNotOptimize(FrontendState::computeAvailableConsoles({}, library(), index()));
    });
}

void BM_SystemSwitch(benchmark::State& state)
{
    runStep(state, [] {
        benchmark::DoNotOptimize(
            BrowserRules::displayedGames(library(), index(), systemInputs(ConsoleType::megadrive)));
    });
}

void BM_SortChange(benchmark::State& state)
{
    runStep(state, [] {
        BrowserRules::DisplayInputs inputs = systemInputs(ConsoleType::snes);
        // Only the order differs from a default listing of the same system.
        inputs.sort = LibrarySortOption::titleZA;
        benchmark::DoNotOptimize(BrowserRules::displayedGames(library(), index(), inputs));
    });
}

void BM_FilterChange(benchmark::State& state)
{
    runStep(state, [] {
        BrowserRules::DisplayInputs inputs = systemInputs(ConsoleType::snes);
        // The genre and the rating limit are set together, so the figure is for both filters at
        // once.
        inputs.filters.genre = QStringLiteral("Shooter");
        inputs.filters.minRatingStars = 2.5;
        benchmark::DoNotOptimize(BrowserRules::displayedGames(library(), index(), inputs));
    });
}

} // namespace

// Fewer rounds than the interactive cases, as each one builds an index of the whole library.
BENCHMARK(BM_IndexRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SidebarCached)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SidebarComputed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SystemSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SortChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FilterChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The library's own main is enough here: nothing above creates a widget or runs an event loop.
BENCHMARK_MAIN();
