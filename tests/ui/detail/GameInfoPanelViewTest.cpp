/*
 * Drives the detail panel with real mouse clicks and key presses inside a shown main window, then
 * checks the widgets, the library in memory and the JSON file on disk. The fixture opens the
 * browser page on two games and waits for the panel to appear. Tests select a game in the list,
 * and the panel's state follows the selection and refills the rows. Widgets are found by object
 * name, so renaming one breaks these tests. Library changes show at once, while the file is
 * written later and has to be polled.
 */
#include "ui/detail/GameInfoPanel.h"

#include "support/QStringPrinter.h"
#include "ui/ElidedLabel.h"
#include "ui/WindowContextFixture.h"
#include "ui/browser/BrowserModel.h"
#include "ui/browser/ConsoleListSidebar.h"
#include "ui/browser/GameBrowserView.h"
#include "ui/detail/StarRatingView.h"
#include "ui/main/ContentView.h"
#include "ui/main/MainWindow.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

class GameInfoPanelViewTest : public WindowContextFixture {
  protected:
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        configureRoot();
        makeContext();
        // The tests also expect a year of 1991 and a voto of 7, which are not set here but come
        // with the game that game() builds.
        Game contra = game(QStringLiteral("Contra"), addROM(QStringLiteral("NES/contra.nes")),
                           QStringLiteral("NES"), QStringLiteral("nestopia"));
        contra.genere = QStringLiteral("Run and gun");
        contra.famitsuScore = 34;
        Game zelda = game(QStringLiteral("Zelda"), addROM(QStringLiteral("NES/zelda.nes")),
                          QStringLiteral("NES"), QStringLiteral("nestopia"));
        zelda.titoloOriginale = QStringLiteral("ゼルダの伝説");
        zelda.completato = true;
        // The library is filled before the window exists, so the page finds the games when it
        // first loads.
        library->replaceAll({contra, zelda}, false);
        library->setCacheWarm(true);
        window = std::make_unique<MainWindow>([] { return false; });
        page = new ContentView(*context, window->frontendState(*context), window->presenter());
        window->resize(1400, 860);
        window->showPage(page);
        window->show();
        // The page creates its browser while events run, so browser() can still be null here. If
        // the wait fails, the fatal assertion also keeps the test body from running with null
        // pointers.
        ASSERT_TRUE(processEventsUntil(
            [this] { return page->browser() && page->browser()->infoPanel()->isVisible(); }));
        browser = page->browser();
        panel = browser->infoPanel();
    }
    void TearDown() override
    {
        // The window goes before the base fixture cleans up, because its page was built on the
        // context. The page, browser and panel pointers must not be used afterwards.
        window.reset();
        WindowContextFixture::TearDown();
    }

    // Searches the panel's whole widget tree by type and object name. A missing widget is recorded
    // as a failure and returned as null; a fatal assertion cannot be used in a function that
    // returns a value.
    template <typename T> T* child(const char* name) const
    {
        T* found = panel->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    QString shown(const char* row) const { return child<ElidedLabel>(row)->text(); }
    void click(const char* button) const { QTest::mouseClick(child<QToolButton>(button), Qt::LeftButton); }
    // Types through key events, as a user would, because QLineEdit emits textEdited for those but
    // not for setText. An empty text leaves just the deletion.
    void retype(const char* field, const QString& text) const
    {
        QLineEdit* edit = child<QLineEdit>(field);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    // The game as Library.json holds it.
    std::optional<Game> saved(const QUuid& id) const
    {
        // Gives no value when the file cannot be opened or parsed, or lacks the game, so callers
        // can poll it until the write arrives.
        QFile file(libraryPath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        for (const Game& game : gamesFromJsonData(file.readAll()).value_or(QList<Game>()))
            if (game.id == id)
                return game;
        return std::nullopt;
    }
    // Clicks at the row's place in the viewport, so the row has to be scrolled into view. A title
    // that matches no row clicks nothing and leaves the selection as it was.
    void select(const QString& title) const
    {
        QListView* list = browser->gameList();
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()->index(row, 0).data().toString() == title)
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualRect(list->model()->index(row, 0)).center());
    }

    std::unique_ptr<MainWindow> window;
    ContentView* page = nullptr;
    GameBrowserView* browser = nullptr;
    GameInfoPanel* panel = nullptr;
};

} // namespace

