/*
 * Builds a table with one entry for each listed `Game` member, pairing a name with a comparison
 * and a three-way carry. The `field` template makes both functions from a member pointer, so the
 * callers need no code per member. `all` hands out the one shared table, and `anyDiffers` walks
 * it. A member left out of the table is neither compared nor carried.
 */
#include "library/GameFields.h"

namespace {

template <typename T> GameFields::Field field(const char* name, T Game::*member)
{
    // Asks only for `operator==` of the member's type, so `!=` need not exist.
    return {name, [member](const Game& a, const Game& b) { return !(a.*member == b.*member); },
            [member](const Game& base, const Game& current, Game& result) {
                // With base 3, current 5 and result 4, the result becomes 5; with current still 3,
                // the result keeps its 4.
                if (!(current.*member == base.*member))
                    result.*member = current.*member;
            }};
}

} // namespace

namespace GameFields {

const std::vector<Field>& all()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // good for callers to hold.
    static const std::vector<Field> fields{
        field("titolo", &Game::titolo),
        field("anno", &Game::anno),
        field("sviluppatore", &Game::sviluppatore),
        field("voto", &Game::voto),
        field("votoStelle", &Game::votoStelle),
        field("famitsuScore", &Game::famitsuScore),
        field("votoFamitsu", &Game::votoFamitsu),
        field("descrizione", &Game::descrizione),
        field("immagine", &Game::immagine),
        field("video", &Game::video),
        field("core", &Game::core),
        field("romSHA1", &Game::romSHA1),
        field("romSHA1s", &Game::romSHA1s),
        field("canonicalTitle", &Game::canonicalTitle),
        field("titoloOriginale", &Game::titoloOriginale),
        field("dataPubblicazione", &Game::dataPubblicazione),
        field("genere", &Game::genere),
        field("tema", &Game::tema),
        field("origine", &Game::origine),
        field("sviluppo", &Game::sviluppo),
        field("pubblicazione", &Game::pubblicazione),
        field("modalita", &Game::modalita),
        field("completato", &Game::completato),
        field("lastOpened", &Game::lastOpened),
        field("openCount", &Game::openCount),
        field("totalPlayTimeSeconds", &Game::totalPlayTimeSeconds),
        field("favorite", &Game::favorite),
        field("userEdited", &Game::userEdited),
        field("source", &Game::source),
        field("note", &Game::note),
        field("rom", &Game::rom),
        field("system", &Game::system),
        field("variants", &Game::variants),
    };
    return fields;
}

bool anyDiffers(const Game& a, const Game& b)
{
    // Stops at the first differing field; equal games cost a pass over the whole table.
    for (const Field& f : all()) {
        if (f.differs(a, b))
            return true;
    }
    return false;
}

} // namespace GameFields
