/*
 * Drives the frontend page of a real main window and checks the alerts and file panels it shows. A
 * test raises a dialog flag or a message in the window's state, lets the events run, and then
 * looks at the presenter's current dialog, which is an alert box or a file dialog. Closing that
 * dialog must clear the state again and let the next queued one appear. Exports and imports run
 * asynchronously, so the tests wait until no transfer is running before they look at files,
 * library or alerts. File system, save delay and shared statistics are replaced where a test has
 * to control or record them.
 */
#include "ui/main/MainWindowDialogs.h"

#include "library/LibraryDocument.h"
#include "support/FaultyFileSystem.h"
#include "support/FileTree.h"
#include "support/GameBuilder.h"
#include "support/LogRecorder.h"
#include "support/ManualScheduler.h"
#include "support/QStringPrinter.h"
#include "support/StdoutCapture.h"
#include "ui/WindowContextFixture.h"
#include "ui/WindowPresenter.h"
#include "ui/main/AlertBox.h"
#include "ui/main/ContentView.h"
#include "ui/main/MainWindow.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>

#include <variant>

#include <sys/stat.h>

namespace {

using Dialog = MainWindowState::Dialog;
using Message = MainWindowState::Message;
using Opener = std::variant<Dialog, Message>;

// The frontend page of a real main window over a library whose shared statistics clears are
// recorded.
class MainWindowDialogsTest : public WindowContextFixture {
  protected:
    // The order matters: the environment has to be complete before the library is built from it,
    // the context refers to that library, and the page is built from the context and the window's
    // own state and presenter.
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        GameLibraryManager::Environment env = libraryEnvironment();
        // Stands in for the shared statistics: the games to be cleared are noted down instead.
        env.sync.clearStats = [this](const QList<Game>& games) { cleared.append(games); };
        // With a manual scheduler a delayed save waits until a test advances the time.
        env.scheduler = &saves;
        library = std::make_unique<GameLibraryManager>(env);
        context = std::make_unique<AppContext>(AppContext{
            *library, LocalizationManager::shared(), preferences, updates, controller, [] { return false; }});
        window = std::make_unique<MainWindow>([] { return false; });
        page = new ContentView(*context, window->frontendState(*context), window->presenter());
        window->showPage(page);
        window->show();
        drainEvents();
    }
    // The window's page was built over the context and library, so the window goes before the base
    // fixture is taken down.
    void TearDown() override
    {
        window.reset();
        WindowContextFixture::TearDown();
    }

    MainWindowState& state() { return window->frontendState(*context); }
    WindowPresenter& presenter() { return window->presenter(); }
    MainWindowDialogs& dialogs() { return *window->frontendDialogs(); }
    // Null when nothing is shown or when the current dialog is a file panel, so tests assert on it
    // before use. panel() works the same way for file dialogs.
    AlertBox* alert() { return qobject_cast<AlertBox*>(presenter().currentDialog()); }
    QFileDialog* panel() { return qobject_cast<QFileDialog*>(presenter().currentDialog()); }

