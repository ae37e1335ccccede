/*
 * Turns a list of games into arrays that share the list's positions: entries with sort key and
 * systems, searchable texts joined in one UTF-8 buffer with their start offsets, and the title
 * order with its ranks. build makes everything in parallel blocks; updated tries to carry over
 * what has not changed and falls back to build; apply edits in place while positions still hold. A
 * search scans the joined buffer and turns hits into rows through the offsets. Entries, buffer,
 * offsets and order must therefore stay in step after each change.
 */
#include "ui/browser/LibrarySearchIndex.h"

#include "platform/ParallelPool.h"
#include "platform/ParallelRun.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// U+0000 ends each game's text and also divides its fields. Since needle() strips it from queries,
// a match cannot run across two fields or two games.
constexpr QChar fieldSeparator(u'\0');

// Sort keys compare properly just when their collators share locale and options, so the keys of
// one index must come from collators made here.
QCollator titleCollator(const QLocale& locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// The name of the folder holding `path`, read straight from a path that cleaning would leave as
// it is ("a/b/c" or "/a/b/c": no empty, "." or ".." part, no trailing or doubled separator);
// nothing for any other path.
std::optional<QStringView> parentOfPlainPath(QStringView path)
{
    const qsizetype last = path.lastIndexOf(u'/');
    if (last <= 0 || last == path.size() - 1)
        return std::nullopt;
    qsizetype start = 0;
    qsizetype parentStart = 0;
    // Walks the parts and remembers where the one before the last slash starts. For
    // "/roms/nes/a.nes" the last slash is at 9, the part ending there starts at 6, and the result
    // is "nes". The empty part before a leading slash is let through.
    for (qsizetype at = path.indexOf(u'/', 0);; at = path.indexOf(u'/', start)) {
        const qsizetype end = at < 0 ? path.size() : at;
        const QStringView part = path.sliced(start, end - start);
        if ((part.isEmpty() && start > 0) || part == u"." || part == u"..")
            return std::nullopt;
        if (end == last)
            parentStart = start;
        if (at < 0)
            break;
        start = at + 1;
    }
    const QStringView parent = path.sliced(parentStart, last - parentStart);
    if (parent.isEmpty())
        return std::nullopt;
    return parent;
}

} // namespace

LibrarySearchIndex LibrarySearchIndex::build(const QList<Game>& games, const QLocale& locale)
{
    LibrarySearchIndex index;
    index.m_locale = locale;
    // Collation keys and texts are made in blocks side by side (a collator each), then put
    // together in order.
    struct Block {
        std::vector<Entry> entries;
        QByteArray texts;            // each game's text and its separator
        std::vector<qsizetype> ends; // where each game's text and separator end in `texts`
    };
    constexpr qsizetype blockSize = 1024;
    const qsizetype count = games.size();
    std::vector<qsizetype> starts;
    // 2500 games give blocks starting at 0, 1024 and 2048, the last holding 452.
    for (qsizetype from = 0; from < count; from += blockSize)
        starts.push_back(from);
    std::vector<Block> blocks = ParallelRun::mapped(ParallelPool::shared(), starts, [&](qsizetype from) {
        const QCollator collator = titleCollator(locale);
        const qsizetype to = std::min(count, from + blockSize);
        Block block;
        block.entries.reserve(std::size_t(to - from));
        block.ends.reserve(std::size_t(to - from));
        for (qsizetype i = from; i < to; ++i) {
            block.entries.push_back(entryOf(games.at(i), collator));
            block.texts.append(searchText(games.at(i)));
            block.texts.append('\0');
            block.ends.push_back(block.texts.size());
        }
        return block;
    });
    qsizetype textSize = 0;
    for (const Block& block : blocks)
        textSize += block.texts.size();
    index.m_entries.reserve(std::size_t(count));
    index.m_textStarts.reserve(std::size_t(count) + 1);
    index.m_texts.reserve(textSize);
    index.m_indexByID.reserve(count);
    for (Block& block : blocks) {
        // Block ends count from the block's own buffer; adding what is already stored makes them
        // offsets in the joined one. An end of 40 after 500 bytes becomes 540, where the next
        // game's text starts.
        const qsizetype base = index.m_texts.size();
        index.m_texts.append(block.texts);
        for (std::size_t k = 0; k < block.entries.size(); ++k) {
            index.m_entries.push_back(std::move(block.entries[k]));
            index.m_textStarts.push_back(base + block.ends[k]);
        }
        // Frees each block once it is copied, to keep the peak of memory down.
        block = {};
    }
    for (qsizetype i = 0; i < count; ++i) {
        // A repeated id keeps its first position.
        const QUuid& id = index.m_entries[std::size_t(i)].id;
        index.m_indexByID.insert(id, index.m_indexByID.value(id, i));
    }
    index.orderTitles();
    return index;
}

