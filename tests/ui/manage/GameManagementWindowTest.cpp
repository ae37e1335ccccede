/*
 * Drives the game management sheet in a real main window with simulated clicks and keys, then
 * checks the library, the ROM files and the widgets. Each test posts the event that opens the
 * sheet, waits until it is visible and finds its parts by object name. Rows are drawings until
 * edited, so clicks on them are aimed with the delegate's own layout. Messages and forms open over
 * the sheet without blocking, and a test waits for each to be gone before it goes on. Screenshots
 * are taken at the steps where the look matters.
 */
#include "ui/manage/SimpleGameManagementView.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "support/FileTree.h"
#include "support/QStringPrinter.h"
#include "ui/WindowContextFixture.h"
#include "ui/WindowPresenter.h"
#include "ui/main/ContentView.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowState.h"
#include "ui/manage/AddGameFormState.h"
#include "ui/manage/AddNewGameView.h"
#include "ui/manage/GameItemRowDelegate.h"
#include "ui/manage/GameManagementModel.h"
#include "ui/manage/GameManagementState.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The main window showing the frontend over three Neo Geo games in the ROM root.
class GameManagementWindowTest : public WindowContextFixture {
  protected:
    // The library is filled before the page is built, so the window opens on these games. They are
    // passed with Eclair last, but the library puts it between the two Blast titles.
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        configureRoot();
        makeContext();
        library->replaceAll({game(QStringLiteral("Blast Zone"), addROM(QStringLiteral("NeoGeoAES/blast.zip")),
                                  QStringLiteral("Neo Geo"), QStringLiteral("fbneo")),
                             game(QStringLiteral("Mega Blast"), addROM(QStringLiteral("NeoGeoAES/mega.zip")),
                                  QStringLiteral("Neo Geo"), QStringLiteral("fbneo")),
                             game(QStringLiteral("Eclair"), addROM(QStringLiteral("NeoGeoCD/eclair.chd")),
                                  QStringLiteral("Neo Geo CD"), QStringLiteral("neocd"))},
                            false);
        library->setCacheWarm(true);
        window = std::make_unique<MainWindow>([] { return false; });
        // The page gets its state and presenter from the window, so the window has to exist first.
        page = new ContentView(*context, window->frontendState(*context), window->presenter());
        window->resize(1280, 800);
        window->showPage(page);
        window->show();
    }
    void TearDown() override
    {
        // The window goes first, while the context and library its page refers to still exist.
        window.reset();
        drainEvents();
        // Ordinary event processing does not carry out deferred deletes posted outside an event
        // loop, so they are sent explicitly. Widgets waiting to be deleted are then gone before
        // the base fixture takes down what they use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WindowContextFixture::TearDown();
    }
    // The open sheet, or null when no dialog is showing or the current one is of another type.
    // That makes it usable as a condition while waiting for the sheet to open or close.
    SimpleGameManagementView* sheet() const
    {
        return qobject_cast<SimpleGameManagementView*>(window->presenter().currentDialog());
    }
    // Finds a descendant at whatever depth by type and object name together, and gives null when
    // either does not match.
    template <typename T> static T* part(QWidget* root, const char* name)
    {
        return root->findChild<T*>(QString::fromLatin1(name));
    }
    // Clicks a part of a row drawn in display mode.
    static void clickRow(SimpleGameManagementView& view, int row, QRect GameItemRowDelegate::Layout::*where)
    {
        drainEvents(); // the list laid out anew
        // The row is that of the list as filtered now, not an index in the library.
        const QModelIndex index = view.model().index(row);
        // The same layout function that places the drawn parts gives the target, so the click
        // follows any change in the design. The member pointer names the part, for example the
        // pencil.
        const GameItemRowDelegate::Layout parts =
            view.rows().layout(view.list().visualRect(index), view.list().font(), index);
        // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
        // list itself. Nothing is scrolled here, so the row has to be in view.
        QTest::mouseClick(view.list().viewport(), Qt::LeftButton, {}, (parts.*where).center());
    }
    // Titles as the library holds them, whatever the sheet's filter is showing.
    QStringList titles() const
    {
        QStringList shown;
        for (const Game& each : library->games())
            shown << each.titolo;
        return shown;
    }

    std::unique_ptr<MainWindow> window;
    // Not deleted by the tests: it is handed to the window and is used only while that lives.
    ContentView* page = nullptr;
};

} // namespace