    // A Dialog is a bare flag and ignores `text`; a Message is raised by storing its text. Events
    // are drained before returning, so the presenter has had its chance to show or queue the
    // sheet.
    void raise(const Opener& opener, const QString& text = QStringLiteral("Something went wrong"))
    {
        if (const auto* dialog = std::get_if<Dialog>(&opener))
            state().setShowing(*dialog, true);
        else
            state().setMessage(std::get<Message>(opener), text);
        drainEvents();
    }
    bool isRaised(const Opener& opener)
    {
        if (const auto* dialog = std::get_if<Dialog>(&opener))
            return state().isShowing(*dialog);
        return state().message(std::get<Message>(opener)).has_value();
    }
    // Gives the id under which the presenter lists the sheet as current or queued. The generic
    // lambda lets the overload of sheetId follow the type held by the variant.
    static QString idOf(const Opener& opener)
    {
        return std::visit([](auto value) { return MainWindowDialogs::sheetId(value); }, opener);
    }
    // Sorted, so the order of the buttons in the box plays no part. Expected lists must be written
    // in sorted order too: "Locate OpenBOR…" comes before "OK".
    static QStringList labels(const AlertBox& box)
    {
        QStringList texts;
        for (QAbstractButton* button : box.buttons())
            texts.append(button->text());
        texts.sort();
        return texts;
    }
    // Finds the label by the object name QMessageBox gives it. The box must have an informative
    // text, since the label is dereferenced unchecked.
    static QString informative(const AlertBox& box)
    {
        return box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))->text();
    }

    // Picks `path` in the open panel and accepts it; waits for the export or import it starts.
    void choose(const QString& path)
    {
        QFileDialog* open = panel();
        // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
        // with its own checks.
        ASSERT_TRUE(open);
        // Typed into the name field, as the user does (the field has the focus, so selectFile
        // would leave it as it is).
        auto* name = open->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(path);
        // QFileDialog::accept is protected while QDialog::accept is public. The call is virtual,
        // so the file dialog's own version still runs.
        static_cast<QDialog*>(open)->accept(); // as the panel's own button does
        drainEvents();
        // The events drained just before let the transfer start; without them the count could
        // still be 0 and the wait would end at once. The drain afterwards lets a resulting alert
        // come up.
        ASSERT_TRUE(processEventsUntil([this] { return dialogs().transfersRunning() == 0; }));
        drainEvents();
    }
    // Needs the presenter to be free: with another sheet open the panel would only be queued and
    // choose() would find none. Tests close a leftover alert first.
    void importThroughPanel(const QString& path)
    {
        raise(Dialog::backupImporter);
        choose(path);
    }

    // The file path is derived from the title, so games with different titles have different ROM
    // files.
    static Game played(const QString& title, std::optional<qint64> opens, std::optional<qint64> seconds)
    {
        Game g = game(title, QStringLiteral("/r/Arcade/") + title + QStringLiteral(".zip"),
                      QStringLiteral("Arcade"), QStringLiteral("fbneo"));
        g.openCount = opens;
        g.totalPlayTimeSeconds = seconds;
        // A game with 0 or missing opens gets no date, which keeps the record consistent.
        if (opens.value_or(0) > 0)
            g.lastOpened = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
        return g;
    }

    ManualScheduler saves; // the library's save delay
    std::unique_ptr<MainWindow> window;
    ContentView* page = nullptr;
    // Grows across resets, so a test that counts a later reset has to empty it first.
    QList<Game> cleared;
};

// A text of the window's tables (the menus share some of them).
QString text(const char* key)
{
    return LocalizationManager::shared().localized(QString::fromLatin1(key));
}

// The sheets that are alert boxes. The backup exporter and importer are left out because they open
// file panels.
const Opener alerts[] = {
    Dialog::launchUnavailable,
    Message::backupAlert,
    Dialog::openBOREngineMissingAlert,
    Message::retroArchCrash,
    Message::contentLoadFailed,
    Message::romsCleanup,
    Message::libraryLoadError,
    Dialog::resetAllStatsConfirmation,
    Dialog::resetStatsUnderTenMinutesConfirmation,
    Message::libraryExportFailed,
    Message::libraryImportFailed,
};

} // namespace

