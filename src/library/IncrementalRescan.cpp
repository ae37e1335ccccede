#include "library/IncrementalRescan.h"

#include "core/ParallelBlocks.h"
#include "library/LibraryNormalizer.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <unordered_map>

namespace IncrementalRescan {

namespace {

bool hasBlankEdge(const QString& text)
{
    return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
}

struct ViewHash {
    size_t operator()(QStringView text) const { return qHash(text); }
};

// The part of a ROM path before its last slash.
QStringView folderOf(const QString& rom)
{
    return QStringView(rom).left(std::max<qsizetype>(rom.lastIndexOf(u'/'), 0));
}

// A place in the assembled list: a library game (index >= 0) or a merged one (-1 - index).
using Source = qsizetype;

// The games `order` names, in that order: the library's copied, the merged ones moved. A large
// list is made in parts side by side.
QList<Game> gathered(const std::vector<Source>& order, const QList<Game>& library, QList<Game>& merged)
{
    const qsizetype total = qsizetype(order.size());
    QList<Game> games(total);
    Game* made = games.data();
    Game* mergedGames = merged.data();
    ParallelBlocks::run(total, [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const Source source = order[std::size_t(i)];
            if (source >= 0)
                made[i] = library[source];
            else
                made[i] = std::move(mergedGames[-1 - source]);
        }
    });
    return games;
}

} // namespace

bool isSettled(const Game& game)
{
    if (!game.favorite || !game.completato || !game.openCount || !game.totalPlayTimeSeconds)
        return false;
    if (hasBlankEdge(game.sviluppatore))
        return false;
    if (!game.variants || game.variants->size() != 1)
        return false;
    const QString label =
        game.system.contains(QStringLiteral("CD")) ? QStringLiteral("CD") : QStringLiteral("AES");
    return game.variants->first() == GameVariant{QUuid(), label, game.rom, game.core, game.system};
}

RecordsByRom recordsByRom(const QList<Game>& library)
{
    RecordsByRom byRom;
    byRom.reserve(library.size());
    for (qsizetype i = 0; i < library.size(); ++i) {
        const auto it = byRom.find(library[i].rom);
        if (it == byRom.end())
            byRom.insert(library[i].rom, i);
        else
            *it = -1;
    }
    return byRom;
}

Split split(const ScannedGames& scanned, const QList<Game>& library, const RecordsByRom& byRom,
            const std::function<bool(const Game&)>& recordEnriched,
            const std::function<bool(const Game&)>& folderEnriched)
{
    Split result;
    result.placeOfLibrary = QList<qsizetype>(library.size(), -1);
    result.keptScanned.assign(scanned.size(), false);

    // The record each scanned game may be kept as, and its folder, found side by side in parts
    // of the scan; each part notes the folders it met first, with the game that met each.
    const qsizetype count = scanned.size();
    std::vector<qsizetype> candidates(std::size_t(count), -1);
    std::vector<QStringView> folders(static_cast<std::size_t>(count));
    using FirstGames = std::unordered_map<QStringView, qsizetype, ViewHash>;
    std::vector<FirstGames> firstOfPart(std::size_t(ParallelBlocks::blockCount(count)));
    ParallelBlocks::run(count, [&](qsizetype from, qsizetype to) {
        FirstGames& first = firstOfPart[std::size_t(from / ParallelBlocks::kBlockSize)];
        for (qsizetype i = from; i < to; ++i) {
            const Game& game = scanned[i];
            const auto found = byRom.constFind(game.rom);
            if (found == byRom.constEnd() || *found < 0)
                continue;
            const Game& record = library[*found];
            if (record.id != game.id || !isSettled(record) || !recordEnriched(record))
                continue;
            candidates[std::size_t(i)] = *found;
            folders[std::size_t(i)] = folderOf(record.rom);
            first.try_emplace(folders[std::size_t(i)], i);
        }
    });
    // Each folder is asked about once, with its first game in scan order.
    FirstGames firstGames;
    for (const FirstGames& part : firstOfPart)
        for (const auto& [folder, at] : part)
            firstGames.try_emplace(folder, at); // parts come in scan order
    std::vector<qsizetype> asking;
    asking.reserve(firstGames.size());
    for (const auto& [folder, at] : firstGames)
        asking.push_back(at);
    std::sort(asking.begin(), asking.end());
    std::unordered_map<QStringView, bool, ViewHash> verdicts;
    for (const qsizetype at : asking)
        verdicts.emplace(folders[std::size_t(at)], folderEnriched(library[candidates[std::size_t(at)]]));

    std::vector<char> kept(static_cast<std::size_t>(count), 0);
    ParallelBlocks::run(count, [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            kept[std::size_t(i)] = candidates[std::size_t(i)] >= 0 && verdicts.at(folders[std::size_t(i)]);
    });
    for (qsizetype i = 0; i < count; ++i) {
        if (!kept[std::size_t(i)])
            continue;
        result.placeOfLibrary[candidates[std::size_t(i)]] = i;
        result.keptScanned[i] = true;
        ++result.keptCount;
    }
    return result;
}

