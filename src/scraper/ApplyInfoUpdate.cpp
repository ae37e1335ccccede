/*
 * Merges scraped details into a game, field by field, without overwriting what is already known.
 */
#include "scraper/ApplyInfoUpdate.h"

#include "scanning/ROMScanner.h"

#include <algorithm>

namespace {

// The year the scanner gives every game until a real one is known.
constexpr qint64 scannerYear = 1990;
constexpr qint64 maxFamitsuScore = 40;

void fillAbsent(std::optional<QString>& field, const std::optional<QString>& value)
{
    if (value && !field)
        field = value;
}

} // namespace

void applyInfoUpdate(Game& game, const GameInfoUpdate& info)
{
    fillAbsent(game.titoloOriginale, info.title);
    if (info.description && (!game.descrizione || game.descrizione->isEmpty()))
        game.descrizione = info.description;
    // The system is passed along because the placeholder check takes it together with the
    // developer's name.
    if (info.developer && ROMScanner::isPlaceholderDeveloper(game.sviluppatore, game.system))
        game.sviluppatore = *info.developer;
    fillAbsent(game.pubblicazione, info.publisher);
    fillAbsent(game.genere, info.genre);
    fillAbsent(game.dataPubblicazione, info.releaseDate);
    // A stored 1990 cannot be told from the scanner's default, so it gives way as 0 does.
    if (info.year && (game.anno == 0 || game.anno == scannerYear))
        game.anno = *info.year;
    fillAbsent(game.modalita, info.players);
    fillAbsent(game.origine, info.origin);
    // A score of 17 is stored as 34, while 25 doubles to 50 and is cut to 40.
    if (info.pressScore && !game.famitsuScore)
        game.famitsuScore = std::clamp(qint64(*info.pressScore) * 2, qint64(0), maxFamitsuScore);
}
