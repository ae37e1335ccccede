/*
 * Decodes a whole game record, handing nested objects and arrays to the decoders of their own
 * types. One reader serves all fields, so a failure deep in a list rejects the entire game.
 */
#include "scraper/SSGame.h"

#include "scraper/SSFieldReader.h"

std::optional<SSGame> SSGame::fromJson(const QJsonValue& value, JsonDecodeError* error)
{
    SSFieldReader r(value);
    SSGame game;
    game.id = r.string(QStringLiteral("id"));
    game.romnom = r.string(QStringLiteral("romnom"));
    game.noms = r.list<SSLocalizedText>(QStringLiteral("noms"));
    game.synopsis = r.list<SSLocalizedText>(QStringLiteral("synopsis"));
    game.dates = r.list<SSDate>(QStringLiteral("dates"));
    game.developpeur = r.record<SSLocalizedText>(QStringLiteral("developpeur"));
    game.editeur = r.record<SSLocalizedText>(QStringLiteral("editeur"));
    game.genres = r.list<SSGenre>(QStringLiteral("genres"));
    game.classifications = r.list<SSClassification>(QStringLiteral("classifications"));
    // If the third entry has a number as its url, the list stops there and the error names
    // "medias[2].url".
    game.medias = r.list<SSMedia>(QStringLiteral("medias"));
    game.roms = r.list<SSRom>(QStringLiteral("roms"));
    game.joueurs = r.record<SSLocalizedText>(QStringLiteral("joueurs"));
    game.note = r.record<SSLocalizedText>(QStringLiteral("note"));
    return r.finish(std::move(game), error);
}
