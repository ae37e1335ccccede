/*
 * Checks how a change in the library or in the browser's state reaches the rows on screen. The
 * library passes its list to the indexer, which builds its index in the background; the browser
 * model filters and sorts the result and keeps the selection, and the list model turns each new
 * list into row signals. The fixture builds these parts in that order and waits for the index
 * before it creates the browser model. Tests that replace the library's list have to wait for the
 * index again before they read anything.
 */
#include "ui/browser/BrowserModel.h"

#include "support/GameBuilder.h"
#include "support/QStringPrinter.h"
#include "support/ShellFixture.h"
#include "ui/Preferences.h"
#include "ui/ShownText.h"
#include "ui/browser/BrowserContext.h"
#include "ui/browser/GameListModel.h"
#include "ui/browser/LibraryIndexer.h"

#include <QSignalSpy>
#include <QTextDocument>

namespace {

// Holds two games in the NES folder and one in the SNES folder, with the browser opened on NES.
class BrowserModelTest : public ShellFixture {
  protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        library = std::make_unique<GameLibraryManager>(libraryEnvironment());
        indexer = std::make_unique<LibraryIndexer>(*library, LocalizationManager::shared());
        alpha = make(QStringLiteral("Alpha"), QStringLiteral("NES/alpha.nes"), QStringLiteral("Shooter"));
        bravo = make(QStringLiteral("Bravo"), QStringLiteral("NES/bravo.nes"), QStringLiteral("Puzzle"));
        charlie =
            make(QStringLiteral("Charlie"), QStringLiteral("SNES/charlie.sfc"), QStringLiteral("Puzzle"));
        // Bravo is put before Alpha on purpose of the checks: a list that reads Alpha, Bravo must
        // have been sorted and not just copied.
        setGames({bravo, alpha, charlie});
        model = std::make_unique<BrowserModel>(ConsoleType::nes, *indexer, context, preferences,
                                               [] { return true; });
        model->appear();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of creation, as the model was built on the indexer and
        // the indexer on the library. The base class comes last because the library uses its
        // environment.
        model.reset();
        indexer.reset();
        library.reset();
        ShellFixture::TearDown();
    }
    // NES and nestopia are passed for Charlie too, yet the tests expect that game under SNES: the
    // ROM's folder is what sets it apart.
    Game make(const QString& title, const QString& rom, const QString& genre) const
    {
        return GameBuilder(game(title, roms() + QLatin1Char('/') + rom, QStringLiteral("NES"),
                                QStringLiteral("nestopia")))
            .genere(genre);
    }
    void setGames(const QList<Game>& games)
    {
        library->replaceAll(games, false);
        // The index is built after replaceAll() has returned, so reading at once could show the
        // old list. A failed ASSERT here leaves this helper but not the test that called it.
        ASSERT_TRUE(processEventsUntil([this] { return indexer->isCurrent(); }));
    }
    QStringList shown() const
    {
        QStringList titles;
        for (qsizetype i = 0; i < model->displayedCount(); ++i)
            titles << model->displayedGame(i).titolo;
        return titles;
    }
    // Reads the model's selection and not the visible rows, so it can name a game that a filter
    // has hidden.
    QString selected() const
    {
        const std::optional<Game> game = model->selectedGame();
        return game ? game->titolo : QStringLiteral("none");
    }

    Preferences preferences;
    BrowserContext context;
    std::unique_ptr<GameLibraryManager> library;
    std::unique_ptr<LibraryIndexer> indexer;
    std::unique_ptr<BrowserModel> model;
    Game alpha, bravo, charlie;
};

} // namespace