// One long session in a single sheet: filter, edit, refused and accepted rename, delete, add and
// close. Later steps rely on the library as the earlier ones left it, so their order matters.
TEST_F(GameManagementWindowTest, TheEventOpensTheSheetWhoseRowsEditDeleteAndAdd)
{
    AppEventBus::post(AppEvent::showGameManager);
    // Posting the event does not promise that the sheet is there on return, so its presence is
    // awaited before it is used.
    ASSERT_TRUE(processEventsUntil([this] { return sheet() && sheet()->isVisible(); }));
    // This reference holds until the sheet is closed at the end of the test.
    SimpleGameManagementView& view = *sheet();
    MainWindowState& state = page->state();
    EXPECT_TRUE(state.isShowing(MainWindowState::Sheet::gameManagement));
    EXPECT_GE(view.width(), SimpleGameManagementView::minimumWidth);
    EXPECT_GE(view.height(), SimpleGameManagementView::minimumHeight);
    EXPECT_EQ(part<QLabel>(&view, "gameManagementTitle")->text(),
              LocalizationManager::shared().localized(QStringLiteral("manage_games")));
    EXPECT_EQ(part<QLabel>(&view, "gameManagementCount")->text(), QStringLiteral("3 games"));
    EXPECT_EQ(view.model().rowCount(), 3);
    // Rows in display mode are drawings, not widgets.
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("gameItemRow")));
    // Layout and painting still pending are finished first, so the picture shows the settled
    // sheet.
    drainEvents();
    screenshot(view, QStringLiteral("game-management-list"));

    // The filter and its clear button.
    auto* search = part<QLineEdit>(&view, "gameManagementSearch");
    auto* clear = part<QPushButton>(&view, "gameManagementClear");
    EXPECT_FALSE(clear->isVisible());
    QTest::keyClicks(search, QStringLiteral("BLAST"));
    // Blast Zone and Mega Blast match and Eclair drops out, while the count label goes on giving
    // the whole library.
    EXPECT_EQ(view.model().rowCount(), 2);
    EXPECT_EQ(part<QLabel>(&view, "gameManagementCount")->text(), QStringLiteral("3 games"));
    EXPECT_TRUE(clear->isVisible());
    // Return often presses a default button in a dialog; here it must leave the sheet open.
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_TRUE(view.isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(view.model().rowCount(), 3);

    // Editing the first row: Return in a field saves nothing; an edit elsewhere leaves the row alone.
    const Game blast = library->games().at(0);
    clickRow(view, 0, &GameItemRowDelegate::Layout::pencil);
    // The editor is looked up by game id and not by row, so it can still be found if the order of
    // rows changes.
    QWidget* editor = view.editorOf(blast.id);
    ASSERT_TRUE(editor);
    auto* title = part<QLineEdit>(editor, "gameRowTitle");
    auto* fileName = part<QLineEdit>(editor, "gameRowRomFileName");
    EXPECT_EQ(title->text(), QStringLiteral("Blast Zone"));
    EXPECT_EQ(fileName->text(), QStringLiteral("blast.zip"));
    EXPECT_EQ(part<QLabel>(editor, "gameRowBadge")->text(), QStringLiteral("Neo Geo"));
    // Selecting first makes the typed text replace the old title and not add to it.
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Blast Zone II"));
    fileName->selectAll();
    // The colon makes this name unacceptable, but typing it raises no objection; the refusal comes
    // with Save.
    QTest::keyClicks(fileName, QStringLiteral("a:b.zip"));
    // Return is pressed in both fields, and the library must still have the old title after
    // pending events have run.
    QTest::keyClick(fileName, Qt::Key_Return);
    QTest::keyClick(title, Qt::Key_Return);
    drainEvents();
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(library->games().at(0).titolo, QStringLiteral("Blast Zone"));
    // The library keeps title order: Blast Zone, Eclair, Mega Blast.
    Game mega = library->games().at(2);
    ASSERT_EQ(mega.titolo, QStringLiteral("Mega Blast"));
    mega.voto = 2;
    // This refreshes another row in the list. The editor must remain the very same widget with the
    // unsaved title in it, or typing would be lost whenever the library changes.
    library->update(mega);
    ASSERT_EQ(view.editorOf(blast.id), editor);
    EXPECT_EQ(title->text(), QStringLiteral("Blast Zone II"));
    drainEvents();
    screenshot(view, QStringLiteral("game-management-edited-row"));

    // A refused name shows the alert over the sheet and keeps the row in edit mode.
    QTest::mouseClick(part<QPushButton>(editor, "gameRowSave"), Qt::LeftButton);
    // The alert can be looked up right after the click because showing it does not block; a modal
    // loop would have kept the click from returning.
    auto* alert = view.findChild<QMessageBox*>(QStringLiteral("gameRowRenameError"));
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), QStringLiteral("The file name can't contain “/” or “:”."));
    QTest::mouseClick(part<QPushButton>(alert, "gameRowRenameErrorOk"), Qt::LeftButton);
    // Waits until the alert no longer exists, not merely until it is hidden, so that a later
    // lookup by name cannot find the old one.
    ASSERT_TRUE(processEventsUntil(
        [&view] { return !view.findChild<QMessageBox*>(QStringLiteral("gameRowRenameError")); }));
    EXPECT_EQ(library->games().at(0).titolo, QStringLiteral("Blast Zone"));

    // The editor is still open with the new title in it, so correcting the file name is enough for
    // the next save to take both.
    fileName->selectAll();
    QTest::keyClicks(fileName, QStringLiteral("blast2.zip"));
    QTest::mouseClick(part<QPushButton>(editor, "gameRowSave"), Qt::LeftButton);
    EXPECT_EQ(library->games().at(0).titolo, QStringLiteral("Blast Zone II"));
    // Only the last part of the path changes: blast.zip becomes blast2.zip in the same folder, on
    // disk as well as in the library.
    EXPECT_EQ(library->games().at(0).rom, roms() + QStringLiteral("/NeoGeoAES/blast2.zip"));
    EXPECT_TRUE(QFile::exists(roms() + QStringLiteral("/NeoGeoAES/blast2.zip")));
    EXPECT_FALSE(QFile::exists(blast.rom));
    // The editor may outlive the click for a moment, and row clicks should not start before it is
    // gone.
    ASSERT_TRUE(processEventsUntil([&view, &blast] { return !view.editorOf(blast.id); }));

    // Delete through the confirmation: cancel keeps the game, Delete removes the entry only.
    clickRow(view, 2, &GameItemRowDelegate::Layout::remove);
    QMessageBox* confirmation = view.deleteConfirmation();
    ASSERT_TRUE(confirmation);
    EXPECT_TRUE(confirmation->isVisible());
    EXPECT_EQ(confirmation->parentWidget(), &view);
    EXPECT_TRUE(confirmation->text().contains(QStringLiteral("Mega Blast")));
    QTest::mouseClick(part<QPushButton>(confirmation, "gameManagementDeleteCancel"), Qt::LeftButton);
    // The cancelled question has to be gone before the next request, since the lookup below must
    // return a new one.
    ASSERT_TRUE(processEventsUntil([&view] { return !view.deleteConfirmation(); }));
    drainEvents();
    EXPECT_EQ(library->games().size(), 3);
    clickRow(view, 2, &GameItemRowDelegate::Layout::remove);
    // The earlier pointer refers to a box that no longer exists, so it is fetched again.
    confirmation = view.deleteConfirmation();
    ASSERT_TRUE(confirmation);
    QTest::mouseClick(part<QPushButton>(confirmation, "gameManagementDeleteConfirm"), Qt::LeftButton);
    // The entry may leave the library after the click has returned. The ROM file itself must
    // survive, as checked below.
    ASSERT_TRUE(processEventsUntil([this] { return library->games().size() == 2; }));
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Blast Zone II"), QStringLiteral("Eclair")}));
    EXPECT_TRUE(QFile::exists(mega.rom));
    EXPECT_EQ(part<QLabel>(&view, "gameManagementCount")->text(), QStringLiteral("2 games"));

    // The add-game form over the sheet.
    QTest::mouseClick(part<QPushButton>(&view, "gameManagementAdd"), Qt::LeftButton);
    AddNewGameView* form = view.addGameForm();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->parentWidget(), &view);
    EXPECT_GE(form->width(), AddNewGameView::minimumWidth);
    auto* save = part<QPushButton>(form, "addGameSave");
    // A new form has neither title nor ROM, and Save stays off until both are filled in; the title
    // alone, typed below, does not enable it.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(part<QLineEdit>(form, "addGameDeveloper")->text(), QStringLiteral("SNK"));
    // The year is shown in the form's locale, which may group digits, as in "1,990", so the
    // expected text is made with the same locale.
    EXPECT_EQ(part<QLineEdit>(form, "addGameYear")->text(), form->locale().toString(1990));
    EXPECT_EQ(part<QLineEdit>(form, "addGameCore")->text(), QStringLiteral("fbneo"));
    auto* system = part<QComboBox>(form, "addGameSystem");
    // Index 1 is the second system, Neo Geo CD, and choosing it must change the core field as
    // well.
    system->setCurrentIndex(1);
    EXPECT_EQ(part<QLineEdit>(form, "addGameCore")->text(), QStringLiteral("neocd"));
    QTest::keyClicks(part<QLineEdit>(form, "addGameTitle"), QStringLiteral("Pulstar"));
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClicks(part<QLineEdit>(form, "addGameRom"), QStringLiteral("/nowhere/pulstar.chd"));
    EXPECT_TRUE(save->isEnabled());
    auto* year = part<QLineEdit>(form, "addGameYear");
    year->selectAll();
    // Typed the way the locale writes it, possibly as "12,345", and read back as the plain number
    // 12345.
    QTest::keyClicks(year, form->locale().toString(12345));
    EXPECT_EQ(form->state().anno(), 12345);
    // The description is taken when the game is saved, not copied into the form at every key.
    QSignalSpy formChanges(&form->state(), &AddGameFormState::changed);
    QTest::keyClicks(part<QPlainTextEdit>(form, "addGameDescription"),
                     QStringLiteral("Side-scrolling shooter"));
    EXPECT_EQ(formChanges.size(), 0);
    drainEvents();
    screenshot(*form, QStringLiteral("game-management-add-form"));
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([this] { return library->games().size() == 3; }));
    // Pulstar sorts after Blast Zone II and Eclair, so it is the last game and also row 2 of the
    // model.
    const Game added = library->games().last();
    EXPECT_EQ(added.titolo, QStringLiteral("Pulstar"));
    EXPECT_EQ(added.system, QStringLiteral("Neo Geo CD"));
    EXPECT_EQ(added.core, QStringLiteral("neocd"));
    EXPECT_EQ(added.anno, 12345);
    EXPECT_EQ(added.descrizione, QStringLiteral("Side-scrolling shooter"));
    EXPECT_EQ(view.model().data(view.model().index(2), GameManagementModel::gameIDRole).toUuid(), added.id);
    // Saving closes the form by itself, and the state's flag must go down with it or the form
    // would still count as open.
    ASSERT_TRUE(processEventsUntil([&view] { return !view.addGameForm(); }));
    EXPECT_FALSE(view.state().showingAddGame());

    // A cancelled form adds nothing.
    QTest::mouseClick(part<QPushButton>(&view, "gameManagementAdd"), Qt::LeftButton);
    // Opening the form again must work after a save. Its parts are looked up anew each time
    // because the earlier form has been destroyed.
    ASSERT_TRUE(view.addGameForm());
    QTest::keyClicks(part<QLineEdit>(view.addGameForm(), "addGameTitle"), QStringLiteral("Never"));
    QTest::mouseClick(part<QPushButton>(view.addGameForm(), "addGameCancel"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&view] { return !view.addGameForm(); }));
    // An addition queued by mistake would arrive here, before the size is checked.
    drainEvents();
    EXPECT_EQ(library->games().size(), 3);

    // Close clears the flag that opened the sheet.
    QTest::mouseClick(part<QPushButton>(&view, "gameManagementClose"), Qt::LeftButton);
    // From here on the sheet must not be touched through the view reference; the presenter and the
    // page state are asked instead.
    ASSERT_TRUE(processEventsUntil([this] { return !window->presenter().current(); }));
    EXPECT_FALSE(state.isShowing(MainWindowState::Sheet::gameManagement));
}