// Brings the index up to date, with `games` being the list after the change. When games were
// neither added, removed nor reordered, positions still hold and just the changed ones are redone.
// Otherwise, or when an id does not sit where the index expects it, a new index replaces this one.
void LibrarySearchIndex::apply(const QList<Game>& games, const GameListChange& change)
{
    const bool inPlace =
        change.added.isEmpty() && change.removed.isEmpty() && !change.reordered && games.size() == size();
    if (!inPlace) {
        *this = updated(*this, games, change, m_locale);
        return;
    }
    const QCollator collator = titleCollator(m_locale);
    // Only the texts that differ are written; by position.
    std::map<qsizetype, QByteArray> changedTexts;
    bool sameLengths = true;
    std::vector<qsizetype> retitled;
    for (const QUuid& id : change.changed) {
        const qsizetype i = indexOf(id);
        if (i < 0 || games.at(i).id != id) {
            *this = build(games, m_locale);
            return;
        }
        const Game& game = games.at(i);
        Entry updated = entryOf(game, collator);
        // The old key must be compared before the entry is overwritten; an equal key leaves the
        // title order as it is.
        if (updated.titleKey.compare(entry(i).titleKey) != 0)
            retitled.push_back(i);
        m_entries[std::size_t(i)] = std::move(updated);
        QByteArray changed = searchText(game);
        // The buffer is not written until the loop is over, so text(i) still reads the old text
        // through valid offsets.
        if (changed == text(i))
            continue;
        sameLengths = sameLengths && changed.size() == text(i).size();
        changedTexts.insert_or_assign(i, std::move(changed));
    }
    if (!retitled.empty())
        reorderTitles(retitled);
    if (changedTexts.empty())
        return;
    // Equal lengths leave offsets and separators valid, so the new bytes go straight over the old
    // ones.
    if (sameLengths) {
        for (const auto& [i, changed] : changedTexts)
            std::memcpy(m_texts.data() + m_textStarts[std::size_t(i)], changed.constData(),
                        size_t(changed.size()));
        return;
    }
    if (changedTexts.size() == 1) {
        // The texts after it move once.
        const auto& [i, changed] = *changedTexts.begin();
        // Growing from 10 to 13 bytes gives a shift of 3. Text i keeps its start, so the loop
        // begins at the one after it and also moves the final end.
        const qsizetype shift = changed.size() - text(i).size();
        m_texts.replace(m_textStarts[std::size_t(i)], text(i).size(), changed);
        for (std::size_t after = std::size_t(i) + 1; after < m_textStarts.size(); ++after)
            m_textStarts[after] += shift;
        return;
    }
    // With several texts of new lengths, the buffer is written afresh in one pass instead of
    // moving its tail for each. The old offsets slice out the unchanged texts without their
    // separator, which appendText puts back; the new offsets begin with 0 because appendText adds
    // just the ends.
    const QByteArray texts = std::exchange(m_texts, {});
    const std::vector<qsizetype> starts = std::exchange(m_textStarts, {0});
    m_texts.reserve(texts.size());
    for (qsizetype i = 0; i < size(); ++i) {
        const auto changed = changedTexts.find(i);
        appendText(changed != changedTexts.cend()
                       ? changed->second
                       : texts.sliced(starts[std::size_t(i)],
                                      starts[std::size_t(i) + 1] - starts[std::size_t(i)] - 1));
    }
}

