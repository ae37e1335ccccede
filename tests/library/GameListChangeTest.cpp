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
    QString describe(const GameListChange& change) const { return describeChange(change, titleOf); }

    static Game edited(Game g, const std::function<void(Game&)>& edit)
    {
        edit(g);
        return g;
    }

    Game a = testGame(QStringLiteral("Alpha"), QStringLiteral("/r/SNES/a.sfc"));
    Game b = testGame(QStringLiteral("Beta"), QStringLiteral("/r/SNES/b.sfc"));
    Game c = testGame(QStringLiteral("Gamma"), QStringLiteral("/r/SNES/c.sfc"));
    QHash<QUuid, QString> titleOf{{a.id, a.titolo}, {b.id, b.titolo}, {c.id, c.titolo}};
};

} // namespace

TEST_F(GameListChangeTest, NamesTheGamesAddedRemovedAndChangedById)
{
    Game withVariant = c;
    withVariant.variants = QList<GameVariant>{
        testVariant(QStringLiteral("CD"), QStringLiteral("/r/NeoGeoCD/c.chd"), QStringLiteral("NeoGeoCD"))};
    const Game newVariantId = edited(withVariant, [](Game& g) { (*g.variants)[0].id = QUuid::createUuid(); });
    struct Case {
        const char* name;
        QList<Game> before;
        QList<Game> after;
        const char* expected;
    };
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
        EXPECT_EQ(change.isEmpty(), QString::fromUtf8(t.expected) == "added - | removed - | changed -");
    }
}

TEST_F(GameListChangeTest, OfOneGameNamesItOnlyWhenTheRecordDiffers)
{
    EXPECT_TRUE(GameListChange::ofGame(a, a).isEmpty());
    const Game noted = edited(a, [](Game& g) { g.note = QStringLiteral("boss at level 3"); });
    EXPECT_EQ(describe(GameListChange::ofGame(a, noted)),
              QStringLiteral("added - | removed - | changed Alpha"));
}
