/*
 * Tests the lower row of the detail panel, which holds the play statistics, the badges and the
 * note. It works at three levels: cardOf turns a game and a given time into card texts, a state
 * test edits notes without widgets, and view tests click through a real main window. The row's
 * state takes its game from the panel's state, so choosing a game there also ends a note being
 * edited. Saves and resets go to the library, and the view refreshes from it.
 */
#include "ui/detail/GameLowerRow.h"

#include "support/QStringPrinter.h"
#include "ui/ElidedLabel.h"
#include "ui/ShownText.h"
#include "ui/WindowContextFixture.h"
#include "ui/WrappingLabel.h"
#include "ui/browser/BrowserModel.h"
#include "ui/browser/GameBrowserView.h"
#include "ui/browser/GameCentrePane.h"
#include "ui/detail/GameInfoPanel.h"
#include "ui/detail/GameInfoPanelState.h"
#include "ui/detail/NoteEditor.h"
#include "ui/main/ContentView.h"
#include "ui/main/MainWindow.h"
#include "ui/stats/ResetStatsConfirmation.h"

#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <memory>

namespace {

using Card = GameLowerRowState::Card;

// The placeholder the card shows for a value that cannot be given.
const QString dash = QStringLiteral("\u2014");

// Passed to cardOf as its date formatter, so the expected texts do not depend on a language or
// locale.
QString isoDate(const QDateTime& date)
{
    return date.toString(Qt::ISODate);
}

} // namespace

TEST(GameLowerRowCard, TheCardReadsCountsTimesAndDays)
{
    // A fixed time passed in as the present keeps the day counts the same whenever the test runs.
    const QDateTime now(QDate(2025, 5, 2), QTime(10, 0));
    const struct {
        const char* name;
        Game game;
        // The values are, in order: last opened, days since then, launches, total time, average
        // session, and whether there is anything to reset.
        Card card;
    } cases[] = {
        {"three sessions",
         GameBuilder().openCount(3).totalPlayTimeSeconds(3725).lastOpened(now.addSecs(-7200)),
         Card{isoDate(now.addSecs(-7200)), "Today", "3", "01:02:05", "00:20:41", true}},
        {"a day and an hour ago",
         GameBuilder().openCount(1).totalPlayTimeSeconds(360000).lastOpened(now.addSecs(-90000)),
         Card{isoDate(now.addSecs(-90000)), "1", "1", "100:00:00", "100:00:00", true}},
        {"time without launches", GameBuilder().openCount(0).totalPlayTimeSeconds(50),
         Card{dash, dash, "0", "00:00:50", dash, true}},
        {"under a second a session", GameBuilder().openCount(3).totalPlayTimeSeconds(2),
         Card{dash, dash, "3", "00:00:02", dash, true}},
        {"never played", GameBuilder(), Card{dash, dash, "0", "00:00:00", dash, false}},
        {"only a date", GameBuilder().lastOpened(now.addDays(-3)),
         Card{isoDate(now.addDays(-3)), "3", "0", "00:00:00", dash, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GameLowerRowState::cardOf(c.game, now, isoDate, QStringLiteral("Today")), c.card);
    }
}

namespace {

// The row's state over a library, for a game with a note.
class GameLowerRowStateTest : public WindowContextFixture {
  protected:
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        makeContext();
        library->replaceAll({noted, other}, false);
        // The row keeps to the panel's state, so the panel is built first. The game is chosen
        // last, when the row can already follow the change.
        panel = std::make_unique<GameInfoPanelState>(*library, context->localization);
        row = std::make_unique<GameLowerRowState>(*library, context->localization, *panel);
        panel->setGameId(noted.id);
    }
    void TearDown() override
    {
        // Destroyed in the reverse order of building, as the row was built on the panel and both
        // on the library and the context.
        row.reset();
        panel.reset();
        WindowContextFixture::TearDown();
    }

    const Game noted = GameBuilder().titolo(QStringLiteral("Noted")).note(QStringLiteral("stored"));
    const Game other = GameBuilder().titolo(QStringLiteral("Other"));
    std::unique_ptr<GameInfoPanelState> panel;
    std::unique_ptr<GameLowerRowState> row;
};

} // namespace

