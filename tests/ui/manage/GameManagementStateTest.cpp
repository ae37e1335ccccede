/*
 * Tests the state behind the game management list, its item model and the add form against a real
 * library, with no widget involved. Each test loads the library with replaceAll, builds the state
 * over it and, where row signals matter, a model over the state. It then acts on the state, the
 * form or the library itself and compares what is listed with what the library holds. Changes
 * travel from library to state to model, so the expected rows follow the library's title order.
 * Results that may arrive later are awaited with processEventsUntil.
 */
#include "ui/manage/GameManagementState.h"

#include "support/QStringPrinter.h"
#include "ui/WindowContextFixture.h"
#include "ui/manage/AddGameFormState.h"
#include "ui/manage/GameManagementModel.h"

#include <QSignalSpy>

#include <algorithm>
#include <functional>

namespace {

// The library and the scan gate come from the base fixture. A test builds its own state and model
// on the stack, so these are gone before TearDown runs.
class GameManagementStateTest : public WindowContextFixture {
  protected:
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        configureRoot();
        makeContext();
    }
    void TearDown() override
    {
        // The gate is opened before the wait: a scan still held behind it could not finish, and
        // the library must not go away under a running scan.
        gate->open();
        processEventsUntil([this] { return !library->isScanningInProgress(); });
        WindowContextFixture::TearDown();
    }
    // Four games whose titles, systems, developers and paths overlap on purpose, so a search that
    // looked beyond the title would list too much. addROM puts real files in place, which lets the
    // delete test look for one afterwards.
    QList<Game> someGames()
    {
        Game blast = game(QStringLiteral("Blast Zone"), addROM(QStringLiteral("NeoGeoAES/blast.zip")),
                          QStringLiteral("Neo Geo"), QStringLiteral("fbneo"));
        Game mega = game(QStringLiteral("Mega Blast"), addROM(QStringLiteral("NeoGeoAES/mega.zip")),
                         QStringLiteral("Neo Geo"), QStringLiteral("fbneo"));
        Game eclair = game(QStringLiteral("éclair"), addROM(QStringLiteral("NeoGeoCD/eclair.chd")),
                           QStringLiteral("Neo Geo CD"), QStringLiteral("neocd"));
        // Developer, system and path say "corp" and "zone"; the title does not.
        Game other = game(QStringLiteral("Other"), addROM(QStringLiteral("NeoGeoAES/zone/corp.zip")),
                          QStringLiteral("Neo Geo"), QStringLiteral("fbneo"));
        other.sviluppatore = QStringLiteral("Corp");
        return {blast, mega, eclair, other};
    }
    // Reads row by row through the listing interface, so a comparison covers the filter, the count
    // and the order at once.
    static QStringList titles(const GameManagementState& state)
    {
        QStringList shown;
        for (qsizetype row = 0; row < state.listedCount(); ++row)
            shown << state.listedGame(row).titolo;
        return shown;
    }
    // The unfiltered titles in library order, which is the reference for the listed ones.
    QStringList libraryTitles() const
    {
        QStringList shown;
        for (const Game& each : library->games())
            shown << each.titolo;
        return shown;
    }
};

} // namespace

