/*
 * Checks a splice, which drops some games of a list and inserts others, against the work done on
 * whole lists. Each case is applied once to a copy and then four times in place, with and without
 * room prepared and with inserted games owned or shared. The change the splice tells by itself
 * must equal the one found by comparing the old and new lists, and must be absent where an id
 * repeats.
 */
#include "library/LibrarySplice.h"
#include "RuleTestGames.h"
#include "support/GameBuilder.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

Game titled(const char* title)
{
    return GameBuilder().titolo(QString::fromUtf8(title)).rom(QStringLiteral("/roms/%1.sfc").arg(title));
}

} // namespace

TEST(LibrarySplice, MakesTheListAndTellsTheChangeAsTheWholeListsWould)
{
    const QList<Game> from{titled("a"), titled("b"), titled("c"), titled("d"), titled("e"), titled("f")};
    const Game x = titled("x");
    const Game y = titled("y");
    Game noted = from[2];
    noted.note = QStringLiteral("new note");
    Game sharedId = titled("z");
    sharedId.id = from[4].id;
    Game twoVariants = titled("v");
    const GameVariant variant{QUuid::createUuid(), QStringLiteral("AES"), twoVariants.rom, {}, {}};
    twoVariants.variants = QList<GameVariant>{variant, variant};
    // The last game takes the id of the first, so the list is ambiguous before any splice touches
    // it.
    QList<Game> repeating = from;
    repeating[5].id = repeating[0].id;

    struct Case {
        const char* name;
        QList<Game> from;
        LibrarySplice splice;
        QStringList made;
        bool judged = true; // false: an id repeats, the change is not told
    };
    // The first numbers of a splice are places in the old list, the last ones places in the
    // finished list. Moving "a" drops place 0, which leaves b c d e f, and inserts it at place 3,
    // which gives b c d a e f.
    const Case cases[] = {
        {"a game added among others", from, {{}, {x}, {2}}, {"a", "b", "x", "c", "d", "e", "f"}},
        {"a game changed where it stands", from, {{2}, {noted}, {2}}, {"a", "b", "c", "d", "e", "f"}},
        {"a game moved", from, {{0}, {from[0]}, {3}}, {"b", "c", "d", "a", "e", "f"}},
        {"both ends replaced", from, {{0, 5}, {x, y}, {0, 5}}, {"x", "b", "c", "d", "e", "y"}},
        {"games dropped side by side", from, {{1, 2, 3}, {}, {}}, {"a", "e", "f"}},
        {"a game put back as it was", from, {{1}, {from[1]}, {1}}, {"a", "b", "c", "d", "e", "f"}},
        {"everything replaced", from, {{0, 1, 2, 3, 4, 5}, {x}, {0}}, {"x"}},
        {"nothing", from, {}, {"a", "b", "c", "d", "e", "f"}},
        {"an empty list", {}, {{}, {x, y}, {0, 1}}, {"x", "y"}},
        {"the id of a game that stays",
         from,
         {{}, {sharedId}, {0}},
         {"z", "a", "b", "c", "d", "e", "f"},
         false},
        {"one id inserted twice",
         from,
         {{}, {x, x}, {0, 1}},
         {"x", "x", "a", "b", "c", "d", "e", "f"},
         false},
        {"a repeated id in the list edited",
         repeating,
         {{}, {y}, {6}},
         {"a", "b", "c", "d", "e", "f", "y"},
         false},
        {"two variants with one id",
         from,
         {{}, {twoVariants}, {6}},
         {"a", "b", "c", "d", "e", "f", "v"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Game> made = c.splice.appliedTo(c.from);
        EXPECT_EQ(titles(made), c.made);
        EXPECT_EQ(made.size(), c.from.size() - c.splice.dropped.size() + c.splice.inserted.size());

        const std::optional<GameListChange> change = c.splice.changeOf(c.from);
        ASSERT_EQ(change.has_value(), c.judged);
        if (change) {
            const GameListChange whole = GameListChange::between(c.from, made);
            EXPECT_EQ(change->added, whole.added);
            EXPECT_EQ(change->removed, whole.removed);
            EXPECT_EQ(change->changed, whole.changed);
            EXPECT_EQ(change->reordered, whole.reordered);
        }

        // In place or into room made ready, with inserted games the splice holds alone (moved in)
        // or shares (copied in).
        for (const bool shared : {false, true})
            for (const bool room : {false, true}) {
                SCOPED_TRACE(shared ? "shared" : "own");
                SCOPED_TRACE(room ? "into room made ready" : "where it stands");
                LibrarySplice splice = c.splice;
                // Without this the inserted games would be shared with the table's own splice, and
                // the "own" rounds would not test games held alone.
                splice.inserted.detach();
                if (room)
                    splice.prepareRoom(c.from.size());
                // A second holder of the inserted games. Were they moved out instead of copied,
                // the titles checked at the end would be missing here.
                const QList<Game> sharing = shared ? splice.inserted : QList<Game>{};
                QList<Game> games = c.from;
                // Gives the list storage of its own, apart from the case's list, before it is
                // edited in place.
                games.detach();
                const QList<Game> gone = splice.applyInPlace(games).dropped;
                EXPECT_EQ(titles(games), c.made);
                for (qsizetype i = 0; i < games.size(); ++i)
                    EXPECT_EQ(games[i].id, made[i].id) << i;
                // The games handed back must be those dropped, in the order of their old places.
                QStringList dropped;
                for (const qsizetype d : c.splice.dropped)
                    dropped.append(c.from[d].titolo);
                EXPECT_EQ(titles(gone), dropped);
                EXPECT_EQ(titles(sharing), shared ? titles(c.splice.inserted) : QStringList{});
            }
    }
}