LibrarySearchIndex LibrarySearchIndex::updated(const LibrarySearchIndex& previous, const QList<Game>& games,
                                               const GameListChange& change, const QLocale& locale)
{
    // Old sort keys are of no use under another locale, so a language change builds anew.
    if (locale == previous.m_locale) {
        if (std::optional<LibrarySearchIndex> index = spliced(previous, games, change))
            return std::move(*index);
    }
    return build(games, locale);
}

// Carries over the entries and texts of untouched games and makes those of added and changed ones.
// Returns nothing when the previous index and the change do not allow that, and updated then
// builds in full.
std::optional<LibrarySearchIndex> LibrarySearchIndex::spliced(const LibrarySearchIndex& previous,
                                                              const QList<Game>& games,
                                                              const GameListChange& change)
{
    const qsizetype count = games.size();
    // A list of 1000 games allows up to 266 fresh entries. An id map smaller than the previous
    // list means repeated ids, whose positions cannot be followed.
    const qsizetype freshCount = change.added.size() + change.changed.size();
    // Many new entries are made faster side by side by a build.
    if (change.reordered || previous.m_indexByID.size() != previous.size() || freshCount > count / 4 + 16)
        return std::nullopt;
    QSet<QUuid> fresh(change.added.cbegin(), change.added.cend());
    fresh.unite(QSet<QUuid>(change.changed.cbegin(), change.changed.cend()));
    const QCollator collator = titleCollator(previous.m_locale);
    LibrarySearchIndex index;
    index.m_locale = previous.m_locale;
    index.m_entries.reserve(std::size_t(count));
    index.m_textStarts.reserve(std::size_t(count) + 1);
    index.m_texts.reserve(previous.m_texts.size() + previous.m_texts.size() / 64 + 4096);
    index.m_indexByID.reserve(count);
    // The new place of each carried entry; the kept games keep their order, so their places grow.
    std::vector<qsizetype> placeOf(std::size_t(previous.size()), -1);
    std::vector<qsizetype> made;
    qsizetype last = -1;
    for (qsizetype j = 0; j < count; ++j) {
        const Game& game = games.at(j);
        if (fresh.contains(game.id)) {
            index.m_entries.push_back(entryOf(game, collator));
            index.appendText(searchText(game));
            made.push_back(j);
        } else {
            const qsizetype i = previous.indexOf(game.id);
            if (i <= last)
                return std::nullopt; // unknown, or out of order
            last = i;
            index.m_entries.push_back(previous.entry(i));
            index.appendText(previous.text(i));
            placeOf[std::size_t(i)] = j;
        }
        if (index.m_indexByID.contains(game.id))
            return std::nullopt;
        index.m_indexByID.insert(game.id, j);
    }
    // The carried positions in their title order, merged with the made ones sorted alike.
    std::vector<qsizetype> carried;
    carried.reserve(std::size_t(count));
    // Removed games and the old entries of changed ones still have -1 and drop out here. Kept
    // games hold their relative positions, so ties between equal titles stay in order too and the
    // result is sorted, as std::merge requires.
    for (const qsizetype i : previous.m_titleOrder)
        if (placeOf[std::size_t(i)] >= 0)
            carried.push_back(placeOf[std::size_t(i)]);
    const auto before = [&index](qsizetype a, qsizetype b) { return index.titleBefore(a, b); };
    std::sort(made.begin(), made.end(), before);
    index.m_titleOrder.resize(std::size_t(count));
    std::merge(carried.cbegin(), carried.cend(), made.cbegin(), made.cend(), index.m_titleOrder.begin(),
               before);
    index.rankTitles();
    return index;
}

LibrarySearchIndex::Entry LibrarySearchIndex::entryOf(const Game& game, const QCollator& collator)
{
    return Entry{collator.sortKey(game.titolo), systemsOfGame(game), game.id, game.favorite.value_or(false)};
}

void LibrarySearchIndex::appendText(QByteArrayView text)
{
    m_texts.append(text);
    m_texts.append('\0');
    m_textStarts.push_back(m_texts.size());
}

// List position decides between equal keys, so two different positions never tie, and a full sort,
// a merge and single insertions all end in the same order.
bool LibrarySearchIndex::titleBefore(qsizetype a, qsizetype b) const
{
    const int order = entry(a).titleKey.compare(entry(b).titleKey);
    return order < 0 || (order == 0 && a < b);
}

