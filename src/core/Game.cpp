/*
 * Converts games to and from JSON and builds a text key from a game's system and title. toJson and
 * fromJson must agree on key names and on how each value is written, so a field added to one
 * belongs in the other. Decoding is all or nothing: a failed field or variant rejects its game,
 * and a rejected game rejects the whole array in gamesFromJson. Raw bytes take another route,
 * through GameListReader.
 */
#include "core/Game.h"

#include "core/FileName.h"
#include "core/GameListReader.h"
#include "core/JsonReader.h"
#include "core/ReferenceDate.h"
#include "core/TextFolding.h"

namespace {

// An unset value leaves its key out instead of writing null, so an openCount of 0 is written while
// an unset one is not.
template <typename T> void put(QJsonObject& o, const char* key, const std::optional<T>& value)
{
    if (value)
        o.insert(QLatin1String(key), *value);
}

} // namespace

// Folds the system name on each call; a caller with many games of one system can fold it once and
// use the other overload.
QString Game::statsSyncKey() const
{
    return statsSyncKey(TextFolding::foldedKey(system));
}

// foldedSystem goes into the key unchanged, so it must already be folded. The canonical title,
// when set, takes precedence over titolo, which lets games with different titles share a key.
QString Game::statsSyncKey(const QString& foldedSystem) const
{
    const QString& title = canonicalTitle ? *canonicalTitle : titolo;
    QString key;
    key.reserve(foldedSystem.size() + 1 + title.size());
    key.append(foldedSystem);
    key.append(QLatin1Char('|'));
    // Text is appended in place, so an unchanged size means that it folded to nothing. With "snes"
    // the title starts at 5; a key still 5 long moves on to the next source. If the ROM's name
    // folds to nothing as well, the key ends at the bar.
    const qsizetype titleStart = key.size();
    // A title that folds to nothing (empty, or symbols only) would make every such game of the
    // system share one key: fall back to the title, then to the ROM's name.
    TextFolding::appendFoldedKey(key, title);
    if (key.size() == titleStart)
        TextFolding::appendFoldedKey(key, titolo);
    if (key.size() == titleStart)
        TextFolding::appendFoldedKey(key, FileName::baseName(rom));
    return key;
}

QJsonObject Game::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), uuidText(id));
    o.insert(QStringLiteral("titolo"), titolo);
    o.insert(QStringLiteral("anno"), anno);
    o.insert(QStringLiteral("sviluppatore"), sviluppatore);
    o.insert(QStringLiteral("voto"), voto);
    put(o, "votoStelle", votoStelle);
    put(o, "famitsuScore", famitsuScore);
    put(o, "votoFamitsu", votoFamitsu);
    put(o, "descrizione", descrizione);
    put(o, "immagine", immagine);
    put(o, "video", video);
    o.insert(QStringLiteral("rom"), rom);
    o.insert(QStringLiteral("core"), core);
    o.insert(QStringLiteral("system"), system);
    put(o, "romSHA1", romSHA1);
    // QJsonValue cannot be made from a string list, so put does not fit here and the list is
    // turned into an array first.
    if (romSHA1s)
        o.insert(QStringLiteral("romSHA1s"), QJsonArray::fromStringList(*romSHA1s));
    put(o, "canonicalTitle", canonicalTitle);
    // A list that is set but empty is written as an empty array, while an unset one has no key.
    if (variants) {
        QJsonArray list;
        for (const GameVariant& v : *variants)
            list.append(v.toJson());
        o.insert(QStringLiteral("variants"), list);
    }
    put(o, "titoloOriginale", titoloOriginale);
    put(o, "dataPubblicazione", dataPubblicazione);
    put(o, "genere", genere);
    put(o, "tema", tema);
    put(o, "origine", origine);
    put(o, "sviluppo", sviluppo);
    put(o, "pubblicazione", pubblicazione);
    put(o, "modalita", modalita);
    put(o, "completato", completato);
    // Written as a number of seconds, the form that optionalReferenceDate has to read back in
    // fromJson.
    if (lastOpened)
        o.insert(QStringLiteral("lastOpened"), ReferenceDate::toSeconds(*lastOpened));
    put(o, "openCount", openCount);
    put(o, "totalPlayTimeSeconds", totalPlayTimeSeconds);
    put(o, "favorite", favorite);
    put(o, "userEdited", userEdited);
    put(o, "source", source);
    put(o, "note", note);
    return o;
}