// A name the scan would not take asks first: Cancel keeps the file and the row editing, "Rename
// Anyway" renames it.
TEST_F(GameManagementWindowTest, ANameTheScanDoesNotTakeIsRenamedOnlyOnceConfirmed)
{
    AppEventBus::post(AppEvent::showGameManager);
    ASSERT_TRUE(processEventsUntil([this] { return sheet() && sheet()->isVisible(); }));
    SimpleGameManagementView& view = *sheet();
    // Kept as a copy because its old path is needed after the library has taken the new one.
    const Game blast = library->games().at(0);
    clickRow(view, 0, &GameItemRowDelegate::Layout::pencil);
    QWidget* editor = view.editorOf(blast.id);
    ASSERT_TRUE(editor);
    auto* fileName = part<QLineEdit>(editor, "gameRowRomFileName");
    fileName->selectAll();
    // The ending .txt is what raises the question; the name itself has no forbidden character and
    // would otherwise be accepted.
    QTest::keyClicks(fileName, QStringLiteral("blast.txt"));
    const QString renamed = roms() + QStringLiteral("/NeoGeoAES/blast.txt");

    // Cancel has to come first. It leaves the editor and the typed name in place, so the second
    // Save asks the same question again and can then be answered the other way.
    for (const char* answer : {"gameRowRenameCancel", "gameRowRenameAnyway"}) {
        SCOPED_TRACE(answer);
        QTest::mouseClick(part<QPushButton>(editor, "gameRowSave"), Qt::LeftButton);
        auto* question = view.findChild<QMessageBox*>(QStringLiteral("gameRowUnscannedWarning"));
        ASSERT_TRUE(question);
        EXPECT_TRUE(question->isVisible());
        EXPECT_TRUE(question->text().contains(QStringLiteral(".zip, .7z"))) << question->text().toStdString();
        // Checked while the question is open, in both rounds: the second time this also proves
        // that Cancel did not rename the file.
        EXPECT_TRUE(QFile::exists(blast.rom));
        QTest::mouseClick(part<QPushButton>(question, answer), Qt::LeftButton);
        // The box must be destroyed before the next round, or the lookup by name could return the
        // answered one.
        ASSERT_TRUE(processEventsUntil(
            [&view] { return !view.findChild<QMessageBox*>(QStringLiteral("gameRowUnscannedWarning")); }));
    }
    EXPECT_FALSE(QFile::exists(blast.rom));
    EXPECT_TRUE(QFile::exists(renamed));
    // Library and disk have to agree on the new path, otherwise the game would point to a file
    // that is no longer there.
    EXPECT_EQ(library->game(blast.id)->rom, renamed);
    ASSERT_TRUE(processEventsUntil([&view, &blast] { return !view.editorOf(blast.id); }));
}

