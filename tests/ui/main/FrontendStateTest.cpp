/*
 * Checks which systems the frontend offers, how a controller moves through them and what a search
 * of the whole library finds. The first two tests call static functions with tables of cases and
 * need no library. The others run a FrontendState on a real library, indexer and controller, where
 * games must be indexed before they are looked at, and controller input counts only between
 * appear() and disappear().
 */
#include "ui/main/FrontendState.h"

#include "support/GameBuilder.h"
#include "support/QStringPrinter.h"
#include "support/ShellFixture.h"
#include "ui/browser/LibraryIndexer.h"

#include <QSignalSpy>

namespace {

using Direction = GameControllerManager::Direction;

// The system is set to "?", so a case that expects a system can only get it from the folder in a
// ROM path.
Game gameAt(const QString& title, const QString& rom)
{
    return GameBuilder().titolo(title).rom(rom).system(QStringLiteral("?"));
}

QStringList names(const QList<ConsoleType>& consoles)
{
    QStringList list;
    for (ConsoleType console : consoles)
        list.append(console.displayName());
    return list;
}

// Indexes the same games that it passes on, so the list and the index cannot disagree.
QStringList consolesFor(const QList<ConsoleType>& cached, const QList<Game>& games)
{
    return names(FrontendState::computeAvailableConsoles(cached, games, LibrarySearchIndex::build(games)));
}

} // namespace

