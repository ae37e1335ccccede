#pragma once

#include "core/ConsoleType.h"
#include "core/Game.h"
#include "library/GameListChange.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCollator>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// What searches, sorts and system tests read per game, built once per library or language
// change: the lower-cased text of the 14 searchable fields joined by U+0000 (so a match never
// spans two fields) as UTF-8, the title's collation key and the systems of its ROM and
// variants. The texts lie end to end in one buffer, each closed by U+0000, so a search is one
// scan of the buffer; UTF-8 is self-synchronising, so a byte match is a match of whole
// characters.
class LibrarySearchIndex {
  public:
    struct Entry {
        QCollatorSortKey titleKey;
        quint32 systems = 0; // bit per ConsoleType value
        // Read by long lists without touching the games themselves.
        QUuid id;
        bool favorite = false;
    };

    LibrarySearchIndex() = default;
    // Titles collate case-insensitively in the locale's order.
    static LibrarySearchIndex build(const QList<Game>& games, const QLocale& locale = QLocale());

    // Updates the entries of changed games in place when the change added, removed or moved
    // nothing; otherwise as `updated` does. `games` is the list after the change.
    void apply(const QList<Game>& games, const GameListChange& change);
    // The index of `games`, the list `change` made of the list `previous` was built from. When
    // the games the change kept stand in their order and every id is once in each list, the
    // entries of the games it left as they are are carried over and only the added and changed
    // ones are indexed; otherwise, or in another locale, it is built afresh.
    static LibrarySearchIndex updated(const LibrarySearchIndex& previous, const QList<Game>& games,
                                      const GameListChange& change, const QLocale& locale);
    const QLocale& locale() const { return m_locale; }

    qsizetype size() const { return qsizetype(m_entries.size()); }
    const Entry& entry(qsizetype index) const { return m_entries[std::size_t(index)]; }
    // Position of the game in the list the index was built from; -1 when unknown.
    qsizetype indexOf(const QUuid& id) const { return m_indexByID.value(id, -1); }

    // The search needle of a query: trimmed and lower-cased, empty when nothing is left.
    static QString needle(const QString& query);
    QByteArrayView text(qsizetype index) const;
    bool matches(qsizetype index, const QString& needle) const;
    // One pass over the library: the positions whose text holds the needle, in library order.
    QList<qsizetype> matchingRows(const QString& needle) const;
    bool belongs(qsizetype index, ConsoleType console) const;

    // The positions in title order, equal titles in list order; kept with the entries, so a
    // title sort is a walk of this list.
    const std::vector<qsizetype>& titleOrder() const { return m_titleOrder; }
    // A position's place among the distinct titles: equal titles share a rank.
    qsizetype titleRank(qsizetype index) const { return m_titleRanks[std::size_t(index)]; }

    // The 14 searchable texts of a game, lower-cased, joined by U+0000, in UTF-8.
    static QByteArray searchText(const Game& game);
    // The length of those texts together, in UTF-16 units, before they are joined and folded.
    static qsizetype searchTextLength(const Game& game);
    // Systems whose folder holds the path: the parent folder's name, normalised, names the
    // system's folder or one of its aliases. Only the immediate parent counts.
    static quint32 systemsOfPath(const QString& romPath);
    static quint32 systemsOfGame(const Game& game);
    static quint32 bit(ConsoleType console) { return 1u << unsigned(console.value()); }
    static Entry entryOf(const Game& game, const QCollator& collator);

  private:
    static QStringList searchFields(const Game& game);
    // `updated` carrying entries over; nothing when the change does not allow it.
    static std::optional<LibrarySearchIndex> spliced(const LibrarySearchIndex& previous,
                                                     const QList<Game>& games, const GameListChange& change);
    void appendText(QByteArrayView text);
    bool titleBefore(qsizetype a, qsizetype b) const;
    void orderTitles();
    // Moves the positions whose titles changed to their new places in the order.
    void reorderTitles(const std::vector<qsizetype>& moved);
    void rankTitles();

    QLocale m_locale;
    std::vector<Entry> m_entries;
    QByteArray m_texts;
    // Where each game's text starts in `m_texts`, and one more past the last.
    std::vector<qsizetype> m_textStarts{0};
    QHash<QUuid, qsizetype> m_indexByID;
    std::vector<qsizetype> m_titleOrder;
    std::vector<qsizetype> m_titleRanks;
};