// Reads the fields in turn without stopping at a failure; the reader remembers it and is asked at
// the end, so a partly filled game is never returned. error may be null and is written only on
// failure.
std::optional<Game> Game::fromJson(const QJsonObject& object, JsonDecodeError* error)
{
    JsonReader r(object);
    Game g;
    g.id = r.requiredUuid(QStringLiteral("id"));
    g.titolo = r.requiredString(QStringLiteral("titolo"));
    g.anno = r.requiredInt(QStringLiteral("anno"));
    g.sviluppatore = r.requiredString(QStringLiteral("sviluppatore"));
    g.voto = r.requiredInt(QStringLiteral("voto"));
    g.votoStelle = r.optionalDouble(QStringLiteral("votoStelle"));
    g.famitsuScore = r.optionalInt(QStringLiteral("famitsuScore"));
    g.votoFamitsu = r.optionalInt(QStringLiteral("votoFamitsu"));
    g.descrizione = r.optionalString(QStringLiteral("descrizione"));
    g.immagine = r.optionalString(QStringLiteral("immagine"));
    g.video = r.optionalString(QStringLiteral("video"));
    g.rom = r.requiredString(QStringLiteral("rom"));
    g.core = r.requiredString(QStringLiteral("core"));
    g.system = r.requiredString(QStringLiteral("system"));
    g.romSHA1 = r.optionalString(QStringLiteral("romSHA1"));
    g.romSHA1s = r.optionalStringList(QStringLiteral("romSHA1s"));
    g.canonicalTitle = r.optionalString(QStringLiteral("canonicalTitle"));
    if (const auto array = r.optionalArray(QStringLiteral("variants"))) {
        QList<GameVariant> variants;
        variants.reserve(array->size());
        for (const QJsonValue& item : *array) {
            JsonDecodeError inner;
            // An item that is not an object never reaches GameVariant::fromJson, so inner says
            // nothing about it and the failure below is described without it.
            const auto v = item.isObject() ? GameVariant::fromJson(item.toObject(), &inner) : std::nullopt;
            if (!v) {
                const QString key = QStringLiteral("variants");
                // The reported key shows where the trouble lies: a variant failing at "id" gives
                // "variants.id", and an item that is not an object gives just "variants".
                r.fail(item.isObject() ? inner.kind : JsonDecodeError::Kind::typeMismatch,
                       item.isObject() ? key + QLatin1Char('.') + inner.key : key);
                break;
            }
            variants.append(*v);
        }
        // After a break the list is incomplete, and the reader may also have failed at an earlier
        // field; either way the game is rejected below.
        if (!r.failed())
            g.variants = variants;
    }
    g.titoloOriginale = r.optionalString(QStringLiteral("titoloOriginale"));
    g.dataPubblicazione = r.optionalString(QStringLiteral("dataPubblicazione"));
    g.genere = r.optionalString(QStringLiteral("genere"));
    g.tema = r.optionalString(QStringLiteral("tema"));
    g.origine = r.optionalString(QStringLiteral("origine"));
    g.sviluppo = r.optionalString(QStringLiteral("sviluppo"));
    g.pubblicazione = r.optionalString(QStringLiteral("pubblicazione"));
    g.modalita = r.optionalString(QStringLiteral("modalita"));
    g.completato = r.optionalBool(QStringLiteral("completato"));
    g.lastOpened = r.optionalReferenceDate(QStringLiteral("lastOpened"));
    g.openCount = r.optionalInt(QStringLiteral("openCount"));
    g.totalPlayTimeSeconds = r.optionalInt(QStringLiteral("totalPlayTimeSeconds"));
    g.favorite = r.optionalBool(QStringLiteral("favorite"));
    g.userEdited = r.optionalBool(QStringLiteral("userEdited"));
    g.source = r.optionalString(QStringLiteral("source"));
    g.note = r.optionalString(QStringLiteral("note"));
    if (r.failed()) {
        if (error)
            *error = *r.error();
        return std::nullopt;
    }
    return g;
}

// Only the id counts, so any equality used with this hash must not call games with different ids
// equal, or lookups would miss them.
size_t qHash(const Game& game, size_t seed)
{
    return qHash(game.id, seed);
}

QJsonArray gamesToJson(const QList<Game>& games)
{
    QJsonArray array;
    for (const Game& g : games)
        array.append(g.toJson());
    return array;
}

// Stops at the first item that does not decode: with items 0 and 1 good and 2 bad, the result is
// nullopt and failedIndex is 2. Both output pointers may be null, and on success their targets
// keep their old values.
std::optional<QList<Game>> gamesFromJson(const QJsonArray& array, JsonDecodeError* error,
                                         qsizetype* failedIndex)
{
    QList<Game> games;
    games.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue item = array.at(i);
        // Preset to what is reported for an item that is not an object: a type mismatch without a
        // key. For an object, a failing Game::fromJson replaces it.
        JsonDecodeError inner{JsonDecodeError::Kind::typeMismatch, QString()};
        const auto g = item.isObject() ? Game::fromJson(item.toObject(), &inner) : std::nullopt;
        if (!g) {
            if (error)
                *error = inner;
            if (failedIndex)
                *failedIndex = i;
            return std::nullopt;
        }
        games.append(*g);
    }
    return games;
}

// Hands the bytes over without building a QJsonArray here; failures come back as text, not as a
// JsonDecodeError with an index.
std::optional<QList<Game>> gamesFromJsonData(const QByteArray& data, QString* errorText)
{
    return GameListReader::read(data, errorText);
}