TEST(FrontendState, TheSystemListIsTheCachedOneElseTheSystemsOfTheGamesByName)
{
    // Neither the game's own ROM nor its first variant lies in a system folder. The PSX entry
    // expected below can come only from the second variant.
    Game variantOnly = gameAt(QStringLiteral("Variant"), QStringLiteral("/elsewhere/v.bin"));
    variantOnly.variants = QList<GameVariant>{
        GameVariant{QUuid::createUuid(), QStringLiteral("A"), QStringLiteral("/x/y.bin"), {}, {}},
        GameVariant{QUuid::createUuid(), QStringLiteral("B"), QStringLiteral("/roms/PSX/v.cue"), {}, {}}};
    const QList<Game> systems{
        gameAt(QStringLiteral("a"), QStringLiteral("/roms/N64/a.z64")),
        gameAt(QStringLiteral("b"), QStringLiteral("/roms/NES/b.nes")),
        gameAt(QStringLiteral("c"), QStringLiteral("/roms/3DS/c.3ds")),
        gameAt(QStringLiteral("d"), QStringLiteral("/roms/pc engine cd/d.cue")),
        gameAt(QStringLiteral("e"), QStringLiteral("/roms/NeoGeoAES/e.zip")),
        variantOnly,
    };
    QList<Game> withViews = systems;
    withViews[0].openCount = 2;
    withViews[1].favorite = true;
    // Sets the two fields explicitly to zero and false, the values that must not add the Recently
    // Played and Favorites entries.
    QList<Game> notQuiteViews = systems;
    notQuiteViews[0].openCount = 0;
    notQuiteViews[1].favorite = false;

    // Sorted by display name without regard to case: "Neo Geo" comes before "NES" because o
    // precedes s, while a case-sensitive sort would put "NES" first. The games are listed in
    // another order, so the sorting shows.
    const QStringList bySystem{"Neo Geo", "NES", "Nintendo 3DS", "Nintendo 64", "PC-Engine CD", "PSX"};
    const struct {
        const char* name;
        QList<ConsoleType> cached;
        QList<Game> games;
        QStringList expected;
    } cases[] = {
        {"cached list as it is", {ConsoleType::snes, ConsoleType::amiga}, systems, {"SNES", "Amiga"}},
        {"empty cache, empty library", {}, {}, {}},
        {"computed by name, with no ROM root needed", {}, systems, bySystem},
        {"favourites then recent first",
         {},
         withViews,
         QStringList{"Favorites", "Recently Played"} + bySystem},
        {"false and zero do not count", {}, notQuiteViews, bySystem},
        {"no game in a system folder", {}, {gameAt(QStringLiteral("z"), QStringLiteral("/x/y.bin"))}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(consolesFor(c.cached, c.games), c.expected) << c.name;
        // The yes-or-no answer must agree with the full list in each case, including the one where
        // games exist but none has a system.
        EXPECT_EQ(FrontendState::hasAvailableConsoles(c.cached, c.games), !c.expected.isEmpty()) << c.name;
    }
}

TEST(FrontendState, TheControllerMovesThroughTheSystemsWithinBounds)
{
    const QList<ConsoleType> three{ConsoleType::nes, ConsoleType::snes, ConsoleType::psx};
    const std::optional<ConsoleType> none;
    // Up and down stop at the ends instead of wrapping. With nothing selected the move starts from
    // the first system, so down in a list of three gives the second, snes, and in a list of one
    // stays on nes. Right keeps the selection, or takes the first if there is none, and asks for
    // the games; with an empty list it does neither. Left changes nothing.
    const struct {
        QList<ConsoleType> available;
        std::optional<ConsoleType> selected;
        Direction direction;
        std::optional<ConsoleType> chosen;
        bool focusGames;
    } cases[] = {
        {three, ConsoleType::nes, Direction::up, ConsoleType::nes, false},
        {three, ConsoleType::psx, Direction::down, ConsoleType::psx, false},
        {three, ConsoleType::snes, Direction::up, ConsoleType::nes, false},
        {three, ConsoleType::snes, Direction::down, ConsoleType::psx, false},
        {three, none, Direction::down, ConsoleType::snes, false},
        {{ConsoleType::nes}, none, Direction::down, ConsoleType::nes, false},
        {three, ConsoleType::n64, Direction::down, ConsoleType::snes, false}, // unlisted counts as the first
        {three, none, Direction::right, ConsoleType::nes, true},
        {three, ConsoleType::snes, Direction::right, ConsoleType::snes, true},
        {three, ConsoleType::snes, Direction::left, ConsoleType::snes, false},
        {three, none, Direction::left, none, false},
        {{}, none, Direction::right, none, false},
    };
    for (const auto& c : cases) {
        const FrontendState::Move move = FrontendState::controllerMove(c.available, c.selected, c.direction);
        EXPECT_EQ(move.selection, c.chosen)
            << int(c.direction) << " " << names(c.available).join(',').toStdString();
        EXPECT_EQ(move.focusGames, c.focusGames) << int(c.direction);
    }
}

// Gives each test its own library, indexer and state, joined to one controller that the test
// drives directly.
class FrontendStateTest : public ShellFixture {
  protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        library = std::make_unique<GameLibraryManager>(libraryEnvironment());
        indexer = std::make_unique<LibraryIndexer>(*library, LocalizationManager::shared());
        state = std::make_unique<FrontendState>(*library, *indexer, controller);
    }
    void TearDown() override
    {
        // The state was built on the library and the indexer, and the indexer on the library, so
        // they go in the reverse order of their making, before the base fixture is torn down.
        state.reset();
        indexer.reset();
        library.reset();
        ShellFixture::TearDown();
    }
    // Returns once the indexer has caught up with the new games, so that checks made right after
    // it do not see an older index.
    void setGames(const QList<Game>& games)
    {
        library->replaceAll(games, false);
        ASSERT_TRUE(processEventsUntil([this] { return indexer->isCurrent(); }));
    }

    GameControllerManager controller;
    std::unique_ptr<GameLibraryManager> library;
    std::unique_ptr<LibraryIndexer> indexer;
    std::unique_ptr<FrontendState> state;
};

TEST_F(FrontendStateTest, WithoutARootTheGamesStillListTheirSystemsAndTheFirstIsChosen)
{
    ASSERT_FALSE(AppPrefs::romRootPath());
    setGames({gameAt(QStringLiteral("Zelda"), roms() + QStringLiteral("/NES/zelda.nes")),
              gameAt(QStringLiteral("Mario"), roms() + QStringLiteral("/SNES/mario.sfc"))});
    // Computed here or cached by the library, whichever comes first: the same list.
    EXPECT_EQ(names(state->availableConsoles()), (QStringList{"NES", "SNES"}));
    // With no earlier choice, appearing selects the first system of the list.
    state->appear();
    EXPECT_EQ(state->selectedConsole(), ConsoleType::nes);
}

