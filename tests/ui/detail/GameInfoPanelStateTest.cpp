/*
 * Tests the state behind the game detail panel without building any widgets. The fixture fills a
 * library with two games and makes states that read a game through a counting callback, so a test
 * can check both what is stored and how often it is read. An edit runs in a fixed order: setGameId
 * picks the game, startEditing loads the form from the library, setFormText and setFormRating
 * change the form, and save writes the changes back. Other tests cover switching games, a game
 * that leaves the library and returns, the toggles, the row texts and the dates.
 */
#include "ui/detail/GameInfoPanelState.h"

#include "support/QStringPrinter.h"
#include "ui/WindowContextFixture.h"

#include <QSignalSpy>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Field = GameEditForm::Field;

class GameInfoPanelStateTest : public WindowContextFixture {
  protected:
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        makeContext();
        // Both games are member initialisers, so they exist with fixed ids before SetUp runs, and
        // tests can look them up by sonic.id and contra.id.
        library->replaceAll({sonic, contra}, false);
    }

    // The callback captures the fixture to count its calls, so a state must not outlive the test.
    // The object is returned as a prvalue and built directly in the caller's variable, which a
    // QObject needs because it cannot be copied.
    GameInfoPanelState makeState()
    {
        return GameInfoPanelState(*library, context->localization, [this](const QUuid& id) {
            ++reads;
            return library->game(id);
        });
    }
    // Reads the library directly, so it does not add to reads. The optional is dereferenced
    // unchecked: the game must be in the library.
    Game stored(const Game& game) const { return *library->game(game.id); }

    Game sonic = GameBuilder()
                     .titolo(QStringLiteral("Sonic"))
                     .anno(1991)
                     .sviluppatore(QStringLiteral("Sega"))
                     .voto(3)
                     .famitsuScore(30)
                     .genere(QStringLiteral("Platform"))
                     .system(QStringLiteral("Mega Drive"))
                     .core(QStringLiteral("genesis_plus_gx"));
    Game contra =
        GameBuilder().titolo(QStringLiteral("Contra")).anno(1987).voto(7).system(QStringLiteral("NES"));
    int reads = 0;
};

} // namespace