// Checks the badge in the model, in the drawn layout and in the row editor, with systems beyond
// the two Neo Geo ones and with a name too long to fit.
TEST_F(GameManagementWindowTest, EachRowIsBadgedWithItsOwnSystem)
{
    const QString longSystem =
        QStringLiteral("Arcade Prototype Boards of the Late Eighties, Europe and Japan");
    // Replaces the fixture's three games before the sheet is opened, so it is built over these
    // five.
    library->replaceAll({game(QStringLiteral("Blast Zone"), addROM(QStringLiteral("NeoGeoAES/blast.zip")),
                              QStringLiteral("Neo Geo"), QStringLiteral("fbneo")),
                         game(QStringLiteral("Eclair"), addROM(QStringLiteral("NeoGeoCD/eclair.chd")),
                              QStringLiteral("Neo Geo CD"), QStringLiteral("neocd")),
                         game(QStringLiteral("Pixel Quest"), addROM(QStringLiteral("SNES/pixel.sfc")),
                              QStringLiteral("SNES"), QStringLiteral("snes9x")),
                         game(QStringLiteral("Disc Runner"), addROM(QStringLiteral("PSX/runner.chd")),
                              QStringLiteral("PSX"), QStringLiteral("swanstation")),
                         game(QStringLiteral("Long Shot"), addROM(QStringLiteral("Arcade/long.zip")),
                              longSystem, QStringLiteral("mame"))},
                        false);
    AppEventBus::post(AppEvent::showGameManager);
    ASSERT_TRUE(processEventsUntil([this] { return sheet() && sheet()->isVisible(); }));
    SimpleGameManagementView& view = *sheet();
    ASSERT_EQ(view.model().rowCount(), 5);
    // Keyed by title so that no row order is assumed. The flag is true for Neo Geo CD alone: Disc
    // Runner is a .chd file as well, so the ending does not decide it.
    const QHash<QString, std::pair<QString, bool>> expected = {
        {QStringLiteral("Blast Zone"), {QStringLiteral("Neo Geo"), false}},
        {QStringLiteral("Eclair"), {QStringLiteral("Neo Geo CD"), true}},
        {QStringLiteral("Pixel Quest"), {QStringLiteral("SNES"), false}},
        {QStringLiteral("Disc Runner"), {QStringLiteral("PSX"), false}},
        {QStringLiteral("Long Shot"), {longSystem, false}},
    };
    // Stays at -1 until the row is met, which the assertion after the loop checks before the
    // number is used.
    int psxRow = -1;
    for (int row = 0; row < view.model().rowCount(); ++row) {
        const QModelIndex index = view.model().index(row);
        const QString title = index.data(Qt::DisplayRole).toString();
        SCOPED_TRACE(title.toStdString());
        // Looking up an unknown title would give an empty badge and false, so it is ruled out
        // first.
        ASSERT_TRUE(expected.contains(title));
        EXPECT_EQ(index.data(GameManagementModel::badgeRole).toString(), expected.value(title).first);
        EXPECT_EQ(index.data(GameManagementModel::cdGameRole).toBool(), expected.value(title).second);
        if (title == QStringLiteral("Disc Runner"))
            psxRow = row;
        // A long name is cut short, not drawn over the core.
        const GameItemRowDelegate::Layout parts =
            view.rows().layout(view.list().visualRect(index), view.list().font(), index);
        // The badge may take at most half of the card: on a card 600 wide it ends at 300 or less.
        // The core must still be left some width beside it.
        EXPECT_LE(parts.badge.width(), parts.card.width() / 2);
        EXPECT_GT(parts.core.width(), 0);
    }
    drainEvents();
    screenshot(view, QStringLiteral("game-management-badges"));
    // A second picture shows the end of the list, in case the sheet cannot hold all five rows.
    view.list().scrollToBottom();
    drainEvents();
    screenshot(view, QStringLiteral("game-management-badges-end"));

    ASSERT_GE(psxRow, 0);
    // The id is read from the model because the test keeps no game objects of its own.
    const QUuid psxID = view.model().index(psxRow).data(GameManagementModel::gameIDRole).toUuid();
    clickRow(view, psxRow, &GameItemRowDelegate::Layout::pencil);
    QWidget* editor = view.editorOf(psxID);
    ASSERT_TRUE(editor);
    // The editor shows the badge in a label of its own, separate from the drawn one, so it is
    // checked again here.
    EXPECT_EQ(part<QLabel>(editor, "gameRowBadge")->text(), QStringLiteral("PSX"));
    drainEvents();
    screenshot(view, QStringLiteral("game-management-badge-editing"));
}