namespace {

// (title, place) of a kept or a merged game in `by`; places are unique.
bool placedBefore(const LibraryNormalizer::TitleOrder& by, const Game& a, qsizetype placeA, const Game& b,
                  qsizetype placeB)
{
    const int byTitle = by.compare(a.titolo, b.titolo);
    return byTitle != 0 ? byTitle < 0 : placeA < placeB;
}

// The kept games of the library, in library order, parted into those that stay as they are and
// those that join a touched game (in order of place): kept games that share a canonical key with
// a touched game join it. Only the kept games of a touched game's system are folded.
struct KeptParts {
    std::vector<qsizetype> kept;  // library indices
    std::vector<qsizetype> joins; // library indices
};

KeptParts partKept(const QList<Game>& library, const Split& split, const QList<Game>& touched)
{
    KeptParts parts;
    if (split.keptCount == 0)
        return parts;
    QHash<QString, QString> systemKeys;
    QSet<QString> touchedKeys;
    QSet<QString> touchedSystems;
    for (const Game& game : touched) {
        touchedKeys.insert(LibraryNormalizer::canonicalKey(game, systemKeys));
        touchedSystems.insert(LibraryNormalizer::systemKeyOf(game.system, systemKeys));
    }
    parts.kept.reserve(library.size());
    for (qsizetype i = 0; i < library.size(); ++i) {
        if (split.placeOfLibrary[i] < 0)
            continue;
        const Game& game = library[i];
        const bool joinsTouched =
            !touchedKeys.isEmpty() &&
            touchedSystems.contains(LibraryNormalizer::systemKeyOf(game.system, systemKeys)) &&
            touchedKeys.contains(LibraryNormalizer::canonicalKey(game, systemKeys));
        (joinsTouched ? parts.joins : parts.kept).push_back(i);
    }
    std::sort(parts.joins.begin(), parts.joins.end(),
              [&](qsizetype a, qsizetype b) { return split.placeOfLibrary[a] < split.placeOfLibrary[b]; });
    return parts;
}

// The touched games and those joining them, in order of place.
struct Combined {
    QList<Game> games;
    QList<qsizetype> places;
};

// `touched` is moved from when only this call holds it.
Combined combine(const QList<Game>& library, const Split& split, QList<Game> touched,
                 const QList<qsizetype>& places, const std::vector<qsizetype>& joins)
{
    const bool owned = touched.isDetached();
    if (joins.empty() && owned)
        return Combined{std::move(touched), places};
    const auto take = [&](qsizetype t) -> Game {
        if (owned)
            return std::move(touched[t]);
        return std::as_const(touched)[t];
    };
    Combined combined;
    combined.games.reserve(touched.size() + qsizetype(joins.size()));
    combined.places.reserve(combined.games.capacity());
    qsizetype t = 0;
    for (const qsizetype j : joins) {
        const qsizetype place = split.placeOfLibrary[j];
        for (; t < touched.size() && places[t] < place; ++t) {
            combined.games.append(take(t));
            combined.places.append(places[t]);
        }
        combined.games.append(library[j]);
        combined.places.append(place);
    }
    for (; t < touched.size(); ++t) {
        combined.games.append(take(t));
        combined.places.append(places[t]);
    }
    return combined;
}

// Puts the kept games in (title, place) order; whether they were in it already, as they
// normally are. Checking costs one comparison a game, made in parts side by side, each with a
// collator of its own.
bool orderKept(std::vector<qsizetype>& kept, const QList<Game>& library, const Split& split,
               const LibraryNormalizer::TitleOrder& order)
{
    std::atomic<bool> ordered = true;
    ParallelBlocks::run(qsizetype(kept.size()), [&](qsizetype from, qsizetype to) {
        const LibraryNormalizer::TitleOrder partOrder;
        for (qsizetype i = std::max<qsizetype>(from, 1); i < to && ordered.load(std::memory_order_relaxed);
             ++i) {
            const qsizetype a = kept[size_t(i)];
            const qsizetype b = kept[size_t(i - 1)];
            if (placedBefore(partOrder, library[a], split.placeOfLibrary[a], library[b],
                             split.placeOfLibrary[b]))
                ordered = false;
        }
    });
    if (!ordered)
        std::stable_sort(kept.begin(), kept.end(), [&](qsizetype a, qsizetype b) {
            return placedBefore(order, library[a], split.placeOfLibrary[a], library[b],
                                split.placeOfLibrary[b]);
        });
    return ordered;
}

// The library's positions that `kept` (ascending) leaves out.
QList<qsizetype> leftOut(const std::vector<qsizetype>& kept, qsizetype size)
{
    QList<qsizetype> out;
    out.reserve(size - qsizetype(kept.size()));
    qsizetype next = 0;
    for (const qsizetype k : kept) {
        for (; next < k; ++next)
            out.append(next);
        next = k + 1;
    }
    for (; next < size; ++next)
        out.append(next);
    return out;
}

} // namespace