TEST_F(GameLowerRowStateTest, TheNoteIsSavedAsTypedAndCancelWritesNothing)
{
    // A note is stored exactly as typed, so blanks alone still count as a note. Only an empty text
    // removes it and leaves the value absent.
    const struct {
        const char* name;
        QString typed;
        bool save;
        std::optional<QString> stored;
    } cases[] = {
        {"a note", QStringLiteral("Beat it on hard"), true, QStringLiteral("Beat it on hard")},
        {"blanks kept", QStringLiteral("   "), true, QStringLiteral("   ")},
        {"empty removes it", QString(), true, std::nullopt},
        {"cancel", QStringLiteral("typed"), false, QStringLiteral("stored")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the stored note, which an earlier case may have replaced or removed.
        Game reset = noted;
        library->update(reset);
        row->startEditingNote();
        ASSERT_TRUE(row->isEditingNote());
        EXPECT_EQ(row->editedNote(), "stored");
        row->setEditedNote(c.typed);
        if (c.save)
            row->saveNote();
        else
            row->cancelNote();
        EXPECT_FALSE(row->isEditingNote());
        EXPECT_EQ(library->game(noted.id)->note, c.stored);
        EXPECT_EQ(row->shownNote(), c.stored);
    }
    // Editing again shows the stored note, not what was typed before a cancel.
    row->startEditingNote();
    EXPECT_EQ(row->editedNote(), "stored");

    // Another game leaves the editor and drops the text.
    row->setEditedNote(QStringLiteral("typed for the first"));
    // The change goes through the panel's state, not the row, which shows that the row listens to
    // it.
    panel->setGameId(other.id);
    EXPECT_FALSE(row->isEditingNote());
    EXPECT_EQ(row->editedNote(), QString());
    EXPECT_EQ(library->game(noted.id)->note, "stored");
    row->startEditingNote();
    // The second game has no note, so its editor opens empty rather than with the text typed for
    // the first.
    EXPECT_EQ(row->editedNote(), QString());
}

namespace {

// The detail panel in the real browser of the main window.
class GameLowerRowViewTest : public WindowContextFixture {
  protected:
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        configureRoot();
        makeContext();
        Game contra = game(QStringLiteral("Contra"), addROM(QStringLiteral("NES/contra.nes")),
                           QStringLiteral("NES"), QStringLiteral("nestopia"));
        contra.openCount = 3;
        // The same numbers as in the first card case, so the view should show 01:02:05 in total
        // and 00:20:41 on average.
        contra.totalPlayTimeSeconds = 3725;
        contra.lastOpened = QDateTime::currentDateTime().addSecs(-60);
        contra.completato = true;
        contra.famitsuScore = 30;
        contra.modalita = QStringLiteral("1-2 Players");
        // Holds markup on purpose, so a label that interpreted it would show a different text.
        contra.note = QStringLiteral("Konami code: <b>up up</b>");
        library->replaceAll({contra}, false);
        library->setCacheWarm(true);
        window = std::make_unique<MainWindow>([] { return false; });
        page = new ContentView(*context, window->frontendState(*context), window->presenter());
        window->resize(1400, 1000);
        window->showPage(page);
        window->show();
        // The game's own system: a reset would take it out of the recently played games.
        page->state().setSelectedConsole(ConsoleType::nes);
        // Changing the console reloads the browser, so the wait asks for the right console as well
        // as a visible panel.
        ASSERT_TRUE(processEventsUntil([this] {
            return page->browser() && page->browser()->model().currentConsole() == ConsoleType::nes &&
                   page->browser()->infoPanel()->isVisible();
        }));
        panel = page->browser()->infoPanel();
        // The game is selected after the panel appears, so its id is read once it is no longer
        // null. The library holds one game, so this is the one built above.
        ASSERT_TRUE(processEventsUntil([this] { return !panel->state().gameId().isNull(); }));
        id = panel->state().gameId();
    }
    void TearDown() override
    {
        // Deleted before the base fixture cleans up what the page was built on; page and panel
        // point into the window and end with it.
        window.reset();
        WindowContextFixture::TearDown();
    }

    template <typename T> T* child(const char* name) const
    {
        T* found = panel->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    QString shown(const char* name) const { return child<QLabel>(name)->text(); }
    // Reads the game back from the JSON file. It gives no value while the file is missing,
    // unreadable or without this game, so it can be polled. value_or returns the list by value,
    // which keeps it alive for the whole loop although the optional it came from is gone.
    std::optional<Game> saved() const
    {
        QFile file(libraryPath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        for (const Game& game : gamesFromJsonData(file.readAll()).value_or(QList<Game>()))
            if (game.id == id)
                return game;
        return std::nullopt;
    }

    std::unique_ptr<MainWindow> window;
    ContentView* page = nullptr;
    GameInfoPanel* panel = nullptr;
    QUuid id;
};

} // namespace

TEST_F(GameLowerRowViewTest, TheCardResetsAfterTheWindowsConfirmation)
{
    auto* lower = child<QWidget>("lowerRow");
    EXPECT_TRUE(lower->isVisible());
    EXPECT_EQ(shown("stat_daysSinceLastOpen"), "Today");
    EXPECT_EQ(shown("stat_openCount"), "3");
    EXPECT_EQ(shown("stat_totalPlayTime"), "01:02:05");
    EXPECT_EQ(shown("stat_averageSession"), "00:20:41");
    EXPECT_NE(shown("stat_lastOpened"), dash);
    // No pictures ship: the seal, the score and the players' text stand in.
    EXPECT_TRUE(child<QLabel>("badge_Completed")->pixmap().width() > 0);
    // A press score of 30 is halved to 15 of 20. The badges' object names carry the digits without
    // the slash or the dash.
    EXPECT_EQ(shown("badge_1520"), "15/20");
    // The hyphen stored in the game is shown as an en dash.
    EXPECT_EQ(shown("badge_12players"), "1–2 Players");
    auto* reset = child<QPushButton>("resetStatsButton");
    EXPECT_TRUE(reset->isVisible());
    EXPECT_FALSE(child<QLabel>("resetStatsNothing")->isVisible());
    // Lets pending layout and paint events finish, so the picture shows the final state.
    drainEvents();
    ShellFixture::screenshot(*lower, QStringLiteral("lower-row"));

    // Cancel keeps the numbers.
    QTest::mouseClick(reset, Qt::LeftButton);
    // The cast gives null if no dialog is open or another kind is, and the assertion then stops
    // the test before the pointer is used.
    auto* confirm = qobject_cast<ResetStatsConfirmation*>(window->presenter().currentDialog());
    ASSERT_TRUE(confirm);
    EXPECT_EQ(window->presenter().current(), ResetStatsConfirmation::sheetId);
    EXPECT_TRUE(confirm->informativeText().contains(QStringLiteral("\"Contra\"")));
    QTest::mouseClick(confirm->cancelButton(), Qt::LeftButton);
    // The presenter clears its current sheet while events run, so the test waits before it opens
    // the dialog again.
    ASSERT_TRUE(processEventsUntil([this] { return !window->presenter().current(); }));
    EXPECT_EQ(library->game(id)->openCount, 3);

    QTest::mouseClick(reset, Qt::LeftButton);
    // Fetched again because the second click opens a new confirmation; the pointer from the
    // cancelled one must not be reused.
    confirm = qobject_cast<ResetStatsConfirmation*>(window->presenter().currentDialog());
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm->resetButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([this] { return !window->presenter().current(); }));
    EXPECT_EQ(shown("stat_lastOpened"), dash);
    EXPECT_EQ(shown("stat_daysSinceLastOpen"), dash);
    EXPECT_EQ(shown("stat_openCount"), "0");
    EXPECT_EQ(shown("stat_totalPlayTime"), "00:00:00");
    EXPECT_EQ(shown("stat_averageSession"), dash);
    // After the reset neither launches nor time are left, so a notice takes the place of the
    // button.
    EXPECT_FALSE(reset->isVisible());
    EXPECT_TRUE(child<QLabel>("resetStatsNothing")->isVisible());
    EXPECT_EQ(shown("resetStatsNothing"), "No stats to reset yet");
    // The library changes at once but its file follows later, so the stored count is polled before
    // the date is checked.
    ASSERT_TRUE(processEventsUntil([this] { return saved() && saved()->openCount == 0; }));
    EXPECT_EQ(saved()->lastOpened, std::nullopt);
}

// A title, description and note far longer than any window shows (an import can bring them):
// the windows draw their start, the library keeps them whole, and the note is edited whole.
TEST_F(GameLowerRowViewTest, HugeTextsShowTheirStartAndStayWhole)
{
    // Repeats a filler until the text has at least 100000 characters. The differing starts make a
    // mix-up of title, description and note show as a failure.
    const auto huge = [](const QString& start) {
        QString text = start;
        while (text.size() < 100000)
            text += QStringLiteral("lorem ipsum dolor sit amet ");
        return text;
    };
    Game stored = *library->game(id);
    stored.titolo = huge(QStringLiteral("Contra "));
    stored.titoloOriginale = stored.titolo;
    stored.descrizione = huge(QStringLiteral("Description "));
    stored.note = huge(QStringLiteral("Note "));
    library->update(stored);
    drainEvents();
    // A shortened text is the first maximumLength characters plus one ellipsis, hence the added 1.
    // Removing that last character has to leave a true beginning of the whole text.
    const auto isShownStart = [](const QString& shown, const QString& whole) {
        return shown.size() == ShownText::maximumLength + 1 && shown.endsWith(QChar(0x2026)) &&
               whole.startsWith(shown.chopped(1));
    };
    EXPECT_TRUE(isShownStart(child<WrappingLabel>("noteText")->text(), *stored.note));
    auto* centre = page->browser()->centrePane();
    EXPECT_TRUE(isShownStart(centre->findChild<WrappingLabel*>(QStringLiteral("descriptionText"))->text(),
                             *stored.descrizione));
    auto* title = child<ElidedLabel>("info_originalTitle");
    // This label keeps the whole title in text() and shortens only what it draws. The row's width
    // may cut it before the length limit does, so the next check allows a shorter text.
    EXPECT_EQ(title->text(), stored.titolo);
    EXPECT_LE(title->shownText().size(), ShownText::maximumLength + 1);
    EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026)));
    EXPECT_TRUE(stored.titolo.startsWith(title->shownText().chopped(1)));
    EXPECT_EQ(library->game(id)->note, stored.note);
    EXPECT_EQ(library->game(id)->titolo, stored.titolo);

    // The editor holds the whole note, and saving it unchanged keeps it whole.
    QTest::mouseClick(child<QToolButton>("noteEdit"), Qt::LeftButton);
    // The editor must not be filled from the shortened label, or saving an untouched note would
    // cut it to its start.
    EXPECT_EQ(child<NoteEditor>("noteEditor")->note(), *stored.note);
    QTest::mouseClick(child<QToolButton>("noteSave"), Qt::LeftButton);
    EXPECT_EQ(library->game(id)->note, stored.note);
    EXPECT_TRUE(isShownStart(child<WrappingLabel>("noteText")->text(), *stored.note));
}

