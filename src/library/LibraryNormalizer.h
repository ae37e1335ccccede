#pragma once

#include "core/Game.h"

#include <QCollator>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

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

// `canonicalKey` with the system part folded once per system name in `systemKeys`.
QString canonicalKey(const Game& game, QHash<QString, QString>& systemKeys);
// The system part of the canonical key, folded once per name in `systemKeys`.
QString systemKeyOf(const QString& system, QHash<QString, QString>& systemKeys);

// Whether record `a`, whose first member is at `firstA` of the merged list, comes before `b`.
using RecordOrder = std::function<bool(const Game& a, qsizetype firstA, const Game& b, qsizetype firstB)>;
// Makes a RecordOrder for the thread that calls it.
using RecordOrderMaker = std::function<RecordOrder()>;
// Merges the games that share a canonical key into one (the best-curated record survives;
// flags, counters, metadata and user data are combined), rebuilds every game's variants, and
// sorts the records by the strict total order `makeOrder` makes (a large list is sorted in
// parts side by side, each with an order of its own); `firstMembers` receives the index in
// `games` of each record's first member, in the records' order. A list no other holder shares
// is merged and sorted in its own room.
QList<Game> mergeDuplicatesInOrder(QList<Game>&& games, QList<qsizetype>* firstMembers,
                                   const RecordOrderMaker& makeOrder);

// The library's order of titles: case-insensitive, in the user's locale.
class TitleOrder {
  public:
    // A title prepared once for many comparisons: comparing two keys gives the same
    // result as `compare` on their titles.
    class Key {
        friend class TitleOrder;
        QString m_title;
        std::optional<QCollatorSortKey> m_sortKey;
    };

    TitleOrder();
    int compare(const QString& a, const QString& b) const;
    Key key(const QString& title) const;
    int compare(const Key& a, const Key& b) const;

  private:
    QCollator m_collator;
    // The "C" locale's collator compares without case but its sort keys keep it.
    bool m_useSortKeys = false;
};

// The games' duplicates merged as `mergeDuplicatesInOrder` does, in order of each key's first
// appearance, then sorted by title in `TitleOrder` (equal titles keep their order).
QList<Game> deduplicateAESCD(QList<Game> games);

// The normal form of a list read from the library file: ordered by title in code-point order
// first, so that the merge meets the records in the same order on every load, then
// `deduplicateAESCD`.
QList<Game> loadedNormalForm(QList<Game> games);
// Whether `loadedNormalForm` would give `games` back as it is, the list being in normal form and
// order already. Only reads the list: other threads may read it meanwhile.
bool isLoadedNormalForm(const QList<Game>& games);

// Gives a fresh id to every game whose id repeats an earlier game's, and to every
// variant whose id repeats an earlier variant's in the same game. Same order and length.
QList<Game> ensureUniqueIDs(QList<Game> games);

} // namespace LibraryNormalizer