TEST_F(GameManagementStateTest, TheFilterLooksAtTitlesAsTypedIgnoringCase)
{
    library->replaceAll(someGames(), false);
    GameManagementState state(*library, LocalizationManager::shared());
    // The library keeps its games in title order.
    const QStringList all = libraryTitles();
    // Later steps pick games by index, so the order is asserted and not just expected: éclair is
    // handed in third but sorts last, after Other.
    ASSERT_EQ(all, (QStringList{QStringLiteral("Blast Zone"), QStringLiteral("Mega Blast"),
                                QStringLiteral("Other"), QStringLiteral("éclair")}));
    // One search: the text as typed, the titles it must list in order, and whether the clear
    // button is offered for it.
    struct Case {
        QString typed;
        QStringList listed;
        bool clear;
    };
    // Text made of spaces filters nothing yet still offers the clear button. Otherwise spaces
    // count: "blast " finds Blast Zone but not Mega Blast, where nothing follows the word. "corp"
    // and "neo" occur in other fields of these games and so list nothing.
    const QList<Case> cases = {
        {QString(), all, false},
        {QStringLiteral("   "), all, true},
        {QStringLiteral("blast "), {QStringLiteral("Blast Zone")}, true},
        {QStringLiteral("BLAST"), {QStringLiteral("Blast Zone"), QStringLiteral("Mega Blast")}, true},
        {QStringLiteral("ÉCLAIR"), {QStringLiteral("éclair")}, true},
        {QStringLiteral("corp"), {}, true},
        {QStringLiteral("neo"), {}, true},
        {QStringLiteral("zone"), {QStringLiteral("Blast Zone")}, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.typed.toStdString());
        state.setSearchText(each.typed);
        EXPECT_EQ(titles(state), each.listed);
        EXPECT_EQ(state.showsClear(), each.clear);
        // The count is that of the library, not of the filtered rows: "corp" lists no game and the
        // text still says 4.
        EXPECT_EQ(state.countText(), QStringLiteral("4 games"));
    }
    EXPECT_EQ(state.titleText(), LocalizationManager::shared().localized(QStringLiteral("manage_games")));

    // A renamed game is found by its new title.
    state.setSearchText(QStringLiteral("renamed"));
    // Index 2 is Other. The search text is already set and matches nothing, so the row can appear
    // only because the state filters again when the library reports the change.
    Game renamed = library->games().at(2);
    renamed.titolo = QStringLiteral("Renamed");
    library->update(renamed);
    EXPECT_EQ(titles(state), QStringList{QStringLiteral("Renamed")});
}

// The same state lives through a chain of library changes, small and large, and after each one its
// filter must agree with a plain search done afresh over the library.
TEST_F(GameManagementStateTest, TheFilterFollowsEveryKindOfLibraryChange)
{
    // Makes count games with titles padded to three digits, such as "Game 007". Padding keeps
    // title order equal to number order and makes "game 01" match 010 to 019.
    const auto numbered = [](const QString& prefix, int count) {
        QList<Game> games;
        for (int i = 0; i < count; ++i)
            games << game(QStringLiteral("%1 %2").arg(prefix).arg(i, 3, 10, QLatin1Char('0')),
                          QStringLiteral("/nowhere/%1%2.zip").arg(prefix).arg(i), QStringLiteral("Neo Geo"),
                          QStringLiteral("fbneo"));
        return games;
    };
    library->replaceAll(numbered(QStringLiteral("Game"), 80), false);
    GameManagementState state(*library, LocalizationManager::shared());
    // Changed before the titles lowered at the start are taken up.
    Game early = library->games().at(5);
    early.titolo = QStringLiteral("Early Rename");
    library->update(early);

    // Works on a copy and changes titles alone, so the games keep their ids and count as renamed,
    // not as removed and added. The number in the new title is the index in the list, not the old
    // number.
    const auto renamed = [](QList<Game> games, qsizetype from, qsizetype count) {
        for (qsizetype i = from; i < from + count; ++i)
            games[i].titolo = QStringLiteral("Game %1 Renamed").arg(i, 3, 10, QLatin1Char('0'));
        return games;
    };
    // The name labels a failure; the function turns the library's present games into the next
    // list.
    struct Case {
        const char* name;
        std::function<QList<Game>(QList<Game>)> change;
    };
    // The cases build on one another, each starting from what the one before left. From 80 games
    // the lists handed over hold 80, 79, 67, 69, 139, 139 and 139.
    const QList<Case> cases = {
        {"none", [](QList<Game> games) { return games; }},
        {"one removed",
         [](QList<Game> games) {
             games.removeAt(10);
             return games;
         }},
        {"many removed",
         [](QList<Game> games) {
             games.remove(20, 12);
             return games;
         }},
        {"a few added",
         [&numbered](QList<Game> games) { return games + numbered(QStringLiteral("Extra"), 2); }},
        {"many added",
         [&numbered](QList<Game> games) { return games + numbered(QStringLiteral("More"), 70); }},
        {"one renamed", [&renamed](QList<Game> games) { return renamed(games, 3, 1); }},
        {"many renamed", [&renamed](QList<Game> games) { return renamed(games, 0, 70); }},
    };
    // Mixed case and differing reach: "RENAME" also finds the early rename made before the first
    // case, and "more 06" finds nothing until the many are added.
    const QStringList searches = {QStringLiteral("game 01"), QStringLiteral("RENAME"),
                                  QStringLiteral("extra"), QStringLiteral("more 06"), QStringLiteral("e")};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The whole list is replaced while the state still holds the last search, so it has to
        // work out by itself what changed.
        library->replaceAll(each.change(library->games()), false);
        for (const QString& search : searches) {
            SCOPED_TRACE(search.toStdString());
            state.setSearchText(search);
            // The expected titles come from a simple lowercase match in library order, independent
            // of whatever the state keeps between searches.
            QStringList expected;
            for (const Game& listed : library->games())
                if (listed.titolo.toLower().contains(search.toLower()))
                    expected << listed.titolo;
            EXPECT_EQ(titles(state), expected);
        }
        // With the search emptied the full list must return, which would expose a row lost or
        // doubled during the filtered steps.
        state.setSearchText({});
        EXPECT_EQ(titles(state), libraryTitles());
    }
}