// A 100-character title is cut in its row, drawn or being edited: the rows fit the sheet and
// nothing scrolls sideways, in a window of the least size and a larger one.
TEST_F(GameManagementWindowTest, ALongTitleKeepsTheRowsInsideTheSheet)
{
    const QString title = QStringLiteral("Blast Zone: The Complete Arcade Collection of the Nineties, "
                                         "Remastered with Every Lost Bonus Stages!");
    // Guards the test itself: a shortened text might fit the row and prove nothing.
    ASSERT_EQ(title.size(), 100);
    QList<Game> games;
    games << game(title, addROM(QStringLiteral("NeoGeoAES/blast.zip")), QStringLiteral("Neo Geo"),
                  QStringLiteral("fbneo"));
    // Twelve short titles make a list of 13 rows. They sort after the long one, which therefore
    // stays in row 0, where it is clicked below.
    for (int n = 1; n <= 12; ++n)
        games << game(QStringLiteral("Game %1").arg(n), addROM(QStringLiteral("NeoGeoAES/game%1.zip").arg(n)),
                      QStringLiteral("Neo Geo"), QStringLiteral("fbneo"));
    library->replaceAll(games, false);
    AppEventBus::post(AppEvent::showGameManager);
    ASSERT_TRUE(processEventsUntil([this] { return sheet() && sheet()->isVisible(); }));
    SimpleGameManagementView& view = *sheet();
    const QUuid id = games.first().id;
    for (const QSize size : {QSize(1100, 700), QSize(1400, 900)}) {
        const QString name =
            QStringLiteral("game-management-long-title-%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(name.toStdString());
        window->resize(size);
        // The sheet is forced to its least width, where a long title has the least room; the
        // height is left as the window gave it.
        view.resize(SimpleGameManagementView::minimumWidth, view.height());
        drainEvents();
        const QListView& list = view.list();
        EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
        // QRect::right is the last pixel inside the rectangle, so a row starting at 0 and 700 wide
        // ends at 699. The limit is therefore the viewport width less one.
        for (int row = 0; row < view.model().rowCount(); ++row)
            EXPECT_LE(list.visualRect(view.model().index(row)).right(), list.viewport()->width() - 1) << row;
        screenshot(view, name);
        // The editor is a real widget with its own minimum size, so it could widen the row even
        // where the drawing fits. The same limits are checked again with it open.
        clickRow(view, 0, &GameItemRowDelegate::Layout::pencil);
        QWidget* editor = view.editorOf(id);
        ASSERT_TRUE(editor);
        drainEvents();
        EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
        EXPECT_LE(editor->geometry().right(), list.viewport()->width() - 1);
        screenshot(view, name + QStringLiteral("-editing"));
        // Back to display mode without saving, so the next window size starts from drawn rows and
        // the same title.
        QTest::mouseClick(part<QPushButton>(editor, "gameRowCancel"), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&view, &id] { return !view.editorOf(id); }));
    }
}

