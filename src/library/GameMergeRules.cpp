/*
 * Decides which values survive when two records of one game are merged. `fillingMissingUserData`
 * starts from the kept record and fills its gaps from another; `preservingUserData` starts from a
 * fresh scan and puts the user's data back over it. In both, descriptive fields cross over only
 * from a record marked `userEdited`. The inputs are left untouched and a merged copy is returned.
 */
#include "library/GameMergeRules.h"

namespace GameText {

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

bool isBlank(const std::optional<QString>& text)
{
    return !text || isBlank(*text);
}

// Narrower than `isBlank`: line breaks are not stripped, so " a \n" becomes "a \n".
QString trimmedOfBlanks(const QString& text)
{
    const auto isSpace = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    // The bound stops text made only of blanks: for two spaces `begin` reaches 2, the second loop
    // does nothing and the slice is empty.
    while (begin < end && isSpace(text.at(begin)))
        ++begin;
    while (end > begin && isSpace(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace GameText

namespace {

// A stored false or 0 still counts as a value, so an old `favorite` of false beats a scanned true.
template <typename T> void keepOldElseNew(std::optional<T>& target, const std::optional<T>& old)
{
    if (old)
        target = old;
}

} // namespace

bool editableMetadataDiffers(const Game& game, const Game& other)
{
    return game.titolo != other.titolo || game.titoloOriginale != other.titoloOriginale ||
           game.descrizione != other.descrizione || game.genere != other.genere || game.tema != other.tema ||
           game.origine != other.origine || game.sviluppo != other.sviluppo ||
           game.sviluppatore != other.sviluppatore || game.pubblicazione != other.pubblicazione ||
           game.modalita != other.modalita || game.dataPubblicazione != other.dataPubblicazione ||
           game.anno != other.anno || game.voto != other.voto || game.famitsuScore != other.famitsuScore;
}

Game fillingMissingUserData(const Game& kept, const Game& other)
{
    Game result = kept;
    if (!result.note)
        result.note = other.note;
    if (!result.votoStelle)
        result.votoStelle = other.votoStelle;
    if (!result.votoFamitsu)
        result.votoFamitsu = other.votoFamitsu;
    if (!result.source)
        result.source = other.source;
    if (!result.famitsuScore)
        result.famitsuScore = other.famitsuScore;

    // An unset flag counts as not edited, the same as false.
    if (other.userEdited != true)
        return result;
    result.userEdited = true;
    // When both records were edited, the kept one's description, scores and year stand.
    if (kept.userEdited == true)
        return result;

    if (!GameText::isBlank(other.descrizione))
        result.descrizione = other.descrizione;
    // Taken without a test for emptiness, unlike the texts around them, so a value the user
    // cleared stays cleared.
    result.voto = other.voto;
    result.anno = other.anno;
    if (!GameText::isBlank(other.sviluppatore))
        result.sviluppatore = other.sviluppatore;
    return result;
}

Game preservingUserData(const Game& scanned, const Game& old)
{
    Game result = scanned;
    keepOldElseNew(result.votoStelle, old.votoStelle);
    keepOldElseNew(result.votoFamitsu, old.votoFamitsu);
    keepOldElseNew(result.famitsuScore, old.famitsuScore);
    keepOldElseNew(result.note, old.note);
    keepOldElseNew(result.source, old.source);
    keepOldElseNew(result.userEdited, old.userEdited);
    keepOldElseNew(result.favorite, old.favorite);
    keepOldElseNew(result.completato, old.completato);
    keepOldElseNew(result.lastOpened, old.lastOpened);
    keepOldElseNew(result.openCount, old.openCount);
    keepOldElseNew(result.totalPlayTimeSeconds, old.totalPlayTimeSeconds);
    keepOldElseNew(result.canonicalTitle, old.canonicalTitle);

    // A core of new lines only still counts as a choice; only spaces and tabs make it empty.
    if (!GameText::trimmedOfBlanks(old.core).isEmpty())
        result.core = old.core;

    // Here the title is carried too, which `fillingMissingUserData` leaves as the kept record has
    // it.
    if (old.userEdited == true) {
        if (!GameText::isBlank(old.descrizione))
            result.descrizione = old.descrizione;
        if (!old.titolo.isEmpty())
            result.titolo = old.titolo;
        if (!GameText::isBlank(old.sviluppatore))
            result.sviluppatore = old.sviluppatore;
        result.voto = old.voto;
        result.anno = old.anno;
    }
    return result;
}
