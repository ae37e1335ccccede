#include "library/LibrarySplice.h"

#include "core/ParallelBlocks.h"
#include "platform/MemoryTuning.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// Whether two variants of `game` carry the same id.
bool variantIdsRepeat(const Game& game)
{
    if (!game.variants)
        return false;
    const QList<GameVariant>& variants = *game.variants; // a handful at most
    for (qsizetype i = 0; i < variants.size(); ++i)
        for (qsizetype j = 0; j < i; ++j)
            if (variants[i].id == variants[j].id)
                return true;
    return false;
}

// Walks the list made from one of `size` games: `visit(place, source)` for each of its places,
// where `source` is the game's position in the list edited (>= 0) or an inserted one (-1 - index).
template <typename Visit> void forEachPlace(const LibrarySplice& splice, qsizetype size, Visit visit)
{
    const qsizetype total = size - splice.dropped.size() + splice.inserted.size();
    qsizetype from = 0;
    for (qsizetype place = 0, i = 0, d = 0; place < total; ++place) {
        if (i < splice.at.size() && splice.at[i] == place) {
            visit(place, -1 - i++);
            continue;
        }
        for (; d < splice.dropped.size() && splice.dropped[d] == from; ++d)
            ++from;
        visit(place, from++);
    }
}

} // namespace

QList<Game> LibrarySplice::appliedTo(const QList<Game>& from) const
{
    const qsizetype total = from.size() - dropped.size() + inserted.size();
    std::vector<qsizetype> sources(static_cast<size_t>(total));
    forEachPlace(*this, from.size(),
                 [&](qsizetype place, qsizetype source) { sources[size_t(place)] = source; });
    // Each game copied straight into its place: the new list's pages are first touched there.
    const QPair<QTypedArrayData<Game>*, Game*> allocated = QTypedArrayData<Game>::allocate(total);
    Game* room = allocated.second;
    ParallelBlocks::run(total, [&](qsizetype begin, qsizetype end) {
        for (qsizetype place = begin; place < end; ++place) {
            const qsizetype source = sources[size_t(place)];
            new (room + place) Game(source >= 0 ? from[source] : inserted[-1 - source]);
        }
    });
    return QList<Game>(QArrayDataPointer<Game>(allocated.first, room, total));
}

LibrarySplice::Room::~Room()
{
    if (header)
        QTypedArrayData<Game>::deallocate(header);
}

void LibrarySplice::prepareRoom(qsizetype size)
{
    room = std::make_shared<Room>();
    room->capacity = size - dropped.size() + inserted.size();
    const QPair<QTypedArrayData<Game>*, Game*> allocated = QTypedArrayData<Game>::allocate(room->capacity);
    room->header = allocated.first;
    room->games = allocated.second;
    volatile char* bytes = reinterpret_cast<char*>(room->games);
    constexpr qsizetype kPage = 4096;
    const qsizetype length = room->capacity * qsizetype(sizeof(Game));
    // In whole 2 MB pages where it can: a fault each, where 4 KB pages take one per 4 KB. A write
    // a page maps it; the room's bytes are all written as games are relocated there.
    MemoryTuning::preferHugePages(room->games, size_t(length));
    ParallelBlocks::run((length + kPage - 1) / kPage,
                        [&](qsizetype begin, qsizetype end) {
                            for (qsizetype page = begin; page < end; ++page)
                                bytes[page * kPage] = 0;
                        },
                        256);
}

LibrarySplice::LetGo LibrarySplice::applyInPlace(QList<Game>& games)
{
    const qsizetype total = games.size() - dropped.size() + inserted.size();
    if (room && room->capacity >= total)
        return relocatedInto(games, total);
    QList<Game> gone;
    gone.reserve(dropped.size());
    if (!dropped.isEmpty()) {
        // The gaps of the dropped games closed, from the first one on.
        Game* g = games.data();
        qsizetype to = dropped.first();
        for (qsizetype from = to, d = 0; from < games.size(); ++from) {
            if (d < dropped.size() && dropped[d] == from) {
                gone.append(std::move(g[from]));
                ++d;
            } else {
                g[to++] = std::move(g[from]);
            }
        }
        games.resize(to);
    }
    if (!inserted.isEmpty()) {
        // Room made for the inserted games from the back, up to the first of them.
        const bool owned = inserted.isDetached();
        qsizetype staying = games.size();
        games.resize(staying + inserted.size());
        Game* g = games.data();
        for (qsizetype i = inserted.size() - 1, to = games.size() - 1; i >= 0; --to) {
            if (at[i] == to) {
                g[to] = owned ? std::move(inserted[i]) : std::as_const(inserted)[i];
                --i;
            } else {
                g[to] = std::move(g[--staying]);
            }
        }
    }
    inserted = {};
    return LetGo{std::move(gone), {}};
}

