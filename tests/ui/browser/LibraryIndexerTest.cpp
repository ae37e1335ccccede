/*
 * Checks that a search index over a game library follows the library's changes, both single edits
 * and the replacement of the whole list. The fixture builds a library of 300 games and an indexer
 * that refers to it; the tests edit through the library and then read the indexer's list and
 * search results. Besides the contents, they compare the address of the list's storage, which
 * shows whether an edit was made in place and whether library and index share one list.
 */
#include "ui/browser/LibraryIndexer.h"

#include "library/GameFields.h"
#include "support/QStringPrinter.h"
#include "support/ShellFixture.h"

#include <functional>

namespace {

// Appending game by game gives the copy storage of its own. A plain QList copy would share the
// library's storage, and the next edit would then have to detach from it, which would upset the
// check that edits happen in place.
QList<Game> deepCopy(const QList<Game>& list)
{
    QList<Game> copy;
    for (const Game& g : list)
        copy.append(g);
    return copy;
}

class LibraryIndexerTest : public ShellFixture {
  protected:
    void TearDown() override
    {
        // The indexer was built on a reference to the library, so it goes first; makeLibrary keeps
        // the same order when it replaces both.
        indexer.reset();
        library.reset();
        ShellFixture::TearDown();
    }
    // A library of 300 games and the index over it.
    void makeLibrary()
    {
        indexer.reset();
        library = std::make_unique<GameLibraryManager>(libraryEnvironment());
        QList<Game> games;
        // The number is padded to three digits so that a query finds one row: "game 012" matches
        // only row 12, while an unpadded "game 12" would also match 120 to 129.
        for (int i = 0; i < 300; ++i)
            games.append(game(QStringLiteral("Game %1").arg(i, 3, 10, QLatin1Char('0')),
                              roms() + QStringLiteral("/SNES/%1.sfc").arg(i), QStringLiteral("SNES"),
                              QStringLiteral("snes9x")));
        library->setGames(games);
        indexer = std::make_unique<LibraryIndexer>(*library, LocalizationManager::shared());
    }
    // Gives the rows of the matching games, which are positions in the indexer's list.
    QList<qsizetype> found(const QString& query) const
    {
        return indexer->searchMatches(LibrarySearchIndex::needle(query));
    }

    std::unique_ptr<GameLibraryManager> library;
    std::unique_ptr<LibraryIndexer> indexer;
};

} // namespace