TEST_F(BrowserModelTest, SortAndFilterChangesReListButKeepTheSelectionOtherChangesReSelect)
{
    EXPECT_EQ(shown(), (QStringList{"Alpha", "Bravo"}));
    model->selectGame(bravo.id);

    // Each step: what changes, then the list and the selection.
    const struct {
        // The steps build on each other: the filter, the sort order and the selection stay in
        // force until a later step changes them, so the order of the rows matters.
        const char* name;
        std::function<void()> change;
        QStringList list;
        QString selection;
    } steps[] = {
        {"a filter hides the selection, which stays",
         [this] {
             // Alpha is the one shooter, so Bravo leaves the list while it stays selected.
             model->setFilters(BrowserFilters{QStringLiteral("Shooter"), {}, 0, false});
         },
         {"Alpha"},
         "Bravo"},
        {"a sort keeps it too",
         [this] { model->chooseSortOption(LibrarySortOption::titleZA); },
         {"Alpha"},
         "Bravo"},
        {"a search re-selects",
         [this] { context.setGlobalSearchQuery(QStringLiteral("a")); },
         {"Alpha"},
         "Alpha"},
        {"clearing the search lists the system again",
         [this] {
             // Removes the Shooter filter that has been on since the first step; the search alone
             // would leave Bravo hidden. The order from Z to A remains, hence Bravo before Alpha.
             // Alpha is still listed and so keeps the selection, although it is no longer the
             // first row.
             model->resetFilters();
             context.setGlobalSearchQuery(QString());
         },
         {"Bravo", "Alpha"},
         "Alpha"},
        {"an AI list re-selects",
         [this] { context.setAISearchGameIDs(QList<QUuid>{charlie.id}); },
         {"Charlie"},
         "Charlie"},
        {"clearing it re-selects",
         [this] { context.setAISearchGameIDs(std::nullopt); },
         {"Bravo", "Alpha"},
         "Bravo"},
        {"another system re-selects",
         [this] { model->setCurrentConsole(ConsoleType::snes); },
         {"Charlie"},
         "Charlie"},
        {"a library change that removes the selection re-selects",
         [this] {
             // Charlie was the only SNES game and SNES is the current system, so the list becomes
             // empty and no game is left to select.
             setGames({alpha, bravo});
         },
         {},
         "none"},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(shown(), step.list) << step.name;
        EXPECT_EQ(selected(), step.selection) << step.name;
    }
}

TEST_F(BrowserModelTest, ChoosingTheCurrentSortStoresItAgainAndChangesNothingOnScreen)
{
    // The stored text is not accepted blindly: this spelling makes the model report the default
    // order.
    preferences.setValue(LibrarySortOption::preferenceKey, QStringLiteral("TitleAZ"));
    EXPECT_EQ(model->sortOption(), LibrarySortOption::defaultOrder);
    model->chooseSortOption(LibrarySortOption::titleZA);
    // Read from the settings directly and not through the model, which shows that the choice was
    // written.
    EXPECT_EQ(AppPrefs::string(LibrarySortOption::preferenceKey).value_or(QString()), "titleZA");
    EXPECT_EQ(shown(), (QStringList{"Bravo", "Alpha"}));

    // Attached after the first choice, so it counts only what the repeated choice causes.
    QSignalSpy relisted(model.get(), &BrowserModel::displayedGamesChanged);
    model->chooseSortOption(LibrarySortOption::titleZA);
    EXPECT_EQ(AppPrefs::string(LibrarySortOption::preferenceKey).value_or(QString()), "titleZA");
    EXPECT_EQ(relisted.count(), 0);
}

TEST_F(BrowserModelTest, OneEditedGameRefreshesItsRowAlone)
{
    GameListModel rows(*model);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    Game edited = alpha;
    edited.descrizione = QStringLiteral("new");
    // No wait follows, so the row signal must have been sent by the time update() returns.
    library->update(edited);
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    // Alpha is row 0 in the order from A to Z. The description is not part of the sort, so the row
    // stays where it is and one dataChanged is enough.
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 0);

    edited.titolo = QStringLiteral("Zulu"); // moves it to the end: the rows are rebuilt
    library->update(edited);
    EXPECT_EQ(reset.count(), 1);
    // Zulu now sorts behind Bravo and becomes the second of the two rows.
    EXPECT_EQ(rows.index(1).data().toString(), "Zulu");
}

// A title from outside is never taken for markup, and a huge one shows only its start.
TEST_F(BrowserModelTest, TheTooltipShowsTheTitleAsTextAndOnlyItsStart)
{
    GameListModel rows(*model);
    Game edited = alpha;
    edited.titolo = QStringLiteral("A <b>bold</b> & <img src=x> title ") + QString(10000, u'x');
    library->update(edited);
    // The display text keeps the whole title; the shortening applies to the tooltip alone.
    ASSERT_EQ(rows.index(0).data().toString(), edited.titolo);
    QTextDocument tip;
    // Reads the tooltip as rich text, the way Qt would show it. Unescaped tags would vanish from
    // the plain text and the comparison would fail.
    tip.setHtml(rows.index(0).data(Qt::ToolTipRole).toString());
    EXPECT_EQ(tip.toPlainText(), ShownText::of(edited.titolo));
}

