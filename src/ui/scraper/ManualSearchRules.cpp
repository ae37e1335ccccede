/*
 * Stateless rules that turn the search state and an SSGame into what the manual search shows.
 * Missing data comes back as nullopt where the return type allows it, while the game's name falls
 * back to a fixed text.
 */
#include "ui/scraper/ManualSearchRules.h"

#include "scraper/ScreenScraperAPI.h"

namespace ManualSearchRules {

bool canSearch(const QString& term, bool isSearching)
{
    return !isSearching && !term.trimmed().isEmpty();
}

ResultsArea resultsArea(bool hasResults, bool isSearching)
{
    // Results win over a running search, so hasResults with isSearching set still gives results.
    if (hasResults)
        return ResultsArea::results;
    return isSearching ? ResultsArea::searching : ResultsArea::empty;
}

QString name(const SSGame& game)
{
    // The list is tested for emptiness before first(), which must not be called on an empty list.
    if (game.noms && !game.noms->isEmpty() && game.noms->first().text)
        return *game.noms->first().text;
    return QStringLiteral("Unknown Game");
}

std::optional<QString> year(const SSGame& game)
{
    if (!game.dates || game.dates->isEmpty() || !game.dates->first().text)
        return std::nullopt;
    const QString& text = *game.dates->first().text;
    // "1994-03-18" gives "1994"; a text without a dash comes back whole, and an empty text gives
    // an empty string, not nullopt.
    return text.section(QLatin1Char('-'), 0, 0);
}

std::optional<QString> developer(const SSGame& game)
{
    if (game.developpeur && game.developpeur->text)
        return game.developpeur->text;
    return std::nullopt;
}

std::optional<QString> genres(const SSGame& game)
{
    return ScreenScraperAPI::genreDisplayText(game.genres, QStringLiteral("en"));
}

std::optional<QString> synopsis(const SSGame& game)
{
    if (game.synopsis && !game.synopsis->isEmpty() && game.synopsis->first().text)
        return game.synopsis->first().text;
    return std::nullopt;
}

QString headerSubtitle(const QString& title)
{
    return QStringLiteral("Game not found automatically: '") + title + QLatin1Char('\'');
}

QString resultsHeading(qsizetype count)
{
    return QStringLiteral("Results (") + QString::number(count) + QLatin1Char(')');
}

QString foundCount(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" game(s) found");
}

} // namespace ManualSearchRules