TEST_F(MainWindowDialogsTest, EachAlertShowsItsTextsAndIsClearedHoweverItCloses)
{
    enum class Close { button, escape, dismiss };
    // Maps a sheet id to the heading and the sorted button labels.
    const QMap<QString, QPair<QString, QStringList>> expected = {
        {idOf(Dialog::launchUnavailable), {QStringLiteral("Game Unavailable"), {QStringLiteral("OK")}}},
        {idOf(Message::backupAlert), {QStringLiteral("Launch Error"), {QStringLiteral("OK")}}},
        {idOf(Dialog::openBOREngineMissingAlert),
         {QStringLiteral("Launch Error"), {QStringLiteral("Locate OpenBOR…"), QStringLiteral("OK")}}},
        {idOf(Message::retroArchCrash), {QStringLiteral("RetroArch Error"), {QStringLiteral("OK")}}},
        {idOf(Message::contentLoadFailed),
         {QStringLiteral("Game Could Not Be Loaded"), {QStringLiteral("OK")}}},
        {idOf(Message::romsCleanup), {QStringLiteral("Library Cleaned Up"), {QStringLiteral("OK")}}},
        {idOf(Message::libraryLoadError), {QStringLiteral("Library Problem"), {QStringLiteral("OK")}}},
        {idOf(Dialog::resetAllStatsConfirmation),
         {QStringLiteral("Reset All Statistics?"), {QStringLiteral("Cancel"), text("reset_all")}}},
        {idOf(Dialog::resetStatsUnderTenMinutesConfirmation),
         {text("reset_under_10min"), {QStringLiteral("Cancel"), text("reset_under_10min")}}},
        {idOf(Message::libraryExportFailed),
         {QStringLiteral("Library Export Failed"), {QStringLiteral("OK")}}},
        {idOf(Message::libraryImportFailed),
         {QStringLiteral("Library Import Failed"), {QStringLiteral("OK")}}},
        {idOf(Message::romRootAway), {QStringLiteral("ROM folder not found"), {QStringLiteral("OK")}}},
    };
    // Contains tags on purpose: the alert has to show them literally, which is why the label's
    // text format is checked as well.
    const QString markup = QStringLiteral("<b>RetroArch</b> quit (exit code 139)");
    for (const Opener& opener : alerts) {
        // Each of the 11 alerts is raised afresh for each of the 3 ways, 33 times in all. One that
        // stayed open would block the next and fail its checks.
        for (const Close close : {Close::button, Close::escape, Close::dismiss}) {
            SCOPED_TRACE(idOf(opener).toStdString() + " " + std::to_string(int(close)));
            raise(opener, markup);
            AlertBox* box = alert();
            ASSERT_TRUE(box);
            EXPECT_EQ(presenter().current(), idOf(opener));
            EXPECT_EQ(box->parentWidget(), window.get());
            EXPECT_EQ(box->windowModality(), Qt::WindowModal);
            // The box's main text holds the alert's title; the message itself is in the
            // informative text.
            EXPECT_EQ(box->text(), expected.value(idOf(opener)).first);
            EXPECT_EQ(labels(*box), expected.value(idOf(opener)).second);
            // Only a message carries the raised text. A dialog brings its own, so there is nothing
            // to compare with `markup`.
            if (std::holds_alternative<Message>(opener)) {
                EXPECT_EQ(informative(*box), markup);
                EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))->textFormat(),
                          Qt::PlainText);
            }
            if (close == Close::button) {
                // The button that changes nothing: "OK" or "Cancel".
                QAbstractButton* quiet = box->buttonLabelled(QStringLiteral("Cancel"));
                // Only the two reset confirmations have "Cancel"; the other alerts fall back to
                // "OK".
                if (!quiet)
                    quiet = box->buttonLabelled(QStringLiteral("OK"));
                ASSERT_TRUE(quiet);
                QTest::mouseClick(quiet, Qt::LeftButton);
            } else if (close == Close::escape) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                // Closes the sheet from the program's side, with no button or key involved. The
                // state has to be cleared here too, or the alert would still count as raised.
                presenter().dismiss(idOf(opener));
            }
            drainEvents();
            EXPECT_FALSE(isRaised(opener));
            EXPECT_FALSE(presenter().current());
        }
    }
    EXPECT_TRUE(cleared.isEmpty()) << "no way of closing a confirmation resets anything";
}

