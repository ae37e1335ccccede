#pragma once

#include "core/Game.h"

#include <QList>
#include <QString>

// Brings a list of games into the library's normal form: one record per title and
// platform family (a Neo Geo AES cartridge and its CD twin become one game with two
// variants), every record naming its own ROM among its variants, flags and counters
// present, ids unique.
namespace LibraryNormalizer {

// Lower case, folded (case, diacritics, width), letters, marks and digits only:
// "The King of Fighters '98" -> "thekingoffighters98".
QString normalizedKey(const QString& text);

// Merge key "<system key>|<name key>": both Neo Geo systems share "neogeo"; the name
// is the ROM's file name without extension, else the canonical title, else the title.
QString canonicalKey(const Game& game);

// Merges the games that share a canonical key into one (the best-curated record
// survives; flags, counters, metadata and user data are combined), rebuilds every
// game's variants, and sorts by title (case-insensitive, in the user's locale).
QList<Game> deduplicateAESCD(const QList<Game>& games);

// Gives a fresh id to every game whose id repeats an earlier game's, and to every
// variant whose id repeats an earlier variant's in the same game. Same order and length.
QList<Game> ensureUniqueIDs(const QList<Game>& games);

} // namespace LibraryNormalizer