// An edit in place reaches the index for the one game it changed. While nothing else reads the
// list, the library edits it where it is and the index reads that same list after; a list a
// worker still holds is left as it was.
TEST_F(LibraryIndexerTest, AnEditInPlaceReachesTheIndexForTheEditedGameOnly)
{
    const qsizetype row = 123;
    const struct {
        const char* name;
        bool heldElsewhere;
        std::function<void(GameLibraryManager&, Game&)> edit;
        const char* query; // finds the edited game after the edit
    } cases[] = {
        {"a new title", false,
         [](GameLibraryManager& l, Game& g) {
             g.titolo = QStringLiteral("Renamed Quest");
             l.update(g);
         },
         "renamed quest"},
        {"a new title, the list held by a worker", true,
         [](GameLibraryManager& l, Game& g) {
             g.titolo = QStringLiteral("Renamed Quest");
             l.update(g);
         },
         "renamed quest"},
        {"a launch counted", false,
         [](GameLibraryManager& l, Game& g) {
             g.openCount = 3;
             l.update(g);
         },
         "game 123"},
        {"a favorite", false,
         [](GameLibraryManager& l, Game& g) {
             g.favorite = true;
             l.setFavorite(true, g.id);
         },
         "game 123"},
        {"a description", false,
         [](GameLibraryManager& l, Game& g) {
             g.descrizione = QStringLiteral("A long voyage");
             g.userEdited = true;
             l.updateDescription(g.id, *g.descrizione);
         },
         "long voyage"},
        {"a description, the list held by a worker", true,
         [](GameLibraryManager& l, Game& g) {
             g.descrizione = QStringLiteral("A long voyage");
             g.userEdited = true;
             l.updateDescription(g.id, *g.descrizione);
         },
         "long voyage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeLibrary();
        const QList<Game> before = deepCopy(library->games());
        std::optional<QList<Game>> held;
        // This copy shares the library's storage, as a worker's would, so the edit has to detach
        // and leave it untouched.
        if (c.heldElsewhere)
            held = library->games();
        const Game* storage = library->games().constData();
        QList<bool> wholeWhileAnnounced;
        // Runs while the edit is being announced and notes whether the indexer's list is complete
        // at that moment. The indexer is the context object, so the connection ends when the next
        // makeLibrary destroys it.
        QObject::connect(library.get(), &GameLibraryManager::gamesChanged, indexer.get(), [&] {
            wholeWhileAnnounced << (indexer->games().size() == before.size() &&
                                    indexer->games().at(row).id == before.at(row).id);
        });
        QList<Game> expected = deepCopy(before);
        // Changes the expected game and makes the same change in the library.
        c.edit(*library, expected[row]);

        // One entry also means that the edit was announced exactly once.
        EXPECT_EQ(wholeWhileAnnounced, QList<bool>{true}) << "readers see the list while it is edited";
        // The address stays the same when nobody else holds the list and changes when a copy is
        // held.
        EXPECT_EQ(library->games().constData() == storage, !c.heldElsewhere);
        EXPECT_EQ(indexer->games().constData(), library->games().constData());
        EXPECT_TRUE(indexer->isCurrent());
        ASSERT_EQ(indexer->games().size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            EXPECT_FALSE(GameFields::anyDiffers(indexer->games().at(i), expected.at(i))) << i;
        EXPECT_EQ(found(QString::fromUtf8(c.query)), QList<qsizetype>{row});
        // The neighbour is still found at its own row, so the edit did not shift or drop other
        // entries.
        EXPECT_EQ(found(QStringLiteral("game 124")), QList<qsizetype>{124});
        if (held) {
            for (qsizetype i = 0; i < before.size(); ++i)
                EXPECT_FALSE(GameFields::anyDiffers(held->at(i), before.at(i))) << i;
        }
    }
}

// Edits made while the index is rebuilt for a larger change, and edits in a row, all reach it.
TEST_F(LibraryIndexerTest, EditsDuringARebuildAndInARowAllReachTheIndex)
{
    makeLibrary();
    QList<Game> games = library->games();
    games.append(game(QStringLiteral("Newcomer"), roms() + QStringLiteral("/NES/new.nes"),
                      QStringLiteral("NES"), QStringLiteral("nestopia")));
    library->setGames(games); // the index rebuilds off this thread
    // No events are processed between setGames and this edit, so it arrives before the rebuild has
    // been waited for.
    Game first = games.at(10);
    first.titolo = QStringLiteral("First Edit");
    library->update(first);
    ASSERT_TRUE(processEventsUntil([&] { return indexer->isCurrent(); }));
    Game second = games.at(20);
    second.titolo = QStringLiteral("Second Edit");
    // Two edits follow each other with no event processing between or after them, so the checks
    // below need both in the index at once.
    library->update(second);
    library->setFavorite(true, games.at(30).id);

    EXPECT_EQ(indexer->games().size(), 301);
    EXPECT_EQ(found(QStringLiteral("first edit")), QList<qsizetype>{10});
    EXPECT_EQ(found(QStringLiteral("second edit")), QList<qsizetype>{20});
    // The newcomer was appended to rows 0 to 299, so it is row 300.
    EXPECT_EQ(found(QStringLiteral("newcomer")), QList<qsizetype>{300});
    EXPECT_TRUE(indexer->games().at(30).favorite.value_or(false));
    EXPECT_EQ(indexer->games().constData(), library->games().constData());
}