TEST_F(BrowserModelTest, ListChangesInQuickSuccessionArriveAsOneChangeAgainstTheListShownBefore)
{
    QSignalSpy changes(indexer.get(), &LibraryIndexer::changed);
    Game renamed = alpha;
    renamed.titolo = QStringLiteral("Alpha II");
    const Game delta =
        make(QStringLiteral("Delta"), QStringLiteral("NES/delta.nes"), QStringLiteral("Puzzle"));
    // Each list replaces the one before while the index of that one may still be building.
    library->replaceAll({bravo, alpha, charlie, delta}, false);
    // Sent without waiting, so the first list may or may not get an index of its own. The checks
    // below must hold in both cases.
    library->replaceAll({bravo, renamed, delta}, false);
    ASSERT_TRUE(processEventsUntil([this] { return indexer->isCurrent(); }));
    drainEvents();

    // One signal if the first build was overtaken, more if it finished.
    ASSERT_GE(changes.count(), 1);
    GameListChange total;
    for (const QList<QVariant>& change : changes) {
        const GameListChange c = change.at(0).value<GameListChange>();
        // With one build a single change names all three games. With two, the first adds Delta and
        // the second removes Charlie and changes Alpha. The sums contain the same ids either way.
        total.added += c.added;
        total.removed += c.removed;
        total.changed += c.changed;
    }
    // Whichever builds were superseded, the changes add up to the step from the old list to
    // the newest, and the snapshot is the newest list.
    EXPECT_TRUE(total.added.contains(delta.id));
    EXPECT_TRUE(total.removed.contains(charlie.id));
    EXPECT_TRUE(total.changed.contains(alpha.id));
    EXPECT_EQ(indexer->games().size(), 3);
    EXPECT_EQ(indexer->index().size(), 3);
    // The position in the index is that of the library's list, bravo, alpha, delta, and not the
    // sorted one.
    EXPECT_EQ(indexer->index().indexOf(delta.id), 2);
    EXPECT_EQ(shown(), (QStringList{"Alpha II", "Bravo", "Delta"}));
}

TEST(GameListRowsTest, TheChangedBlockLiesBetweenTheCommonStartAndEnd)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid(),
                d = QUuid::createUuid();
    const struct {
        const char* name;
        QList<QUuid> before, after;
        // The first changed row, the number of rows removed there and the number added. {1, 0, 1}
        // inserts one row at position 1; a moved row leaves no common start or end, so {0, 3, 3}
        // replaces the whole list. For {a, a} grown to {a, a, a} the common start uses up both old
        // rows, which puts the new one at 2.
        GameListModel::RowBlock block;
    } cases[] = {
        {"added in the middle", {a, b, c}, {a, d, b, c}, {1, 0, 1}},
        {"added at the start", {a, b}, {d, a, b}, {0, 0, 1}},
        {"added at the end", {a, b}, {a, b, d}, {2, 0, 1}},
        {"first rows", {}, {a, b}, {0, 0, 2}},
        {"removed in the middle", {a, b, c}, {a, c}, {1, 1, 0}},
        {"all removed", {a, b}, {}, {0, 2, 0}},
        {"replaced", {a, b, c}, {a, d, c}, {1, 1, 1}},
        {"moved", {a, b, c}, {b, c, a}, {0, 3, 3}},
        // A repeated neighbour: the common start is taken first.
        {"same id beside the added one", {a, a}, {a, a, a}, {2, 0, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GameListModel::changedBlock(c.before, c.after), c.block) << c.name;
}

TEST_F(BrowserModelTest, AGameAddedOrRemovedMovesOnlyItsRow)
{
    GameListModel rows(*model);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    // Abba sorts before Alpha, so the new row must appear at 0 although the game is last in the
    // library's list.
    const Game delta = make(QStringLiteral("Abba"), QStringLiteral("NES/abba.nes"), QStringLiteral("Puzzle"));
    setGames({bravo, alpha, charlie, delta});
    drainEvents();
    ASSERT_EQ(inserted.count(), 1);
    // The arguments of rowsInserted and rowsRemoved are the parent, the first row and the last
    // row; equal numbers mean a single row.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 0);
    EXPECT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.index(0).data().toString(), "Abba");
    EXPECT_EQ(rows.index(2).data().toString(), "Bravo");

    // Leaves out Alpha, which stands at row 1 between Abba and Bravo.
    setGames({bravo, charlie, delta});
    drainEvents();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1);
    EXPECT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.index(1).data().toString(), "Bravo");
    // Counted over both changes: a reset would make a view lose its scroll position and its
    // current row.
    EXPECT_EQ(reset.count(), 0);
}
