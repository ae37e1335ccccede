// The local work of one library search over 50,000 games: building the prompt (an entry per game,
// serialised) and filtering a 200-id answer against the library. Reported as a ratio to a reference
// measured in the same run: serialising the same games as JSON with QJsonDocument alone.
#include "services/GeminiLibrarySearch.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// Times the two local halves of a library search, making the prompt and matching an answer's ids,
// as one figure without any network call. The games, the made-up answer and the reference are
// prepared before the loop, and each iteration then runs both halves on the same data. The
// reference serialises those same games, so the ratio compares work on equal input.
constexpr int kGames = 50000;
constexpr int kAnswerIds = 200;

QList<Game> generatedLibrary()
{
    QList<Game> games;
    games.reserve(kGames);
    for (int i = 0; i < kGames; ++i) {
        Game game;
        game.id = QUuid::createUuid();
        game.titolo = QStringLiteral("Generated Adventure %1").arg(i);
        game.system = QStringLiteral("Super Nintendo");
        // Every third game has year 0 and the rest run from 1985 to 2004, so the prompt is built
        // from both kinds.
        game.anno = i % 3 == 0 ? 0 : 1985 + i % 20;
        game.sviluppatore = i % 5 == 0 ? QStringLiteral("Unknown") : QStringLiteral("Studio %1").arg(i % 97);
        // The blanks around the genre, like those before the description, are part of the test
        // data; trimming them here would change the input.
        game.genere = QStringLiteral(" Action ");
        game.modalita = QStringLiteral("1-2 players");
        game.titoloOriginale = QStringLiteral("Jenereito Bouken %1").arg(i);
        game.descrizione =
            QStringLiteral("  A generated game, number %1, with a description long enough to be "
                           "cut: it goes on about levels, bosses and secrets for a while, "
                           "well past the two hundred characters that are sent.")
                .arg(i);
        game.rom = QStringLiteral("/roms/snes/game%1.sfc").arg(i);
        games.append(game);
    }
    return games;
}

// Half the ids are the library's (in lower case, some repeated), half are foreign or malformed.
QJsonObject generatedAnswer(const QList<Game>& games)
{
    QJsonArray matches;
    for (int i = 0; i < kAnswerIds; ++i) {
        // Even places take an id from the library: i = 2 gives game 1,994, and i = 52 wraps to
        // game 1,844. Of the odd places, 1, 5, 9 and so on get a fresh UUID and 3, 7, 11 and so on
        // get text that is no UUID, 50 of each.
        if (i % 2 == 0)
            matches.append(games[(i * 997) % kGames].id.toString(QUuid::WithoutBraces).toLower());
        else if (i % 4 == 1)
            matches.append(QUuid::createUuid().toString(QUuid::WithoutBraces));
        else
            matches.append(QStringLiteral("not-an-id-%1").arg(i));
    }
    return QJsonObject{{QStringLiteral("matches"), matches}};
}

double referenceSeconds(const QList<Game>& games)
{
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        QJsonArray array;
        // Turning each game into a JSON object is inside the timing, together with writing the
        // text.
        for (const Game& game : games)
            array.append(game.toJson());
        const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(json.size());
        const double seconds = timer.nsecsElapsed() / 1e9;
        // The first run sets the figure, since the starting 0 would otherwise win every
        // comparison.
        best = run == 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

void BM_PromptAndFilter(benchmark::State& state)
{
    const QList<Game> games = generatedLibrary();
    const QJsonObject answer = generatedAnswer(games);
    // Taken once, before the loop, so its three passes do not count towards the benchmark's time.
    const double reference = referenceSeconds(games);

    double seconds = 0;
    qsizetype promptLength = 0;
    qsizetype kept = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QString prompt =
            GeminiLibrarySearch::prompt(QStringLiteral("something fast for two players"), games);
        const QList<QUuid> ids = GeminiLibrarySearch::matchedIds(answer, games);
        // Overwritten each round, so the counters below describe the last iteration, while the
        // time the library prints covers all of them.
        seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        promptLength = prompt.size();
        kept = ids.size();
    }
    state.counters["games"] = kGames;
    // QString holds two-byte UTF-16 units, hence the doubling: 10,485,760 units are shown as 20
    // MB. This is the size in memory, not that of an encoded request.
    state.counters["prompt_MB"] = promptLength * 2 / (1024.0 * 1024.0);
    state.counters["kept_ids"] = double(kept);
    state.counters["seconds"] = seconds;
    state.counters["json_serialise_s"] = reference;
    state.counters["ratio_to_json_serialise"] = seconds / reference;
}

} // namespace

BENCHMARK(BM_PromptAndFilter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