// A one-line note of a megabyte: the editor lays it out in bounded blocks, typing does not copy
// the whole note at each key, and the save stores it whole with what was typed.
TEST_F(GameLowerRowViewTest, ALongNoteIsEditedWithoutCopyingItAtEachKey)
{
    Game stored = *library->game(id);
    // 1 << 20 is 1048576 characters without a single line break, so the text itself offers no
    // place to split it.
    stored.note = QString(1 << 20, QLatin1Char('x'));
    library->update(stored);
    drainEvents();
    QTest::mouseClick(child<QToolButton>("noteEdit"), Qt::LeftButton);
    auto* editor = child<NoteEditor>("noteEditor");
    ASSERT_TRUE(editor->isVisible());
    // Walks the blocks of the editor's document. A block's length includes its separator, which is
    // taken off before comparing. The fatal assertion stops at the first block that is too long.
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next())
        ASSERT_LE(block.length() - 1, NoteEditor::defaultBlockLength);

    // Created after the editor was opened, so loading the note is not counted. The signal marks a
    // new text in the row's state, and none may come while keys are pressed.
    QSignalSpy copies(&child<GameLowerRow>("gameLowerRow")->state(), &GameLowerRowState::editedNoteChanged);
    QTest::keyClicks(editor, QStringLiteral("end"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("more"));
    EXPECT_EQ(copies.count(), 0);
    QTest::mouseClick(child<QToolButton>("noteSave"), Qt::LeftButton);
    // The text typed lands after the last character, so the editor opens with its cursor at the
    // end. The Return is saved as a line break, but the splits the editor made to bound its blocks
    // are not.
    EXPECT_EQ(library->game(id)->note, *stored.note + QStringLiteral("end\nmore"));
}