TEST_F(FrontendStateTest, TheControllerDrivesTheSystemsOnlyInTheirZoneAndWhileOnScreen)
{
    setGames({gameAt(QStringLiteral("Zelda"), roms() + QStringLiteral("/NES/zelda.nes")),
              gameAt(QStringLiteral("Mario"), roms() + QStringLiteral("/SNES/mario.sfc"))});
    controller.sendDirection(Direction::down); // not on screen
    EXPECT_EQ(state->selectedConsole(), std::nullopt);

    state->setSelectedConsole(ConsoleType::snes);
    state->appear(); // a choice made stays
    EXPECT_EQ(state->selectedConsole(), ConsoleType::snes);
    controller.sendDirection(Direction::up);
    EXPECT_EQ(state->selectedConsole(), ConsoleType::nes);
    // Confirm in the systems zone keeps the selected system and only moves the focus to the games.
    controller.sendConfirm();
    EXPECT_EQ(controller.focusZone(), GameControllerManager::FocusZone::games);
    // Events of the games zone are not the sidebar's.
    controller.sendDirection(Direction::down);
    controller.sendConfirm();
    EXPECT_EQ(state->selectedConsole(), ConsoleType::nes);
    EXPECT_EQ(controller.focusZone(), GameControllerManager::FocusZone::games);

    controller.setFocusZone(GameControllerManager::FocusZone::consoles);
    state->setSelectedConsole(std::nullopt);
    controller.sendConfirm(); // nothing chosen: nothing happens
    EXPECT_EQ(controller.focusZone(), GameControllerManager::FocusZone::consoles);
    // Unlike confirm, right works with nothing chosen: it selects the first system and then moves
    // to the games.
    controller.sendDirection(Direction::right);
    EXPECT_EQ(state->selectedConsole(), ConsoleType::nes);
    EXPECT_EQ(controller.focusZone(), GameControllerManager::FocusZone::games);

    state->disappear();
    // Puts the focus back on the systems, so that only having left the screen can explain why the
    // next press is ignored. Otherwise down would go from nes to snes.
    controller.setFocusZone(GameControllerManager::FocusZone::consoles);
    controller.sendDirection(Direction::down);
    EXPECT_EQ(state->selectedConsole(), ConsoleType::nes);
}

TEST_F(FrontendStateTest, TheWholeLibrarySearchUsesTheBrowsersMatchAndPutsFavouritesFirst)
{
    Game zeldaB = gameAt(QStringLiteral("The Legend of Zelda"), roms() + QStringLiteral("/NES/z1.nes"));
    Game zeldaA = gameAt(QStringLiteral("The Legend of Zelda"), roms() + QStringLiteral("/NES/z2.nes"));
    // Its title would sort last and does not contain the search word. It is found by its
    // description and comes first only as a favourite.
    Game favourite = gameAt(QStringLiteral("Zzz"), roms() + QStringLiteral("/NES/zzz.nes"));
    favourite.favorite = true;
    favourite.descrizione = QStringLiteral("A zelda clone"); // one of the 14 fields beyond the first five
    Game other = gameAt(QStringLiteral("Mario"), roms() + QStringLiteral("/SNES/mario.sfc"));
    setGames({zeldaB, other, zeldaA, favourite});

    QSignalSpy changed(state.get(), &FrontendState::visibleGamesChanged);
    // The spaces around the word and its capitals must not matter to the match.
    state->setSearchText(QStringLiteral("  ZELDA "));
    ASSERT_GE(changed.count(), 1);
    // Compares file names because two of the games have the same title.
    QStringList found;
    for (const Game& game : state->visibleGames())
        found << game.rom.section(QLatin1Char('/'), -1);
    EXPECT_EQ(found, (QStringList{"zzz.nes", "z1.nes", "z2.nes"}));
    EXPECT_EQ(state->visibleGameCount(), 3);

    // A search of spaces alone counts as no search and gives no games, not the whole library.
    state->setSearchText(QStringLiteral("   "));
    EXPECT_EQ(state->visibleGameCount(), 0);

    // A library change updates the result without a new keystroke.
    state->setSearchText(QStringLiteral("mario"));
    // The copy keeps its ROM, mario.sfc, so a count of zero also requires that the file name is
    // not searched.
    Game renamed = other;
    renamed.titolo = QStringLiteral("Luigi");
    library->update(renamed);
    EXPECT_EQ(state->visibleGameCount(), 0);
}
