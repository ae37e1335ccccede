/*
 * Runs pairs of game lists through GameListChange and compares the result, written out as one line
 * of text, with a line worked out by hand. The fixture holds three games and a map from id to
 * title, through which the ids in a change become readable names. The first test covers the full
 * compare, the second a single record, and the third the compare that is told which positions were
 * rebuilt. That last one has to give the same text as the full compare, even when the positions it
 * is told are misleading.
 */
#include "library/GameListChange.h"
#include "ChangeDescription.h"
#include "RuleTestGames.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QHash>

#include <functional>

namespace {

class GameListChangeTest : public ::testing::Test {
  protected:
    // The text lists titles under "added", "removed" and "changed", with "-" for an empty part,
    // and ends in "| reordered" when the order differs. Titles are looked up by id, so a test that
    // brings in another game has to put its id into titleOf first.
    QString describe(const GameListChange& change) const { return describeChange(change, titleOf); }

    // Takes the game by value, so the caller's game stays as it was. The copy keeps the id unless
    // the edit replaces it, which is what makes the two count as one game before and after.
    static Game edited(Game g, const std::function<void(Game&)>& edit)
    {
        edit(g);
        return g;
    }

    Game a = testGame(QStringLiteral("Alpha"), QStringLiteral("/r/SNES/a.sfc"));
    Game b = testGame(QStringLiteral("Beta"), QStringLiteral("/r/SNES/b.sfc"));
    Game c = testGame(QStringLiteral("Gamma"), QStringLiteral("/r/SNES/c.sfc"));
    // Has to stay below a, b and c: members are initialised in the order of their declaration, and
    // this one reads their ids and titles.
    QHash<QUuid, QString> titleOf{{a.id, a.titolo}, {b.id, b.titolo}, {c.id, c.titolo}};
};

} // namespace