// Each save edits a fresh copy of Sonic (press score 30, voto 3, genre "Platform") through the
// form; only the fields typed into are written.
TEST_F(GameInfoPanelStateTest, ASaveWritesOnlyWhatWasTyped)
{
    struct Case {
        const char* name;
        // An ordered list rather than a map, because one case types the same field twice and the
        // last text has to win.
        std::vector<std::pair<Field, QString>> typed;
        // Empty means the stars are not tapped, which differs from tapping a rating of zero.
        std::optional<double> stars;
        // True expects exactly one gameChanges signal from the save, false expects none.
        bool updates;
        std::function<void(const Game&)> check;
    };
    // The form takes press scores out of 20 while famitsuScore counts to 40. Typing 25 doubles to
    // 50 and is held at 40, and -3 is held at 0. An unreadable year or score leaves the stored
    // value alone. Emptying differs by field: an empty score clears the stored one, an empty year
    // does not.
    const Case cases[] = {
        {"year with a plus sign",
         {{Field::year, "+1994"}},
         {},
         true,
         [](const Game& g) {
             EXPECT_EQ(g.anno, 1994);
             EXPECT_EQ(g.userEdited, true);
         }},
        {"year of letters",
         {{Field::year, "19a4"}},
         {},
         false,
         [](const Game& g) { EXPECT_EQ(g.anno, 1991); }},
        {"empty year", {{Field::year, ""}}, {}, false, [](const Game& g) { EXPECT_EQ(g.anno, 1991); }},
        {"press above the scale",
         {{Field::pressScore, "25"}},
         {},
         true,
         [](const Game& g) { EXPECT_EQ(g.famitsuScore, 40); }},
        {"negative press",
         {{Field::pressScore, "-3"}},
         {},
         true,
         [](const Game& g) { EXPECT_EQ(g.famitsuScore, 0); }},
        {"empty press",
         {{Field::pressScore, ""}},
         {},
         true,
         [](const Game& g) { EXPECT_EQ(g.famitsuScore, std::nullopt); }},
        {"press of letters",
         {{Field::pressScore, "x"}},
         {},
         false,
         [](const Game& g) { EXPECT_EQ(g.famitsuScore, 30); }},
        {"developer with blanks",
         {{Field::developer, "  Sega  "}},
         {},
         true,
         [](const Game& g) { EXPECT_EQ(g.sviluppatore, "  Sega  "); }},
        {"genre of blanks",
         {{Field::genre, "   "}},
         {},
         true,
         [](const Game& g) { EXPECT_EQ(g.genere, std::nullopt); }},
        {"trimmed publisher",
         {{Field::publisher, " Sega \n"}},
         {},
         true,
         [](const Game& g) { EXPECT_EQ(g.pubblicazione, "Sega"); }},
        {"system only",
         {{Field::system, "Genesis"}},
         {},
         true,
         [](const Game& g) {
             EXPECT_EQ(g.system, "Genesis");
             // The system and the core are written without setting userEdited, unlike the year or
             // the stars.
             EXPECT_EQ(g.userEdited, std::nullopt);
         }},
        {"core only",
         {{Field::core, "picodrive"}},
         {},
         true,
         [](const Game& g) {
             EXPECT_EQ(g.core, "picodrive");
             EXPECT_EQ(g.userEdited, std::nullopt);
         }},
        {"stars untouched keep voto",
         {{Field::developer, "Sonic Team"}},
         {},
         true,
         [](const Game& g) {
             EXPECT_EQ(g.voto, 3);
             EXPECT_EQ(g.famitsuScore, 30);
         }},
        {"stars tapped",
         {},
         2.5,
         true,
         [](const Game& g) {
             // A star is worth two points of voto, so 2.5 stars are stored as 5.
             EXPECT_EQ(g.voto, 5);
             EXPECT_EQ(g.userEdited, true);
         }},
        {"nothing touched",
         {},
         {},
         false,
         [](const Game& g) {
             EXPECT_EQ(g.titoloOriginale, std::nullopt);
             EXPECT_EQ(g.userEdited, std::nullopt);
         }},
        {"typed back as loaded",
         {{Field::genre, "RPG"}, {Field::genre, "Platform"}},
         {},
         false,
         [](const Game& g) { EXPECT_EQ(g.genere, "Platform"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the unedited games back, so no case sees what an earlier one saved.
        library->replaceAll({sonic, contra}, false);
        GameInfoPanelState state = makeState();
        state.setGameId(sonic.id);
        state.startEditing();
        ASSERT_TRUE(state.isEditing());
        for (const auto& [field, text] : c.typed)
            state.setFormText(field, text);
        if (c.stars)
            state.setFormRating(*c.stars);
        // Created after replaceAll and the typing, so the count covers the save alone.
        QSignalSpy changes(library.get(), &GameLibraryManager::gameChanges);
        state.save();
        EXPECT_FALSE(state.isEditing());
        EXPECT_EQ(changes.size(), c.updates ? 1 : 0);
        c.check(stored(sonic));
    }
}

TEST_F(GameInfoPanelStateTest, TheFormLoadsTheLibrarysGameEachTimeEditingStarts)
{
    GameInfoPanelState state = makeState();
    state.setGameId(sonic.id);
    state.startEditing();
    const GameEditForm& form = state.form();
    // Without an original title the title stands in; the stars come from the press score.
    EXPECT_EQ(form.text(Field::originalTitle), "Sonic");
    EXPECT_EQ(form.text(Field::year), "1991");
    // The stored 30 is halved for the form.
    EXPECT_EQ(form.text(Field::pressScore), "15");
    EXPECT_EQ(form.text(Field::development), "");
    // 15 of 20 is 3.75 of five stars, shown as 4.0. The voto of 3 would have given 1.5, so the
    // press score takes precedence.
    EXPECT_EQ(form.rating, 4.0);
    // A press score typed in the form rules the stars.
    state.setFormText(Field::pressScore, " +10 ");
    // The sign and the blanks around the number are accepted, and 10 of 20 gives 2.5 stars.
    EXPECT_EQ(state.form().typedPressStars(), 2.5);
    state.setFormText(Field::pressScore, "x");
    EXPECT_EQ(state.form().typedPressStars(), std::nullopt);

    // A scrape lands while the form is open: what the user did not touch keeps its new value.
    Game scraped = stored(sonic);
    // The open form still holds the genre and developer loaded before this update. Writing the
    // whole form back would undo the scrape, so save has to apply just the changed fields to the
    // library's current game.
    scraped.genere = QStringLiteral("Action");
    scraped.sviluppatore = QStringLiteral("Sonic Team");
    library->update(scraped);
    state.setFormText(Field::year, "1992");
    state.save();
    Game saved = stored(sonic);
    EXPECT_EQ(saved.anno, 1992);
    EXPECT_EQ(saved.genere, "Action");
    EXPECT_EQ(saved.sviluppatore, "Sonic Team");

    // The next edit starts from the library as it is now.
    state.startEditing();
    EXPECT_EQ(state.form().text(Field::genre), "Action");
    EXPECT_EQ(state.form().text(Field::year), "1992");
}

TEST_F(GameInfoPanelStateTest, SwitchingGameWhileEditingDropsTheEdits)
{
    GameInfoPanelState state = makeState();
    QSignalSpy editing(&state, &GameInfoPanelState::editingChanged);
    state.setGameId(sonic.id);
    state.startEditing();
    state.setFormText(Field::genre, "Shooter");
    state.setGameId(contra.id);
    EXPECT_FALSE(state.isEditing());
    // One signal comes from startEditing and one from the switch that ended editing. Choosing the
    // first game emitted none, as no edit was open.
    EXPECT_EQ(editing.size(), 2);
    // The same id again changes nothing.
    state.setGameId(contra.id);
    EXPECT_EQ(editing.size(), 2);
    state.setGameId(sonic.id);
    state.startEditing();
    // The form is loaded afresh, so the dropped genre does not come back with the game.
    EXPECT_EQ(state.form().text(Field::genre), "Platform");
    EXPECT_EQ(stored(sonic).genere, "Platform");
}

TEST_F(GameInfoPanelStateTest, FollowsOnlyItsOwnGameInTheLibrary)
{
    GameInfoPanelState state = makeState();
    // The panel reads the game each time it is told to.
    int shownReads = 0;
    // Connected before the first setGameId, so that call already counts as the first of the
    // shownReads.
    QObject::connect(&state, &GameInfoPanelState::gameChanged, [&] {
        ++shownReads;
        state.currentGame();
    });
    const QUuid gone = QUuid::createUuid();
    state.setGameId(gone);
    EXPECT_EQ(state.currentGame(), std::nullopt);
    EXPECT_EQ(state.text(QStringLiteral("game_not_found")), "Game not found");

    // Another game changes: nothing is read.
    const int before = reads;
    // The copy keeps contra's id, which is what lets the state tell that the change is not about
    // its own game.
    Game edited = contra;
    edited.genere = QStringLiteral("Run and gun");
    library->update(edited);
    EXPECT_EQ(reads, before);
    EXPECT_EQ(shownReads, 1);

    // The id comes back to the library: the game shows again.
    const Game back = GameBuilder(sonic).id(gone).titolo(QStringLiteral("Sonic 2"));
    library->replaceAll({sonic, contra, back}, false);
    EXPECT_EQ(shownReads, 2);
    // The single read is the one made by the connected slot; the state does not read the game
    // again by itself.
    EXPECT_EQ(reads, before + 1);
    ASSERT_TRUE(state.currentGame());
    EXPECT_EQ(state.currentGame()->titolo, "Sonic 2");

    // A save while the game has gone writes nothing and leaves edit mode.
    state.startEditing();
    state.setFormText(Field::year, "2000");
    // The game is removed after the form was opened and changed, so save finds nothing to write to
    // and must not add the game back.
    library->replaceAll({sonic, contra}, false);
    state.save();
    EXPECT_FALSE(state.isEditing());
    EXPECT_EQ(library->game(gone), std::nullopt);
}

// Neither flag is set on contra at first. An absent flag counts as off, so the first toggle stores
// true, and the second stores an explicit false rather than clearing the value.
TEST_F(GameInfoPanelStateTest, FavouriteAndCompletedToggleFromAbsent)
{
    GameInfoPanelState state = makeState();
    state.setGameId(contra.id);
    state.toggleFavorite();
    EXPECT_EQ(stored(contra).favorite, true);
    state.toggleFavorite();
    EXPECT_EQ(stored(contra).favorite, false);
    state.toggleCompleted();
    EXPECT_EQ(stored(contra).completato, true);
    state.toggleCompleted();
    EXPECT_EQ(stored(contra).completato, false);
}

TEST_F(GameInfoPanelStateTest, ViewRowsShowDashesForAbsentTexts)
{
    struct Case {
        GameInfoPanelState::InfoRow row;
        Game game;
        QString shown;
    };
    using Row = GameInfoPanelState::InfoRow;
    // The dash stands for an absent value only: a genre that is present but empty shows as empty
    // text. The score of 33 halves to 16.5 and loses its fraction, giving 16/20.
    const Case cases[] = {
        {Row::originalTitle, contra, "Contra"},
        {Row::originalTitle, GameBuilder(contra).titoloOriginale(QStringLiteral("魂斗羅")), "魂斗羅"},
        {Row::year, contra, "1987"},
        {Row::genre, contra, "\u2014"},
        {Row::genre, GameBuilder(contra).genere(QString()), ""},
        {Row::pressScore, GameBuilder(contra).famitsuScore(33), "16/20"},
        {Row::pressScore, contra, "\u2014"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameInfoPanelState::infoValue(c.game, c.row), c.shown) << int(c.row);
}

TEST_F(GameInfoPanelStateTest, DatesFollowTheLanguage)
{
    GameInfoPanelState state = makeState();
    const QDateTime date(QDate(2024, 3, 9), QTime(21, 5));
    // The language changes after the state was built, so formatDate has to look it up at each call
    // instead of keeping the first one.
    context->localization.setLanguage(SupportedLanguage::en);
    const QString english = state.formatDate(date);
    context->localization.setLanguage(SupportedLanguage::it);
    const QString italian = state.formatDate(date);
    // Month first in English, day first with leading zeros in Italian. Only the start is compared,
    // so the separator before the time does not matter.
    EXPECT_TRUE(english.startsWith("3/9/24")) << english.toStdString();
    EXPECT_TRUE(italian.startsWith("09/03/24")) << italian.toStdString();
    EXPECT_TRUE(italian.contains("21:05")) << italian.toStdString();
    // The panel's texts follow too.
    EXPECT_EQ(state.text(QStringLiteral("information")), "Informazioni");
}