void LibrarySearchIndex::orderTitles()
{
    m_titleOrder.resize(std::size_t(size()));
    std::iota(m_titleOrder.begin(), m_titleOrder.end(), qsizetype(0));
    std::sort(m_titleOrder.begin(), m_titleOrder.end(),
              [this](qsizetype a, qsizetype b) { return titleBefore(a, b); });
    rankTitles();
}

// Expects the entries to hold their new keys already. Each moved position is taken out and put
// back by binary search, which spares a full sort when few titles change.
void LibrarySearchIndex::reorderTitles(const std::vector<qsizetype>& moved)
{
    // All of them out first: the order stays sorted for the searches that put them back.
    const std::unordered_set<qsizetype> out(moved.cbegin(), moved.cend());
    std::erase_if(m_titleOrder, [&out](qsizetype i) { return out.contains(i); });
    for (qsizetype i : out)
        m_titleOrder.insert(std::lower_bound(m_titleOrder.begin(), m_titleOrder.end(), i,
                                             [this](qsizetype a, qsizetype b) { return titleBefore(a, b); }),
                            i);
    rankTitles();
}

// Equal keys share a rank: keys a, a, b get 0, 0, 1. The first in order keeps the 0 from assign,
// so the loop starts at the second.
void LibrarySearchIndex::rankTitles()
{
    m_titleRanks.assign(m_titleOrder.size(), 0);
    qsizetype rank = 0;
    for (std::size_t k = 1; k < m_titleOrder.size(); ++k) {
        if (entry(m_titleOrder[k - 1]).titleKey.compare(entry(m_titleOrder[k]).titleKey) != 0)
            ++rank;
        m_titleRanks[std::size_t(m_titleOrder[k])] = rank;
    }
}

QByteArrayView LibrarySearchIndex::text(qsizetype index) const
{
    const qsizetype start = m_textStarts[std::size_t(index)];
    // The next start less one leaves out the trailing separator: starts of 0 and 6 give 5 bytes.
    return QByteArrayView(m_texts).sliced(start, m_textStarts[std::size_t(index) + 1] - start - 1);
}

// Folds a query the way the texts were folded: "  Super Mario " becomes "super mario". A blank
// query gives an empty needle, which matches nothing.
QString LibrarySearchIndex::needle(const QString& query)
{
    QString text = query.trimmed().toLower();
    // The separator can never be part of a match.
    text.remove(fieldSeparator);
    return text;
}

bool LibrarySearchIndex::matches(qsizetype index, const QString& needle) const
{
    // An empty needle would be found in any text, hence the first test.
    return !needle.isEmpty() && text(index).contains(needle.toUtf8());
}

QList<qsizetype> LibrarySearchIndex::matchingRows(const QString& needle) const
{
    QList<qsizetype> rows;
    if (needle.isEmpty())
        return rows;
    // Room for every game: a short needle matches most of them, and growing costs more.
    rows.reserve(size());
    const QByteArray bytes = needle.toUtf8();
    const char* const begin = m_texts.constData();
    const char* const end = begin + m_texts.size();
    std::size_t row = 0;
    // One pass over the joined buffer. With starts 0, 6 and 12, a hit at byte 7 moves row to 1,
    // row 1 is listed and the search goes on at 12. A game is thus listed once however often it
    // matches, and rows come out ascending.
    for (const char* from = begin; from < end;) {
        const void* hit = memmem(from, std::size_t(end - from), bytes.constData(), std::size_t(bytes.size()));
        if (!hit)
            break;
        const qsizetype offset = static_cast<const char*>(hit) - begin;
        // The needle holds no U+0000, so the hit lies inside one game's text.
        while (m_textStarts[row + 1] <= offset)
            ++row;
        rows.append(qsizetype(row));
        from = begin + m_textStarts[++row];
    }
    return rows;
}

bool LibrarySearchIndex::belongs(qsizetype index, ConsoleType console) const
{
    return (entry(index).systems & bit(console)) != 0;
}