TEST_F(MainWindowDialogsTest, AlertsRaisedTogetherShowOneAfterTheOtherAndWaitForAnOpenSheet)
{
    // The open panel occupies the presenter, so the two alerts raised next have to wait behind it.
    raise(Dialog::backupImporter);
    ASSERT_TRUE(panel());
    raise(Message::retroArchCrash, QStringLiteral("crash"));
    raise(Dialog::launchUnavailable);
    EXPECT_EQ(presenter().current(), idOf(Dialog::backupImporter));
    // The queue keeps the order in which the alerts were raised.
    EXPECT_EQ(presenter().queued(),
              (QStringList{idOf(Message::retroArchCrash), idOf(Dialog::launchUnavailable)}));

    // Cancelling the panel frees the presenter, and the first alert in the queue takes its place
    // once the events have run.
    panel()->reject();
    drainEvents();
    EXPECT_FALSE(state().isShowing(Dialog::backupImporter));
    ASSERT_TRUE(alert());
    EXPECT_EQ(informative(*alert()), QStringLiteral("crash"));
    screenshot(*alert(), QStringLiteral("main-window-alert"));
    // Closing the crash alert brings up the second one without anything being raised again.
    QTest::mouseClick(alert()->buttonLabelled(QStringLiteral("OK")), Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->text(), QStringLiteral("Game Unavailable"));
    QTest::keyClick(alert(), Qt::Key_Escape);
    drainEvents();
    EXPECT_FALSE(presenter().current());
    EXPECT_FALSE(state().message(Message::retroArchCrash));
}

TEST_F(MainWindowDialogsTest, TheLocateButtonClosesTheAlertThenAsksForTheEngine)
{
    QList<QWidget*> asked;
    // Replaces the real search for the engine with a recorder. The check inside runs at the moment
    // of the call, which is how the order of closing and asking is tested.
    dialogs().services().locateOpenBOR = [&](QWidget* over) {
        EXPECT_FALSE(presenter().current()) << "the alert is closed first";
        asked.append(over);
    };
    raise(Dialog::openBOREngineMissingAlert);
    ASSERT_TRUE(alert());
    QTest::mouseClick(alert()->buttonLabelled(QStringLiteral("Locate OpenBOR…")), Qt::LeftButton);
    drainEvents();
    // Asked exactly once, and over the main window, because the alert is already gone by then.
    EXPECT_EQ(asked, QList<QWidget*>{window.get()});
    EXPECT_FALSE(state().isShowing(Dialog::openBOREngineMissingAlert));
}