// Deleting takes two steps, a request that opens the question and a confirmation that acts on it.
// Cancelling in between must leave the library as it was.
TEST_F(GameManagementStateTest, DeleteAsksFirstAndRemovesTheEntryOnly)
{
    library->replaceAll(someGames(), false);
    GameManagementState state(*library, LocalizationManager::shared());
    GameManagementModel model(state);
    const Game mega = library->games().at(1);

    state.requestDelete(mega.id);
    ASSERT_TRUE(state.showingDeleteConfirmation());
    EXPECT_EQ(state.deleteTitle(), QStringLiteral("Delete Game"));
    EXPECT_TRUE(state.deleteMessage().contains(QStringLiteral("“Mega Blast”")));
    // Another request while the question is open keeps the game it names.
    state.requestDelete(library->games().at(0).id);
    EXPECT_EQ(state.gameToDelete()->id, mega.id);
    state.cancelDelete();
    EXPECT_FALSE(state.showingDeleteConfirmation());
    // Pending events are run first, so a removal queued by mistake would show in the size check.
    drainEvents();
    EXPECT_EQ(library->games().size(), 4);

    // The spies are made after the cancelled attempt, so they count the confirmed deletion alone.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy saved(library.get(), &GameLibraryManager::saveFinished);
    state.requestDelete(mega.id);
    state.confirmDelete();
    // The removal may reach the library after confirmDelete returns, hence the wait.
    ASSERT_TRUE(processEventsUntil([this] { return library->games().size() == 3; }));
    EXPECT_EQ(libraryTitles(),
              (QStringList{QStringLiteral("Blast Zone"), QStringLiteral("Other"), QStringLiteral("éclair")}));
    // One removal signal and no reset means a view can drop the single row and keep its place in
    // the list.
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(state.countText(), QStringLiteral("3 games"));
    EXPECT_TRUE(QFile::exists(mega.rom));
    // Persisted.
    ASSERT_TRUE(processEventsUntil([&saved] { return saved.size() > 0; }));
    EXPECT_FALSE(FileTree::read(libraryPath()).contains("Mega Blast"));
}

TEST_F(GameManagementStateTest, AnEditElsewhereRefreshesOnlyItsRowAndAScanAddsRows)
{
    library->replaceAll(someGames(), false);
    GameManagementState state(*library, LocalizationManager::shared());
    GameManagementModel model(state);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Index 3 is éclair. Changing voto leaves the title order alone, so the row must stay where it
    // is and be refreshed in place.
    Game eclair = library->games().at(3);
    eclair.voto = 9;
    library->update(eclair);
    ASSERT_EQ(changed.size(), 1);
    // The first argument of dataChanged is the top left index of the changed range.
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 3);
    EXPECT_EQ(reset.size(), 0);

    const QString newcomer = addROM(QStringLiteral("SNES/newcomer.sfc"));
    // Closed before the scan starts, the gate holds it midway. Without that the scan could end
    // before the checks for a running one.
    gate->closed = true;
    state.scan();
    EXPECT_TRUE(state.isScanning());
    // A second press while it runs starts nothing.
    state.scan();
    // A waiting count above zero shows that the scan has really reached the gate, not merely been
    // asked for.
    ASSERT_TRUE(processEventsUntil([this] { return gate->waiting > 0; }));
    EXPECT_TRUE(state.isScanning());
    gate->open();
    ASSERT_TRUE(processEventsUntil([&state] { return !state.isScanning(); }));
    // The scan decides which games the library ends up with, so ids and counts are taken from it
    // afterwards and no fixed number is assumed.
    QList<QUuid> ids;
    for (const Game& each : library->games())
        ids << each.id;
    EXPECT_TRUE(std::any_of(library->games().cbegin(), library->games().cend(),
                            [&newcomer](const Game& each) { return each.rom == newcomer; }));
    EXPECT_EQ(state.listedIDs(), ids);
    EXPECT_EQ(model.rowCount(), ids.size());
    EXPECT_EQ(state.countText(), QStringLiteral("%1 games").arg(ids.size()));
}