TEST_F(GameLowerRowViewTest, TheNoteIsEditedSavedAndCancelled)
{
    // Shown as it stands, never as markup.
    auto* text = child<WrappingLabel>("noteText");
    EXPECT_EQ(text->text(), "Konami code: <b>up up</b>");
    // The search by the base class QPlainTextEdit also finds the NoteEditor, which is there but
    // hidden until editing starts.
    EXPECT_FALSE(child<QPlainTextEdit>("noteEditor")->isVisible());

    QTest::mouseClick(child<QToolButton>("noteEdit"), Qt::LeftButton);
    auto* editor = child<QPlainTextEdit>("noteEditor");
    ASSERT_TRUE(editor->isVisible());
    EXPECT_FALSE(text->isVisible());
    EXPECT_FALSE(child<QToolButton>("noteEdit")->isVisible());
    EXPECT_EQ(editor->toPlainText(), "Konami code: <b>up up</b>");
    // The old note has to be selected and deleted first, or the keys typed would be added to it.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, QStringLiteral("Loop 2 is harder"));
    drainEvents();
    ShellFixture::screenshot(*child<QWidget>("lowerRow"), QStringLiteral("lower-row-note-editing"));
    QTest::mouseClick(child<QToolButton>("noteSave"), Qt::LeftButton);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(text->text(), "Loop 2 is harder");
    ASSERT_TRUE(processEventsUntil(
        [this] { return saved() && saved()->note == QStringLiteral("Loop 2 is harder"); }));

    // Cancel keeps the stored note.
    QTest::mouseClick(child<QToolButton>("noteEdit"), Qt::LeftButton);
    // The same editor widget serves each edit, so the pointer found earlier still holds. The text
    // is typed so that cancel has something to drop.
    QTest::keyClicks(editor, QStringLiteral(" and more"));
    QTest::mouseClick(child<QToolButton>("noteCancel"), Qt::LeftButton);
    EXPECT_EQ(text->text(), "Loop 2 is harder");
    EXPECT_EQ(library->game(id)->note, "Loop 2 is harder");

    // An empty note: the placeholder in the secondary colour.
    QTest::mouseClick(child<QToolButton>("noteEdit"), Qt::LeftButton);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::mouseClick(child<QToolButton>("noteSave"), Qt::LeftButton);
    // Saving an empty editor removes the note from the game instead of storing an empty one.
    EXPECT_EQ(library->game(id)->note, std::nullopt);
    EXPECT_EQ(text->text(), "No note yet");
    // The colour role tells the placeholder apart from a real note that happens to have the same
    // words.
    EXPECT_EQ(text->foregroundRole(), QPalette::PlaceholderText);
    ShellFixture::screenshot(*child<QWidget>("lowerRow"), QStringLiteral("lower-row-no-note"));
}