TEST_F(GameInfoPanelViewTest, ThePanelShowsEditsAndMarksTheSelectedGame)
{
    select(QStringLiteral("Contra"));
    const QUuid contra = *browser->model().selectedGameID();
    ASSERT_EQ(panel->state().gameId(), contra);
    EXPECT_EQ(browser->findChild<QScrollArea*>(QStringLiteral("rightPane"))->widget(), panel);
    EXPECT_EQ(shown("info_originalTitle"), "Contra");
    EXPECT_EQ(shown("info_year"), "1991");
    EXPECT_EQ(shown("info_genre"), "Run and gun");
    EXPECT_EQ(shown("info_origin"), "\u2014");
    // The stored 34 is halved to 17, and 17 of 20 is 4.25 of five stars, shown as 4.5.
    EXPECT_EQ(shown("info_pressScore"), "17/20");
    EXPECT_EQ(child<StarRatingView>("info_rating")->rating(), 4.5);
    EXPECT_FALSE(child<QWidget>("completedLabel")->isVisible());
    EXPECT_FALSE(child<QWidget>("editForm")->isVisible());
    ShellFixture::screenshot(*window, QStringLiteral("info-panel-view"));
    // The view's stars ignore taps.
    auto* shownStars = child<StarRatingView>("info_rating");
    QTest::mouseClick(shownStars, Qt::LeftButton, {}, shownStars->starRect(0).center());
    EXPECT_EQ(shownStars->rating(), 4.5);
    // The voto of 7 stands for 3.5 stars, yet the panel shows 4.5: a press score hides the user's
    // own rating without changing it.
    EXPECT_EQ(library->game(contra)->voto, 7);

    // Edit: a signed year and a press score above the scale.
    click("editButton");
    ASSERT_TRUE(child<QWidget>("editForm")->isVisible());
    EXPECT_FALSE(child<QWidget>("infoRows")->isVisible());
    EXPECT_EQ(child<QLineEdit>("edit_year")->text(), "1991");
    EXPECT_EQ(child<QLineEdit>("edit_pressScore")->placeholderText(), "0-20");
    EXPECT_EQ(child<QLineEdit>("edit_pressScore")->width(), 80);
    retype("edit_year", QStringLiteral("+1994"));
    retype("edit_pressScore", QStringLiteral("25"));
    // The stars follow the typed press score and cannot be set by hand meanwhile.
    auto* stars = child<StarRatingView>("ratingEditor");
    EXPECT_FALSE(stars->isEditable());
    // 25 out of 20 draws five full stars.
    EXPECT_EQ(stars->rating(), 6.5);
    QTest::mouseClick(stars, Qt::LeftButton, {}, stars->starRect(0).center());
    EXPECT_EQ(stars->rating(), 6.5);
    ShellFixture::screenshot(*window, QStringLiteral("info-panel-edit"));
    // The same button opens the form and, while it is open, saves it.
    click("editButton");
    EXPECT_FALSE(panel->state().isEditing());
    EXPECT_EQ(shown("info_year"), "1994");
    // The saved score is limited to 40, which is 20 of 20.
    EXPECT_EQ(shown("info_pressScore"), "20/20");
    // The library writes its file some time after the save, so the test runs events until the new
    // year appears there.
    ASSERT_TRUE(processEventsUntil([&] { return saved(contra) && saved(contra)->anno == 1994; }));
    EXPECT_EQ(saved(contra)->famitsuScore, 40);
    EXPECT_EQ(saved(contra)->userEdited, true);

    // Without a press score the stars are the user's, set by taps.
    click("editButton");
    retype("edit_pressScore", QString());
    ASSERT_TRUE(stars->isEditable());
    // The form was opened with a press score of 20 of 20, so its stars start at 5.0 once the field
    // is emptied.
    EXPECT_EQ(stars->rating(), 5.0);
    // The centre of the third star counts as two and a half stars, which is stored as a voto of 5.
    QTest::mouseClick(stars, Qt::LeftButton, {}, stars->starRect(2).center());
    EXPECT_EQ(stars->rating(), 2.5);
    click("editButton");
    EXPECT_EQ(library->game(contra)->voto, 5);
    EXPECT_EQ(library->game(contra)->famitsuScore, std::nullopt);
    // With the press score gone, the rows fall back to voto, and 5 gives 2.5 stars.
    EXPECT_EQ(child<StarRatingView>("info_rating")->rating(), 2.5);

    // The heart and the seal.
    click("favoriteButton");
    EXPECT_EQ(library->game(contra)->favorite, true);
    ASSERT_TRUE(processEventsUntil([&] { return saved(contra) && saved(contra)->favorite == true; }));
    click("completedButton");
    EXPECT_EQ(library->game(contra)->completato, true);
    EXPECT_TRUE(child<QWidget>("completedLabel")->isVisible());
    ShellFixture::screenshot(*panel, QStringLiteral("info-panel-marked"));

    // Another game: its data, and edit mode ends without saving.
    click("editButton");
    retype("edit_genre", QStringLiteral("Shooter"));
    // Selecting another game while the form is open drops the typed genre; the last line of the
    // test checks that the first game kept its own.
    select(QStringLiteral("Zelda"));
    EXPECT_EQ(panel->state().gameId(), browser->model().selectedGameID());
    EXPECT_FALSE(panel->state().isEditing());
    EXPECT_EQ(shown("info_originalTitle"), "ゼルダの伝説");
    EXPECT_EQ(shown("info_genre"), "\u2014");
    EXPECT_EQ(shown("info_pressScore"), "\u2014");
    // This game has no press score, so the stars come from its voto: 7 gives 3.5.
    EXPECT_EQ(child<StarRatingView>("info_rating")->rating(), 3.5);
    EXPECT_TRUE(child<QWidget>("completedLabel")->isVisible());
    EXPECT_EQ(library->game(contra)->genere, "Run and gun");
}