// The game count keeps clear of Close in every language, light and dark, at the window sizes people use.
TEST_F(GameManagementWindowTest, TheCountKeepsClearOfClose)
{
    // Palette and language belong to the whole application, not to this window, so both are set
    // back at the end for the tests that follow.
    const QPalette original = QApplication::palette();
    // Two languages, two palettes and two sizes give eight passes, each with a newly opened sheet.
    for (const SupportedLanguage language : {SupportedLanguage::fr, SupportedLanguage::en})
        for (const bool dark : {false, true})
            for (const QSize size : {QSize(1100, 700), QSize(1400, 900)}) {
                // The first call fills the two text places together, the later ones the width and
                // height, so each pass has its own picture and trace.
                const QString name = QStringLiteral("game-management-header-%1-%2-%3x%4")
                                         .arg(Language::rawValue(language), dark ? u"dark" : u"light")
                                         .arg(size.width())
                                         .arg(size.height());
                SCOPED_TRACE(name.toStdString());
                // Set before the sheet is opened, so its texts and sizes are made in this language
                // from the start.
                LocalizationManager::shared().setCurrentLanguage(language);
                // From one or two given colours QPalette works out the rest, including light text
                // on the dark ones.
                QApplication::setPalette(dark ? QPalette(QColor(53, 53, 53), QColor(42, 42, 42))
                                              : QPalette(QColor(239, 239, 239)));
                window->resize(size);
                AppEventBus::post(AppEvent::showGameManager);
                ASSERT_TRUE(processEventsUntil([this] { return sheet() && sheet()->isVisible(); }));
                SimpleGameManagementView& view = *sheet();
                drainEvents();
                const auto* count = part<QLabel>(&view, "gameManagementCount");
                auto* close = part<QPushButton>(&view, "gameManagementClose");
                // Measures where the text ends, not where the label does, as a label can be wider
                // than its text. Both ends are mapped into the sheet's coordinates: text starting
                // at 200 and 60 wide ends at 260, so a Close button at 300 leaves a gap of 40.
                const int textEnd = count->mapTo(&view, QPoint(count->contentsRect().left(), 0)).x() +
                                    count->fontMetrics().horizontalAdvance(count->text());
                EXPECT_GE(close->mapTo(&view, QPoint()).x() - textEnd,
                          SimpleGameManagementView::headerSpacing);
                screenshot(view, name);
                // The sheet has to be gone before the next pass, or the wait there would be
                // satisfied by this one, made with the old language and palette.
                close->click();
                ASSERT_TRUE(processEventsUntil([this] { return !sheet(); }));
            }
    QApplication::setPalette(original);
    LocalizationManager::shared().setCurrentLanguage(SupportedLanguage::en);
}