Assembled assemble(const QList<Game>& library, const Split& split, QList<Game> touched,
                   const QList<qsizetype>& places)
{
    KeptParts parts = partKept(library, split, touched);
    std::vector<qsizetype>& kept = parts.kept;
    // Each step frees the list it was made from: the large lists are not held side by side.
    Combined combined = combine(library, split, std::move(touched), places, parts.joins);

    const LibraryNormalizer::TitleOrder order;
    const auto before = [&](const Game& a, qsizetype placeA, const Game& b, qsizetype placeB) {
        return placedBefore(order, a, placeA, b, placeB);
    };
    // The merged games in order, made in the room of the list they come from; each thread that
    // sorts them compares with a collator of its own.
    QList<qsizetype> firstMembers;
    QList<Game> merged = LibraryNormalizer::mergeDuplicatesInOrder(
        std::move(combined.games), &firstMembers, [&places = combined.places] {
            return [&places, by = std::make_shared<const LibraryNormalizer::TitleOrder>()](
                       const Game& a, qsizetype firstA, const Game& b, qsizetype firstB) {
                return placedBefore(*by, a, places[firstA], b, places[firstB]);
            };
        });
    const bool keptInLibraryOrder = orderKept(kept, library, split, order);

    Assembled result;
    if (kept.empty()) {
        // Nothing kept: the merged games are the whole list, in their own room.
        result.rebuilt.resize(merged.size());
        std::iota(result.rebuilt.begin(), result.rebuilt.end(), qsizetype{0});
        result.games = LibraryNormalizer::ensureUniqueIDs(std::move(merged));
        return result;
    }
    // The place of each merged game among the kept ones.
    QList<qsizetype> at;
    at.reserve(merged.size());
    size_t k = 0;
    for (qsizetype m = 0; m < merged.size(); ++m) {
        const Game& game = std::as_const(merged)[m];
        const qsizetype place = combined.places[firstMembers[m]];
        // Kept games up to the first one that comes after this game.
        k = size_t(std::partition_point(kept.begin() + qsizetype(k), kept.end(),
                                        [&](qsizetype i) {
                                            return before(library[i], split.placeOfLibrary[i], game, place);
                                        }) -
                   kept.begin());
        at.append(qsizetype(k) + m);
    }
    if (keptInLibraryOrder) {
        // The kept games stand as in the library: the list is the library edited.
        LibrarySplice splice{leftOut(kept, library.size()), std::move(merged), std::move(at)};
        if (std::optional<GameListChange> change = splice.changeOf(library)) {
            result.change = std::move(*change);
            result.splice = std::move(splice);
            return result;
        }
        merged = std::move(splice.inserted);
        at = std::move(splice.at);
    }
    std::vector<Source> sequence;
    sequence.reserve(kept.size() + std::size_t(merged.size()));
    k = 0;
    for (qsizetype m = 0; m < merged.size(); ++m) {
        for (; qsizetype(sequence.size()) < at[m]; ++k)
            sequence.push_back(kept[k]);
        sequence.push_back(-1 - m);
    }
    for (; k < kept.size(); ++k)
        sequence.push_back(kept[k]);
    result.games = gathered(sequence, library, merged);
    merged = {};
    result.rebuilt = std::move(at);
    // Fresh ids only where an id repeats; the rebuilt games stay where they are.
    result.games = LibraryNormalizer::ensureUniqueIDs(std::move(result.games));
    return result;
}

} // namespace IncrementalRescan