TEST_F(MainWindowDialogsTest, TheResetsClearWhatTheirConfirmationNames)
{
    // Two of the four fall under ten minutes: Brief with 599 seconds, and Untimed, which was
    // opened but has no time. Exact sits on the limit of 600, and Never was not opened.
    const Game brief = played(QStringLiteral("Brief"), 1, 599);
    const Game exact = played(QStringLiteral("Exact"), 1, 600);
    const Game untimed = played(QStringLiteral("Untimed"), 2, std::nullopt);
    const Game never = played(QStringLiteral("Never"), std::nullopt, std::nullopt);
    library->setGames({brief, exact, untimed, never});

    raise(Dialog::resetStatsUnderTenMinutesConfirmation);
    ASSERT_TRUE(alert());
    EXPECT_EQ(informative(*alert()),
              QStringLiteral("The statistics of 2 games played for less than 10 minutes will be cleared."));
    screenshot(*alert(), QStringLiteral("main-window-reset-confirmation"));
    QTest::mouseClick(alert()->buttonLabelled(text("reset_under_10min")), Qt::LeftButton);
    drainEvents();
    EXPECT_FALSE(state().isShowing(Dialog::resetStatsUnderTenMinutesConfirmation));
    // The reset may finish after the click has been handled, so the test waits for its effect
    // before checking the rest.
    ASSERT_TRUE(processEventsUntil([&] { return library->game(brief.id)->openCount == 0; }));
    EXPECT_FALSE(library->game(brief.id)->lastOpened);
    EXPECT_EQ(library->game(untimed.id)->openCount, 0);
    // The game on the limit keeps its statistics.
    EXPECT_EQ(library->game(exact.id)->openCount, 1);
    EXPECT_EQ(library->game(exact.id)->totalPlayTimeSeconds, 600);
    // The shared statistics are cleared for Brief and Untimed and for no other game.
    EXPECT_EQ(cleared.size(), 2);

    // With none left under ten minutes the message says 0 and confirming changes nothing.
    raise(Dialog::resetStatsUnderTenMinutesConfirmation);
    // The leading space matters: without it a text such as "10 games" would match as well.
    EXPECT_TRUE(informative(*alert()).contains(QStringLiteral(" 0 games")));
    const QList<Game> before = library->games();
    QTest::mouseClick(alert()->buttonLabelled(text("reset_under_10min")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(library->games(), before);

    // Drops the two games noted by the first reset, so that the count below belongs to the full
    // reset alone.
    cleared.clear();
    raise(Dialog::resetAllStatsConfirmation);
    QTest::mouseClick(alert()->buttonLabelled(text("reset_all")), Qt::LeftButton);
    drainEvents();
    EXPECT_FALSE(state().isShowing(Dialog::resetAllStatsConfirmation));
    ASSERT_TRUE(processEventsUntil([&] { return library->game(exact.id)->openCount == 0; }));
    // The full reset passes on the whole library, including Never and the two games already reset.
    EXPECT_EQ(cleared.size(), 4);
    // Missing statistics end as 0 too: Never started without opens or time.
    for (const Game& g : library->games()) {
        EXPECT_EQ(g.openCount, 0) << g.titolo.toStdString();
        EXPECT_EQ(g.totalPlayTimeSeconds, 0) << g.titolo.toStdString();
        EXPECT_FALSE(g.lastOpened) << g.titolo.toStdString();
    }
    // Moves the manual clock well past the save delay, which lets the pending save run. The file
    // may be read only once the save is no longer pending.
    saves.advance(std::chrono::hours(1));
    ASSERT_TRUE(processEventsUntil([this] { return !library->saveIsPending(); }));
    // A file that cannot be decoded becomes an empty list and fails the size check below.
    const QList<Game> saved = gamesFromJsonData(FileTree::read(libraryPath())).value_or(QList<Game>());
    ASSERT_EQ(saved.size(), 4);
    EXPECT_EQ(saved.value(1).totalPlayTimeSeconds, 0);
}

TEST_F(MainWindowDialogsTest, ExportWritesTheLibraryAsItWasWhenThePanelOpened)
{
    const QList<Game> games = {played(QStringLiteral("Alpha"), 1, 30), played(QStringLiteral("Beta"), 0, 0)};
    library->setGames(games);
    // Proposed in the documents folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The folder may not exist where the tests run, and the panel can only open in a folder that
    // does.
    ASSERT_TRUE(QDir().mkpath(documents));
    raise(Dialog::backupExporter);
    QFileDialog* open = panel();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->directory().absolutePath(), QDir(documents).absolutePath());
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(open->windowTitle(), QStringLiteral("Export Library"));
    EXPECT_EQ(open->nameFilters(), QStringList{QStringLiteral("JSON files (*.json)")});
    // Guards constFirst() below, which must not be called on an empty list.
    ASSERT_FALSE(open->selectedFiles().isEmpty());
    // Only the shape is matched, four digits followed by five pairs, so the result does not depend
    // on when the test runs.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^games_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.json$"))
                    .match(QFileInfo(open->selectedFiles().constFirst()).fileName())
                    .hasMatch())
        << open->selectedFiles().constFirst().toStdString();
    screenshot(*open, QStringLiteral("main-window-export-panel"));

    // A change made while the panel shows is not part of the export.
    library->setGames({games.first()});
    const QString path = dir.filePath(QStringLiteral("export.json"));
    // Starts before the export so that it catches the success line printed on the way.
    StdoutCapture console;
    choose(path);
    EXPECT_TRUE(console.text().contains("✅ Library exported to: file://"));
    EXPECT_FALSE(state().isShowing(Dialog::backupExporter));
    // The file must hold both games, Alpha and Beta, although the library has been cut down to
    // Alpha by now.
    EXPECT_EQ(FileTree::read(path), *LibraryJsonFile::encodeChecked(games));
    EXPECT_FALSE(presenter().current()) << "a success shows nothing";

    // An empty library writes an empty array.
    library->setGames({});
    raise(Dialog::backupExporter);
    const QString empty = dir.filePath(QStringLiteral("empty.json"));
    choose(empty);
    // Compares with an empty list and not with a missing value: a file that could not be decoded
    // would fail here.
    EXPECT_EQ(gamesFromJsonData(FileTree::read(empty)), QList<Game>());
    EXPECT_EQ(FileTree::read(empty), *LibraryJsonFile::encodeChecked({}));
}