// An absent value becomes an empty field. Numbers are written as digits, so "199" finds a game
// whose anno is 1994.
QStringList LibrarySearchIndex::searchFields(const Game& game)
{
    const auto text = [](const std::optional<QString>& value) { return value.value_or(QString()); };
    return {
        game.titolo,
        text(game.titoloOriginale),
        game.system,
        game.sviluppatore,
        text(game.genere),
        text(game.origine),
        text(game.pubblicazione),
        text(game.modalita),
        text(game.dataPubblicazione),
        text(game.descrizione),
        text(game.canonicalTitle),
        QString::number(game.anno),
        QString::number(game.voto),
        game.famitsuScore ? QString::number(*game.famitsuScore) : QString(),
    };
}

QByteArray LibrarySearchIndex::searchText(const Game& game)
{
    // The fields joined, lower-cased and in UTF-8; ASCII fields are folded byte by byte.
    const QStringList fields = searchFields(game);
    qsizetype length = fields.size();
    for (const QString& field : fields)
        length += field.size();
    QByteArray text;
    text.reserve(length + length / 8);
    for (qsizetype f = 0; f < fields.size(); ++f) {
        if (f > 0)
            text.append(char(fieldSeparator.unicode()));
        const QString& field = fields.at(f);
        const bool ascii =
            std::all_of(field.cbegin(), field.cend(), [](QChar c) { return c.unicode() < 0x80; });
        // Beyond ASCII, lower-casing needs Unicode rules and can change the length, so the whole
        // field goes through QString.
        if (!ascii) {
            text.append(field.toLower().toUtf8());
            continue;
        }
        for (const QChar c : field) {
            const char16_t unit = c.unicode();
            text.append(char(unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit));
        }
    }
    return text;
}

// Counts UTF-16 units without folding or joining: a cheap estimate of the text's size, not its
// length in bytes.
qsizetype LibrarySearchIndex::searchTextLength(const Game& game)
{
    qsizetype length = 0;
    for (const QString& field : searchFields(game))
        length += field.size();
    return length;
}

quint32 LibrarySearchIndex::systemsOfPath(const QString& romPath)
{
    if (romPath.isEmpty())
        return 0;
    // Built once, on first use. Bits are joined with OR, so a name shared by two systems keeps
    // both. The lookup's keys are taken as they are and must already be normalized, since the
    // folder name sought below is.
    static const QHash<QString, quint32> systemsByFolder = [] {
        QHash<QString, quint32> map;
        for (ConsoleType console : ConsoleType::allCases())
            if (console != ConsoleType::favorites && console != ConsoleType::recentlyPlayed)
                map[ConsoleType::normalizedFolderName(console.folderName())] |= bit(console);
        const QHash<QString, ConsoleType>& lookup = ConsoleType::folderLookup();
        for (auto it = lookup.cbegin(); it != lookup.cend(); ++it)
            map[it.key()] |= bit(it.value());
        return map;
    }();
    // Games come folder by folder: the last folder's answer is kept on each thread.
    thread_local QString lastParent;
    // A copy for each thread needs no lock while build works on several blocks at once.
    thread_local quint32 lastSystems = 0;
    const std::optional<QStringView> plainParent = parentOfPlainPath(romPath);
    // After "/roms/nes/a.nes", the path "/roms/nes/b.nes" ends here without making a string or
    // normalizing it. The folder's name alone is enough to compare, because the answer depends on
    // nothing else.
    if (plainParent && !lastParent.isNull() && *plainParent == lastParent)
        return lastSystems;
    const QString parent =
        plainParent ? plainParent->toString() : QFileInfo(QDir::cleanPath(romPath)).dir().dirName();
    const quint32 systems = systemsByFolder.value(ConsoleType::normalizedFolderName(parent), 0);
    if (plainParent) {
        lastParent = parent;
        lastSystems = systems;
    }
    return systems;
}

// Joins the systems of the game's own ROM and its variants, so a game is also listed under a
// system that just a variant fits; romAndCoreForCurrentConsole then picks that variant.
quint32 LibrarySearchIndex::systemsOfGame(const Game& game)
{
    quint32 systems = systemsOfPath(game.rom);
    if (game.variants)
        for (const GameVariant& variant : *game.variants)
            systems |= systemsOfPath(variant.rom);
    return systems;
}