TEST_F(GameListChangeTest, NamesTheGamesAddedRemovedAndChangedById)
{
    // Keeps c's id, so a difference in this record is reported under the title Gamma.
    Game withVariant = c;
    withVariant.variants = QList<GameVariant>{
        testVariant(QStringLiteral("CD"), QStringLiteral("/r/NeoGeoCD/c.chd"), QStringLiteral("NeoGeoCD"))};
    // The game's own id and the variant's other fields stay equal, so this pair differs in nothing
    // but the variant's id.
    const Game newVariantId = edited(withVariant, [](Game& g) { (*g.variants)[0].id = QUuid::createUuid(); });
    struct Case {
        const char* name;
        QList<Game> before;
        QList<Game> after;
        const char* expected;
    };
    // Games are matched by id, and order is judged on the games that both lists hold. From {a, b}
    // to {c, a, b}, a still stands before b once c is set aside, so nothing is reordered; from {a,
    // b, c} to {c, a, b}, c has passed the other two. When an id occurs more than once, its
    // records are compared as a group: {a, b} to {a, b, b} adds no new id, but the group of b
    // grows from one record to two, which counts as a change of Beta.
    const QList<Case> cases{
        {"same list", {a, b}, {a, b}, "added - | removed - | changed -"},
        {"both empty", {}, {}, "added - | removed - | changed -"},
        {"first load, in the new order", {}, {b, a}, "added Beta Alpha | removed - | changed -"},
        {"all gone, in the old order", {a, b}, {}, "added - | removed Alpha Beta | changed -"},
        {"one added in the middle", {a, c}, {a, b, c}, "added Beta | removed - | changed -"},
        {"one removed", {a, b, c}, {a, c}, "added - | removed Beta | changed -"},
        {"one field of one game",
         {a, b},
         {a, edited(b, [](Game& g) { g.openCount = 1; })},
         "added - | removed - | changed Beta"},
        {"an absent field set to its default value",
         {a},
         {edited(a, [](Game& g) { g.favorite = false; })},
         "added - | removed - | changed Alpha"},
        {"a variant's id alone", {withVariant}, {newVariantId}, "added - | removed - | changed Gamma"},
        {"order alone", {a, b, c}, {c, a, b}, "added - | removed - | changed - | reordered"},
        {"an addition in front is no reordering", {a, b}, {c, a, b}, "added Gamma | removed - | changed -"},
        {"a removal is no reordering", {a, b, c}, {b, c}, "added - | removed Alpha | changed -"},
        {"a repeated id gains a copy", {a, b}, {a, b, b}, "added - | removed - | changed Beta"},
        {"a repeated id as it was", {a, b, b}, {a, b, b}, "added - | removed - | changed -"},
        {"two games swap their records", {a, b}, {b, a}, "added - | removed - | changed - | reordered"},
        {"the second of a repeated id changes",
         {a, a},
         {a, edited(a, [](Game& g) { g.note = QStringLiteral("n"); })},
         "added - | removed - | changed Alpha"},
        {"added, removed and changed at once",
         {a, b},
         {edited(b, [](Game& g) { g.titolo = QStringLiteral("Beta II"); }), c},
         "added Gamma | removed Alpha | changed Beta"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const GameListChange change = GameListChange::between(t.before, t.after);
        EXPECT_EQ(describe(change), QString::fromUtf8(t.expected));
        // A change that is a mere reordering must not count as empty: its text has "| reordered"
        // at the end and so differs from this one.
        EXPECT_EQ(change.isEmpty(), QString::fromUtf8(t.expected) == "added - | removed - | changed -");
    }
}

TEST_F(GameListChangeTest, OfOneGameNamesItOnlyWhenTheRecordDiffers)
{
    // A record compared with itself gives an empty change, not one that names the game.
    EXPECT_TRUE(GameListChange::ofGame(a, a).isEmpty());
    const Game noted = edited(a, [](Game& g) { g.note = QStringLiteral("boss at level 3"); });
    EXPECT_EQ(describe(GameListChange::ofGame(a, noted)),
              QStringLiteral("added - | removed - | changed Alpha"));
}

// Judging only the rebuilt games gives the change the full compare gives, and where the lists do
// not keep the other games as they are, the full compare is what is given.
TEST_F(GameListChangeTest, JudgingOnlyTheRebuiltGamesGivesTheFullCompare)
{
    const Game d = testGame(QStringLiteral("Delta"), QStringLiteral("/r/SNES/d.sfc"));
    const Game n = testGame(QStringLiteral("Nu"), QStringLiteral("/r/SNES/n.sfc"));
    const Game editedB = edited(b, [](Game& g) { g.descrizione = QStringLiteral("from the catalogue"); });
    // Same title and path as b under a new id. The compare goes by id, so this reads as Beta
    // removed and another game added; the title "Beta*" given below tells the two apart in the
    // text.
    const Game renamedB = edited(b, [](Game& g) { g.id = QUuid::createUuid(); });
    // Shares b's id but not its note, so a list with both holds two different records under one
    // id.
    const Game secondB = edited(b, [](Game& g) { g.note = QStringLiteral("second copy"); });
    Game withVariant = c;
    withVariant.variants = QList<GameVariant>{
        testVariant(QStringLiteral("CD"), QStringLiteral("/r/NeoGeoCD/c.chd"), QStringLiteral("NeoGeoCD"))};
    const Game newVariantId = edited(withVariant, [](Game& g) { (*g.variants)[0].id = QUuid::createUuid(); });
    // The fixture's map knows a, b and c; the games made in this test have to be added before
    // describe meets their ids.
    titleOf.insert(d.id, d.titolo);
    titleOf.insert(n.id, n.titolo);
    titleOf.insert(renamedB.id, QStringLiteral("Beta*"));
    struct Case {
        const char* name;
        QList<Game> before;
        QList<Game> after;
        // Positions in `after` of the games that were made anew. Each position left out is a claim
        // that the game there was kept as it stood in `before`.
        QList<qsizetype> rebuilt;
        const char* expected;
    };
    // In "one gone, one new, one rebuilt", positions 1 and 2 are rebuilt, so a and d count as
    // kept. The game at 1 has b's id and another description: changed. The id of n is not in
    // `before`: added. No game in `after` has c's id: removed. Other rows give positions that do
    // not fit the lists, such as a new id at a position not named, {1, 0} out of order, or 1 for a
    // list of one game; the right change is still expected.
    const QList<Case> cases{
        {"nothing rebuilt, nothing changed", {a, b, c}, {a, b, c}, {}, "added - | removed - | changed -"},
        {"both empty", {}, {}, {}, "added - | removed - | changed -"},
        {"a new game among the kept ones", {a, c}, {a, n, c}, {1}, "added Nu | removed - | changed -"},
        {"a new game first and last", {b}, {a, b, n}, {0, 2}, "added Alpha Nu | removed - | changed -"},
        {"a rebuilt game that changed",
         {a, b, c},
         {a, editedB, c},
         {1},
         "added - | removed - | changed Beta"},
        {"a rebuilt game as it was", {a, b, c}, {a, b, c}, {1}, "added - | removed - | changed -"},
        {"games gone", {a, b, c, d}, {b, d}, {}, "added - | removed Alpha Gamma | changed -"},
        {"one gone, one new, one rebuilt",
         {a, b, c, d},
         {a, editedB, n, d},
         {1, 2},
         "added Nu | removed Gamma | changed Beta"},
        {"every game rebuilt", {a, b}, {b, c}, {0, 1}, "added Gamma | removed Alpha | changed -"},
        {"every game gone", {a, b}, {}, {}, "added - | removed Alpha Beta | changed -"},
        {"the first list empty", {}, {a, b}, {0, 1}, "added Alpha Beta | removed - | changed -"},
        {"a rebuilt game moved before a kept one",
         {a, b, c},
         {editedB, a, c},
         {0},
         "added - | removed - | changed Beta | reordered"},
        {"kept games in another order",
         {a, b, c},
         {c, a, b},
         {},
         "added - | removed - | changed - | reordered"},
        {"a kept game with a new id", {a, b}, {a, renamedB}, {}, "added Beta* | removed Beta | changed -"},
        {"a kept game with a new variant id",
         {a, withVariant},
         {a, newVariantId},
         {},
         "added - | removed - | changed Gamma"},
        {"a repeated id loses its second copy",
         {a, b, secondB},
         {a, b},
         {},
         "added - | removed - | changed Beta"},
        {"a rebuilt game repeats a kept id", {a, b}, {a, b, b}, {2}, "added - | removed - | changed Beta"},
        {"a repeated kept id with a rebuilt game between",
         {b, c, secondB},
         {b, secondB, c},
         {2},
         "added - | removed - | changed -"},
        {"a repeated id among the rebuilt games", {a}, {a, n, n}, {1, 2}, "added Nu | removed - | changed -"},
        {"rebuilt positions out of order", {a, b}, {n, a}, {1, 0}, "added Nu | removed Beta | changed -"},
        {"a rebuilt position past the end", {a}, {a}, {1}, "added - | removed - | changed -"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // The full compare is held to the same text, so a row fails if the hand-written
        // expectation is wrong, and the two compares cannot pass by agreeing on a wrong answer.
        EXPECT_EQ(describe(GameListChange::between(t.before, t.after)), QString::fromUtf8(t.expected));
        EXPECT_EQ(describe(GameListChange::betweenRebuilt(t.before, t.after, t.rebuilt)),
                  QString::fromUtf8(t.expected));
    }
}