TEST_F(GameManagementStateTest, TheAddFormStartsWithItsDefaultsAndAppendsTheGame)
{
    library->replaceAll(someGames(), false);
    GameManagementState state(*library, LocalizationManager::shared());
    GameManagementModel model(state);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The form is given the library and knows neither state nor model, so a saved game can reach
    // the list only through the library's change.
    AddGameFormState form(*library);
    EXPECT_EQ(form.anno(), 1990);
    EXPECT_EQ(form.sviluppatore(), QStringLiteral("SNK"));
    EXPECT_EQ(form.voto(), 7);
    EXPECT_EQ(form.sistema(), QStringLiteral("Neo Geo"));
    EXPECT_EQ(form.core(), QStringLiteral("fbneo"));
    EXPECT_EQ(AddGameFormState::systems(),
              (QStringList{QStringLiteral("Neo Geo"), QStringLiteral("Neo Geo CD")}));
    EXPECT_FALSE(form.canSave());

    // Choosing a system also sets the core that goes with it, in both directions.
    form.setSistema(QStringLiteral("Neo Geo CD"));
    EXPECT_EQ(form.core(), QStringLiteral("neocd"));
    form.setSistema(QStringLiteral("Neo Geo"));
    EXPECT_EQ(form.core(), QStringLiteral("fbneo"));

    // A single space counts as filled in: saving needs a title and a ROM that are not empty, and
    // neither is trimmed.
    form.setTitolo(QStringLiteral(" "));
    EXPECT_FALSE(form.canSave());
    form.setRom(QStringLiteral(" "));
    EXPECT_TRUE(form.canSave());
    // An untouched description is absent, not an empty string, while one made of spaces is kept as
    // typed. It is emptied again below so that the saved game has none.
    EXPECT_FALSE(form.newGame().descrizione);
    form.setDescrizione(QStringLiteral("  "));
    EXPECT_EQ(form.newGame().descrizione, QStringLiteral("  "));
    form.setDescrizione({});

    form.setTitolo(QStringLiteral("Pulstar"));
    form.setRom(QStringLiteral("/nowhere/pulstar.zip"));
    // Far outside 32 bits and negative, so a narrowed or clamped year would show up in the saved
    // game.
    form.setAnno(-9'000'000'000'000);
    // Every other optional field absent (the library may fill some as it normalises).
    const Game built = form.newGame();
    EXPECT_FALSE(built.openCount || built.lastOpened || built.userEdited || built.famitsuScore ||
                 built.canonicalTitle || built.variants || built.completato || built.note || built.source);
    // The id is known at once, before the game is sure to be in the library, and is used below to
    // recognise it.
    const QUuid id = form.saveGame();
    ASSERT_TRUE(processEventsUntil([this] { return library->games().size() == 5; }));
    // At its title's place in the library, and so in the list.
    EXPECT_EQ(libraryTitles(),
              (QStringList{QStringLiteral("Blast Zone"), QStringLiteral("Mega Blast"),
                           QStringLiteral("Other"), QStringLiteral("Pulstar"), QStringLiteral("éclair")}));
    // Pulstar sorts between Other and éclair, so it takes index 3 and moves éclair to 4.
    const Game added = library->games().at(3);
    EXPECT_EQ(added.id, id);
    EXPECT_EQ(added.titolo, QStringLiteral("Pulstar"));
    EXPECT_EQ(added.rom, QStringLiteral("/nowhere/pulstar.zip"));
    EXPECT_EQ(added.anno, -9'000'000'000'000);
    EXPECT_EQ(added.system, QStringLiteral("Neo Geo"));
    EXPECT_EQ(added.core, QStringLiteral("fbneo"));
    EXPECT_FALSE(added.descrizione);
    EXPECT_EQ(added.totalPlayTimeSeconds, 0);
    EXPECT_EQ(added.favorite, false);
    EXPECT_EQ(state.listedGame(3).id, id);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(reset.size(), 0);
}
