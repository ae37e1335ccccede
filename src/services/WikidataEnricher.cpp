/*
 * Walks through a list of games, looks each one up on Wikidata and writes the facts found into
 * fields that are still empty. For each game enrich() gets an id, then the details, and passes
 * them to apply(), which re-reads the game from the library and lets fillEmptyFields() decide what
 * may change. Each outcome goes to the progress callback and into the summary. The library is
 * saved once, after the loop.
 */
#include "services/WikidataEnricher.h"

#include "library/GameLibraryManager.h"
#include "platform/Delay.h"
#include "services/WikidataError.h"

namespace {

using Status = WikidataEnricher::ProgressUpdate::Status;

bool isBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

QCoro::Task<> waitFor(std::chrono::milliseconds duration)
{
    co_await Delay::wait(duration);
}

} // namespace

// An empty Pause is replaced by the real delay, so enrich() can call m_pause without testing it.
WikidataEnricher::WikidataEnricher(GameLibraryManager* library, Pause pause, WikidataAPI::Timing timing,
                                   QObject* parent)
    : QObject(parent), m_library(library), m_pause(pause ? std::move(pause) : Pause(waitFor)),
      m_timing(timing)
{
}

// What counts as empty differs by field. A blank genre is filled, and so is a developer that is
// blank or exactly "Unknown"; publisher and release date are filled only when unset, so an
// existing blank text stays. A year of 1990 is replaced just like 0.
bool WikidataEnricher::fillEmptyFields(Game& game, const GameInfoUpdate& info)
{
    bool changed = false;
    if (!isBlank(info.genre) && isBlank(game.genere)) {
        game.genere = info.genre;
        changed = true;
    }
    const QString developer = game.sviluppatore.trimmed();
    if (info.developer && (developer.isEmpty() || developer == QStringLiteral("Unknown"))) {
        game.sviluppatore = *info.developer;
        changed = true;
    }
    if (info.publisher && !game.pubblicazione) {
        game.pubblicazione = info.publisher;
        changed = true;
    }
    if (info.year && (game.anno == 0 || game.anno == 1990)) {
        game.anno = *info.year;
        changed = true;
    }
    if (info.releaseDate && !game.dataPubblicazione) {
        game.dataPubblicazione = info.releaseDate;
        changed = true;
    }
    return changed;
}

bool WikidataEnricher::apply(GameLibraryManager* library, const QUuid& id, const GameInfoUpdate& info)
{
    if (!library)
        return false;
    // The library's current value, not the copy the run was given.
    std::optional<Game> game = library->game(id);
    if (!game || !fillEmptyFields(*game, info))
        return false;
    library->update(*game);
    return true;
}

QCoro::Task<WikidataEnricher::Summary> WikidataEnricher::enrich(QList<Game> games, ProgressCallback progress)
{
    // The run may outlive the enricher: what it needs after a wait is held here.
    QPointer<WikidataEnricher> self(this);
    const QPointer<GameLibraryManager> library = m_library;
    const Pause pause = m_pause;
    const WikidataAPI::Timing timing = m_timing;
    // Tests the pointer first, because the flag can be read only while the enricher exists.
    const auto stopped = [&self] { return !self || self->m_cancelled; };
    const auto report = [&](int index, const Game& game, Status status, const QString& message = {}) {
        if (progress)
            progress({index, int(games.size()), game.titolo, status, message});
    };

    m_cancelled = false;
    Summary summary;
    for (int i = 0; i < games.size(); ++i) {
        if (stopped())
            break;
        const Game& game = games.at(i);
        const int index = i + 1;
        // The search prefers the original title, while progress reports show the game's ordinary
        // one.
        const QString title = isBlank(game.titoloOriginale) ? game.titolo : *game.titoloOriginale;
        report(index, game, Status::searching);

        std::optional<QString> failure;
        std::optional<GameInfoUpdate> info;
        bool found = false;
        try {
            const std::optional<QString> qid = co_await WikidataAPI::searchEntity(title, game.system, timing);
            if (qid) {
                found = true;
                info = co_await WikidataAPI::fetchDetails(*qid, timing);
            }
        } catch (const WikidataError& error) {
            failure = error.description();
        }

        if (failure) {
            report(index, game, Status::failed, *failure);
            ++summary.failed;
        } else if (!found || !info) {
            // Nothing to write: the next game follows at once.
            report(index, game, Status::noMatch);
            ++summary.noMatch;
            continue;
        } else if (apply(library, game.id, *info)) {
            report(index, game, Status::updated);
            ++summary.updated;
        } else {
            // Facts were found but nothing was written: the game has left the library or had no
            // field to fill.
            report(index, game, Status::noMatch);
            ++summary.noMatch;
        }

        // Checked again after the requests, so that a stopped run does not sit through the pause.
        if (stopped())
            break;
        co_await pause(pauseBetweenGames);
    }
    // Also runs after a stop, which keeps the games updated so far. The library may have been
    // destroyed during a wait.
    if (library)
        co_await library->saveGamesAsync();
    co_return summary;
}