TEST_F(MainWindowDialogsTest, AFailedExportIsShownAndLeavesNoFile)
{
    library->setGames({played(QStringLiteral("Alpha"), 1, 30)});
    FaultyFileSystem faulty;
    const QString path = dir.filePath(QStringLiteral("full.json"));
    // Only this path is made to fail, and it is marked before the export begins.
    faulty.unwritable.insert(path);
    // The service takes a pointer, so `faulty` has to live until the export is over.
    dialogs().services().files = &faulty;
    const LogRecorder log;
    raise(Dialog::backupExporter);
    choose(path);
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Library export failed: ")));
    // The failure must not leave a partly written file behind.
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->text(), QStringLiteral("Library Export Failed"));
    // The reason itself is not compared, only that there is one.
    EXPECT_FALSE(informative(*alert()).isEmpty());
}

TEST_F(MainWindowDialogsTest, ImportReplacesTheLibraryOrLeavesItAsItWas)
{
    const Game alpha = played(QStringLiteral("Alpha"), 1, 30);
    const Game beta = played(QStringLiteral("Beta"), 0, 0);
    // The library starts with Alpha alone, so Beta can only come from the imported file.
    library->setGames({alpha});

    // A round trip keeps the ids and the records.
    const QString copy = dir.filePath(QStringLiteral("copy.json"));
    FileTree::write(copy, LibraryJsonFile::encode({alpha, beta}));
    raise(Dialog::backupImporter);
    ASSERT_TRUE(panel());
    EXPECT_EQ(panel()->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(panel()->fileMode(), QFileDialog::ExistingFile);
    screenshot(*panel(), QStringLiteral("main-window-import-panel"));
    {
        StdoutCapture console;
        choose(copy);
        EXPECT_TRUE(console.text().contains("✅ Library imported successfully (2 games)"));
    }
    EXPECT_FALSE(state().isShowing(Dialog::backupImporter));
    ASSERT_EQ(library->games().size(), 2);
    EXPECT_TRUE(library->game(alpha.id) && library->game(beta.id));
    EXPECT_EQ(library->game(alpha.id)->totalPlayTimeSeconds, 30);
    EXPECT_TRUE(library->saveIsPending());
    EXPECT_FALSE(presenter().current());

    // Files that are not a library leave it as it is and say what is wrong, in the user's
    // language, then in the parser's own words.
    QJsonObject noRom = alpha.toJson();
    noRom.remove(QStringLiteral("rom"));
    // Builds the expected text through the window's own table, with the record or line number
    // filled in, so the test holds in any language.
    const auto message = [](const char* key, const QVariantList& arguments = {}) {
        return LocalizationManager::shared().localized(QString::fromLatin1(key), arguments);
    };
    const struct {
        const char* name;
        QByteArray bytes;
        QString shown;  // what the message starts with
        // Three states: words to be matched, an empty string when some detail must follow but its
        // wording is left open, and a null string when no detail is checked.
        QString detail; // what it ends with; empty for no detail
    } refused[] = {
        {"one object", QJsonDocument(alpha.toJson()).toJson(), message("library_import_not_library"),
         QStringLiteral("the document is not a JSON array")},
        {"no rom", QJsonDocument(QJsonArray{noRom}).toJson(),
         message("library_import_bad_record", {qint64(1)}),
         QStringLiteral("record 1: key not found: \"rom\"")},
        {"one bad record among good ones",
         QJsonDocument(QJsonArray{alpha.toJson(), beta.toJson(), noRom}).toJson(),
         message("library_import_bad_record", {qint64(3)}),
         QStringLiteral("record 3: key not found: \"rom\"")},
        {"a number for a record", QByteArray("[1]"), message("library_import_bad_record", {qint64(1)}),
         QString()},
        {"invalid", QByteArray("[{\"id\": "), message("library_import_damaged", {qint64(1)}),
         QStringLiteral("")},
        {"damaged further down", QByteArray("[\n  {\"id\": 1},\n  oops\n]"),
         message("library_import_damaged", {qint64(3)}), QStringLiteral("")},
        {"blank", QByteArray(" \n\t\n"), message("library_import_blank"), QString()},
        {"empty", QByteArray("[]"), message("library_import_empty"), QString()},
    };
    // The two games from the successful import, which each refused file has to leave untouched.
    const QList<Game> before = library->games();
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".json"));
        FileTree::write(path, c.bytes);
        // A fresh recorder for each file, so an error logged for an earlier case cannot satisfy
        // the check.
        const LogRecorder log;
        importThroughPanel(path);
        // Holds for the file with two good records as well: one bad record refuses the whole
        // import, with no partial result.
        EXPECT_EQ(library->games(), before);
        EXPECT_TRUE(log.contains(QStringLiteral("❌ Library import error: ")));
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->text(), QStringLiteral("Library Import Failed"));
        const QString shown = informative(*alert());
        EXPECT_TRUE(shown.startsWith(c.shown)) << shown.toStdString();
        // isNull() and not isEmpty(): an empty but non-null detail still requires the blank line
        // that separates the two parts.
        if (!c.detail.isNull()) {
            EXPECT_TRUE(shown.startsWith(c.shown + QStringLiteral("\n\n"))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(c.detail)) << shown.toStdString();
        }
        // Has to be closed before the next round, or the next panel would be queued behind it.
        QTest::keyClick(alert(), Qt::Key_Escape);
        drainEvents();
        EXPECT_FALSE(state().message(Message::libraryImportFailed));
    }
}