LibrarySplice::LetGo LibrarySplice::relocatedInto(QList<Game>& games, qsizetype total)
{
    // Each game of `games` is relocated once, its bytes copied (its type allows it): into the
    // room, or into the list of dropped games. A default game is then made where it was, and
    // `games` frees those.
    QList<Game> gone;
    gone.reserve(dropped.size());
    Game* to = room->games;
    Game* base = games.data();
    const bool owned = inserted.isDetached();
    qsizetype from = 0;
    qsizetype d = 0;
    const auto drop = [&] {
        gone.append(std::move(base[from++]));
        ++d;
    };
    for (qsizetype place = 0, i = 0; place < total;) {
        if (i < at.size() && at[i] == place) {
            new (to + place++) Game(owned ? std::move(inserted[i]) : std::as_const(inserted)[i]);
            ++i;
            continue;
        }
        while (d < dropped.size() && dropped[d] == from)
            drop();
        // The games that stay, up to the next one inserted or dropped.
        qsizetype run = total - place;
        if (i < at.size())
            run = std::min(run, at[i] - place);
        if (d < dropped.size())
            run = std::min(run, dropped[d] - from);
        std::memcpy(static_cast<void*>(to + place), base + from, size_t(run) * sizeof(Game));
        for (qsizetype k = from; k < from + run; ++k)
            new (base + k) Game();
        place += run;
        from += run;
    }
    while (d < dropped.size()) {
        from = dropped[d];
        drop();
    }
    QList<Game> made(QArrayDataPointer<Game>(room->header, to, total));
    // The list owns the room now; a copy of this splice finds none.
    room->header = nullptr;
    room->games = nullptr;
    room->capacity = 0;
    room.reset();
    QList<Game> emptied = std::exchange(games, std::move(made));
    inserted = {};
    return LetGo{std::move(gone), std::move(emptied)};
}

std::optional<GameListChange> LibrarySplice::changeOf(const QList<Game>& from) const
{
    QHash<QUuid, qsizetype> positions;
    positions.reserve(from.size());
    for (qsizetype f = 0; f < from.size(); ++f) {
        positions.insert(from[f].id, f);
        if (positions.size() != f + 1)
            return std::nullopt;
    }
    // Per game of `from`: 0 stays, 1 dropped, 2 dropped and inserted again under its id.
    std::vector<char> fate(size_t(from.size()), 0);
    for (const qsizetype d : dropped)
        fate[size_t(d)] = 1;
    std::vector<qsizetype> sourceOf(size_t(inserted.size()), -1);
    QSet<QUuid> newIds;
    for (qsizetype i = 0; i < inserted.size(); ++i) {
        const Game& game = inserted[i];
        if (variantIdsRepeat(game))
            return std::nullopt;
        const auto found = positions.constFind(game.id);
        if (found == positions.constEnd()) {
            if (newIds.contains(game.id))
                return std::nullopt;
            newIds.insert(game.id);
            continue;
        }
        if (fate[size_t(*found)] != 1)
            return std::nullopt; // the id of a game that stays, or of one inserted already
        fate[size_t(*found)] = 2;
        sourceOf[size_t(i)] = *found;
    }

    // The games both lists hold, in the new order: reordered when their old positions descend.
    GameListChange change;
    qsizetype last = -1;
    forEachPlace(*this, from.size(), [&](qsizetype, qsizetype source) {
        if (source < 0) {
            const qsizetype i = -1 - source;
            const Game& game = inserted[i];
            source = sourceOf[size_t(i)];
            if (source < 0) {
                change.added.append(game.id);
                return;
            }
            if (!GameListChange::ofGame(from[source], game).isEmpty())
                change.changed.append(game.id);
        }
        change.reordered = change.reordered || source < last;
        last = source;
    });
    for (const qsizetype d : dropped) {
        if (fate[size_t(d)] == 1)
            change.removed.append(from[d].id);
    }
    return change;
}