TEST_F(GameInfoPanelViewTest, AGameMissingFromTheLibraryShowsANoticeUntilItReturns)
{
    // This panel stands outside the browser but shares the context, so no selection changes its
    // game and the test can give it an id the library lacks.
    GameInfoPanel alone(*context, window->presenter());
    alone.resize(420, 600);
    alone.show();
    const Game back = GameBuilder().titolo(QStringLiteral("Metroid")).system(QStringLiteral("NES"));
    alone.state().setGameId(back.id);
    auto* notice = alone.findChild<QWidget*>(QStringLiteral("gameMissingView"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(alone.findChild<QLabel*>(QStringLiteral("gameMissingText"))->text(), "Game not found");
    ShellFixture::screenshot(alone, QStringLiteral("info-panel-missing"));

    // Appends the game to those already there, since replaceAll would otherwise drop them. No
    // events are run before the checks, so the panel has to react within the call.
    library->replaceAll(library->games() + QList<Game>{back}, false);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(alone.findChild<ElidedLabel*>(QStringLiteral("info_originalTitle"))->text(), "Metroid");
}

// Text from the library is drawn as it stands, never as markup.
TEST_F(GameInfoPanelViewTest, MetadataIsShownAsPlainText)
{
    Game game = *library->game(panel->state().gameId());
    game.genere = QStringLiteral("<b>Shooter</b>");
    library->update(game);
    EXPECT_EQ(shown("info_genre"), "<b>Shooter</b>");
    // A value too long for its row is cut at the tail, on one line.
    game.origine = QStringLiteral("Japan\n") + QString(200, QLatin1Char('x')) + QStringLiteral("END");
    library->update(game);
    const auto* origin = child<ElidedLabel>("info_origin");
    EXPECT_EQ(origin->text(), *game.origine);
    // The line break is drawn as a space, while text() still returns the value unchanged.
    EXPECT_TRUE(origin->shownText().startsWith("Japan x")) << origin->shownText().toStdString();
    EXPECT_TRUE(origin->shownText().endsWith(QStringLiteral("…")));
    EXPECT_LE(origin->fontMetrics().horizontalAdvance(origin->shownText()), origin->width());
    // A QLabel detects markup in its text by default, so each label with text must have been set
    // to plain text. The search also covers hidden labels, such as those of the missing-game
    // notice.
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
}