// Every name the user may pick for an export, with the message it must show (none when the
// library is written) and what the disk holds afterwards: nothing new beside the files that were
// there, and each of them as it was.
TEST_F(MainWindowDialogsTest, ExportRefusesNamesNoFolderTakesAndItemsThatAreNoFiles)
{
    const QList<Game> games = {played(QStringLiteral("Alpha"), 1, 30)};
    library->setGames(games);
    FaultyFileSystem files;
    dialogs().services().files = &files;
    const QString folder = dir.filePath(QStringLiteral("exports"));
    QDir().mkpath(folder + QStringLiteral("/sub"));
    const QString existing = folder + QStringLiteral("/existing.json");
    // An older file with other content, which a successful export has to replace.
    FileTree::write(existing, "an older export");
    const QString pipe = folder + QStringLiteral("/pipe.json");
    // A real pipe in the folder. Opening a pipe for writing blocks while nobody reads from it, so
    // the exporter has to recognise it beforehand.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A device node needs root to be made: the file system reports one.
    const QString device = folder + QStringLiteral("/device.json");
    // Nothing is created on the disk, so this name does not appear in the folder's listing.
    files.devices.insert(device);
    const auto message = [](const char* key, const QVariantList& arguments = {}) {
        return LocalizationManager::shared().localized(QString::fromLatin1(key), arguments);
    };
    // 250 letters and the 5 of ".json" make 255, the longest file name common file systems take.
    // One letter more makes 256, the number expected in the message.
    const QString longest = QString(250, u'n') + QStringLiteral(".json");
    const QString tooLong = QString(251, u'n') + QStringLiteral(".json");
    const struct {
        QString name;
        QString shown; // the message's start; empty when written
    } cases[] = {
        {longest, {}},
        {QStringLiteral("a:b.json"), {}},
        {QStringLiteral("existing.json"), {}},
        {tooLong, message("file_name_too_long", {qint64(256)})},
        {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b.json"), message("file_name_nul")},
        {QStringLiteral("missing/x.json"), message("library_export_write_failed")},
        {QStringLiteral("sub"),
         message("library_export_not_a_file", {QString(folder + QStringLiteral("/sub"))})},
        {QStringLiteral("."), message("library_export_not_a_file", {QString(folder + QStringLiteral("/."))})},
        {QStringLiteral(".."),
         message("library_export_not_a_file", {QString(folder + QStringLiteral("/.."))})},
        {QStringLiteral("pipe.json"), message("library_export_not_a_file", {pipe})},
        {QStringLiteral("device.json"), message("library_export_not_a_file", {device})},
    };
    // Starts with sub, existing.json and pipe.json, and grows only when a case writes a new name.
    QStringList expected = FileTree::names(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.left(40).toStdString());
        const QString path = folder + u'/' + c.name;
        // Calls the exporter directly, so names that a file panel might change or reject reach it
        // as they are.
        QCoro::Task<> exporting = dialogs().exportLibrary(games, path);
        ASSERT_TRUE(processEventsUntil([this] { return dialogs().transfersRunning() == 0; }));
        drainEvents();
        if (c.shown.isEmpty()) {
            EXPECT_FALSE(state().message(Message::libraryExportFailed));
            EXPECT_EQ(FileTree::read(path), *LibraryJsonFile::encodeChecked(games));
            // existing.json is listed already and must not be added twice. Sorting afterwards
            // keeps the list in the order in which the folder is read.
            if (!expected.contains(c.name))
                expected.append(c.name);
            expected.sort();
        } else {
            ASSERT_TRUE(state().message(Message::libraryExportFailed));
            // Compares the beginning only, since a reason may follow the message.
            EXPECT_TRUE(state().message(Message::libraryExportFailed)->startsWith(c.shown))
                << state().message(Message::libraryExportFailed)->toStdString();
            // Cleared before the next case, whose check could otherwise be met by this message.
            state().setMessage(Message::libraryExportFailed, std::nullopt);
            drainEvents();
        }
        // Compares the whole listing, so a leftover temporary file would show up as well as a
        // missing one.
        EXPECT_EQ(FileTree::names(folder), expected);
    }
    EXPECT_TRUE(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile()) << "the pipe stays a pipe";
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/sub")).isDir());
    EXPECT_TRUE(FileTree::names(folder + QStringLiteral("/sub")).isEmpty());
    // Three names are written: the longest one, a:b.json and existing.json. The refused ones add
    // nothing to the count.
    EXPECT_EQ(files.writes(), 3);
}

TEST_F(MainWindowDialogsTest, AnImportCountsTheRecordsReadAndTheLibraryMergesThem)
{
    library->setGames({played(QStringLiteral("Old"), 1, 30)});
    // This record and the next have different folders and systems, but their ROM files share the
    // base name mslug.
    const Game aes =
        GameBuilder(game(QStringLiteral("Metal Slug"), QStringLiteral("/roms/NeoGeoAES/mslug.zip"),
                         QStringLiteral("Neo Geo"), QStringLiteral("fbneo")));
    const Game cd =
        GameBuilder(game(QStringLiteral("Metal Slug CD"), QStringLiteral("/roms/NeoGeoCD/mslug.chd"),
                         QStringLiteral("Neo Geo CD"), QStringLiteral("neocd")));
    const Game first = played(QStringLiteral("Alpha"), 1, 30);
    Game twin = played(QStringLiteral("Beta"), 0, 0);
    // Gives two different games the same id, as a damaged or hand-edited file might.
    twin.id = first.id;
    const QString path = dir.filePath(QStringLiteral("pairs.json"));
    FileTree::write(path, LibraryJsonFile::encode({aes, cd, first, twin}));
    StdoutCapture console;
    importThroughPanel(path);
    EXPECT_TRUE(console.text().contains("✅ Library imported successfully (4 games)"));
    // The message counted the four records in the file, while the library keeps three games after
    // merging.
    ASSERT_EQ(library->games().size(), 3);
    // Equal ids collapse in the set, so a size of 3 means that no two games share one.
    QSet<QUuid> ids;
    for (const Game& g : library->games())
        ids.insert(g.id);
    EXPECT_EQ(ids.size(), 3) << "a repeated id is made unique";

    // A file that cannot be read is refused like one that cannot be decoded.
    FaultyFileSystem faulty;
    // The very file that was imported a moment ago, so the failure can come only from reading and
    // not from its content.
    faulty.unreadable.insert(path);
    dialogs().services().files = &faulty;
    const QList<Game> before = library->games();
    importThroughPanel(path);
    // A failed read must leave the three merged games as they are and not empty the library.
    EXPECT_EQ(library->games(), before);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->text(), QStringLiteral("Library Import Failed"));
}
