/*
 * The tests drive the online actions of a game panel on two levels: first GameOnlineActions and
 * ArcadeCorePicker directly on a GameInfoPanelState, then the same features through the menu,
 * combo box and dialogs of a real MainWindow. In place of the network and the installer,
 * RecordingRunners notes the requested scrapes and installs and holds an enrichment back until a
 * timer fires. A test therefore starts an action, looks at the state while it is pending, lets it
 * finish and checks the outcome. The fixtures take their objects down before the context they were
 * built on, and the recorder has to outlive the runners it hands out.
 */
#include "ui/detail/GameOnlineActions.h"

#include "launching/CoreResolver.h"
#include "support/QStringPrinter.h"
#include "support/TimerFired.h"
#include "ui/WindowContextFixture.h"
#include "ui/WindowPresenter.h"
#include "ui/browser/BrowserModel.h"
#include "ui/browser/GameBrowserView.h"
#include "ui/detail/ArcadeCorePicker.h"
#include "ui/detail/GameInfoPanel.h"
#include "ui/detail/GameInfoPanelState.h"
#include "ui/detail/GameOnlineMenu.h"
#include "ui/install/RetroArchInstallSheet.h"
#include "ui/main/ContentView.h"
#include "ui/main/MainWindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

using Field = GameEditForm::Field;

// One recorded scraper request. An empty region means the request was not limited to one, which
// the tests tell apart from a region code; the defaulted equality lets whole lists be compared,
// order included.
struct ScrapeRun {
    QString title;
    bool force = false;
    std::optional<QString> region;

    bool operator==(const ScrapeRun&) const = default;
};

// Runners that record what they were asked; the enrichment waits for `release` to fire.
struct RecordingRunners {
    QList<ScrapeRun> scrapes;
    QStringList installs;
    // The callback handed over with the latest install request. Calling it plays the closing of
    // the install sheet; it is empty until a first install is asked for, and a later request
    // replaces it.
    std::function<void()> closeInstall;
    int enrichments = 0;
    // Read only after the wait ends, so a test may set it while an enrichment is already running.
    WikidataEnricher::Summary summary;
    QTimer release;

    // A repeating timer would go on firing and could release a later enrichment before its test
    // has looked at the busy state.
    RecordingRunners() { release.setSingleShot(true); }

    // The closures keep a pointer to this object, so it must stay in place and outlive whoever
    // holds the returned runners.
    GameOnlineRunners make()
    {
        GameOnlineRunners runners;
        runners.screenScraper = [this](const Game& game, bool force, std::optional<QString> region) {
            scrapes.append(ScrapeRun{game.titolo, force, std::move(region)});
        };
        runners.wikidata = [this](const Game&) -> QCoro::Task<WikidataEnricher::Summary> {
            // The closure may be gone when the wait ends: only the frame's own copies are used after it.
            RecordingRunners* self = this;
            // A QCoro task runs at once up to its first suspension, so the count has already risen
            // when the call returns. Tests can compare it straight after a start, without turning
            // the event loop.
            ++self->enrichments;
            co_await TimerFired(self->release);
            // The recorder is reached through the pointer kept in the frame, so it must still be
            // alive here even if the actions that started the run are not.
            co_return self->summary;
        };
        runners.installCore = [this](const QString& fileName, std::function<void()> closed) {
            installs.append(fileName);
            closeInstall = std::move(closed);
        };
        return runners;
    }
};

class GameOnlineActionsTest : public WindowContextFixture {
  protected:
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        makeContext();
        // The library gets the game before the panel is given its id, so the id names a game that
        // exists.
        library->replaceAll({mario}, false);
        panel = std::make_unique<GameInfoPanelState>(*library, context->localization);
        panel->setGameId(mario.id);
        actions = std::make_unique<GameOnlineActions>(*panel, context->localization, runners.make());
    }
    void TearDown() override
    {
        // Reverse order of construction: the actions were built on the panel, and the panel on the
        // library and context that the base class takes down last.
        actions.reset();
        panel.reset();
        WindowContextFixture::TearDown();
    }

    // The percent sign and "%@" look like format placeholders. A message that passed the title
    // through a second substitution would garble them, which the confirmation test would notice.
    const Game mario = GameBuilder().titolo(QStringLiteral("100% Mario %@"));
    RecordingRunners runners;
    std::unique_ptr<GameInfoPanelState> panel;
    std::unique_ptr<GameOnlineActions> actions;
};

} // namespace

TEST_F(GameOnlineActionsTest, MediaAndCoverItemsStartOneRunEach)
{
    actions->downloadMedia();
    for (const QString& code : GameOnlineActions::coverRegions())
        actions->downloadCover(code);
    // A code outside the list starts nothing.
    actions->downloadCover(QStringLiteral("fr"));
    const QString title = mario.titolo;
    // Five entries for six calls: the whole-media run without a region, then the four listed codes
    // in the order of coverRegions(). None of them is forced; that is kept for the confirmed
    // re-download.
    EXPECT_EQ(runners.scrapes, (QList<ScrapeRun>{{title, false, std::nullopt},
                                                 {title, false, QStringLiteral("wor")},
                                                 {title, false, QStringLiteral("us")},
                                                 {title, false, QStringLiteral("eu")},
                                                 {title, false, QStringLiteral("jp")}}));
    const struct {
        const char* code;
        const char* text;
    } names[] = {{"wor", "🌍 World"}, {"us", "🇺🇸 USA"}, {"eu", "🇪🇺 Europe"}, {"jp", "🇯🇵 Japan"}};
    for (const auto& name : names)
        EXPECT_EQ(actions->regionText(QString::fromUtf8(name.code)), QString::fromUtf8(name.text));
}

TEST_F(GameOnlineActionsTest, TheRedownloadRunsOnlyWhenConfirmed)
{
    actions->askRedownload();
    // Asking only stores the game as pending. An assertion rather than an expectation, because the
    // next statement dereferences the optional.
    ASSERT_TRUE(actions->redownloadPending());
    // The title stands as it is in the message.
    EXPECT_TRUE(actions->confirmationMessage(actions->redownloadPending()->titolo)
                    .contains(QStringLiteral("\"100% Mario %@\"")));
    actions->cancelRedownload();
    EXPECT_FALSE(actions->redownloadPending());
    // With the request cancelled nothing is pending, so confirming must be a no-op instead of
    // scraping the game last asked about.
    actions->confirmRedownload();
    EXPECT_TRUE(runners.scrapes.isEmpty());

    actions->askRedownload();
    actions->confirmRedownload();
    EXPECT_FALSE(actions->redownloadPending());
    // Exactly one entry also proves that the cancelled round above left nothing behind to run
    // later. The forced flag is what separates this run from downloadMedia().
    EXPECT_EQ(runners.scrapes, (QList<ScrapeRun>{{mario.titolo, true, std::nullopt}}));
}

TEST_F(GameOnlineActionsTest, TheWikidataRunIsBusyUntilItsSummaryChoosesTheText)
{
    // One counter is set per case, so each text can be traced to a single cause: the first gives
    // the success text, the second the no-match text, the third the network error.
    const struct {
        WikidataEnricher::Summary summary;
        const char* text;
    } cases[] = {
        {{1, 0, 0}, "Data updated from Wikidata."},
        {{0, 1, 0}, "No match found on Wikidata for this title, or the fields were already all filled in."},
        {{0, 0, 1}, "Network error while searching Wikidata."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        runners.summary = c.summary;
        // Drops the text of the previous case, as the check further down expects no result while
        // the new run is pending.
        actions->clearWikidataResult();
        actions->runWikidata();
        EXPECT_TRUE(actions->isRunningWikidata());
        // A second start while one runs is ignored.
        const int started = runners.enrichments;
        // The count was taken after the first start. Since the runner counts before it waits, a
        // second run let through would show here at once.
        actions->runWikidata();
        EXPECT_EQ(runners.enrichments, started);
        EXPECT_FALSE(actions->wikidataResult());
        // Even a zero timeout fires only from the event loop, so the run is still pending until
        // processEventsUntil turns it.
        runners.release.start(0);
        ASSERT_TRUE(processEventsUntil([this] { return !actions->isRunningWikidata(); }));
        EXPECT_EQ(actions->wikidataResult(), QString::fromUtf8(c.text));
    }
}

TEST_F(GameOnlineActionsTest, AStateGoneWhileTheEnrichmentRunsIsLeftAlone)
{
    actions->runWikidata();
    // Destroys the actions while the enrichment is suspended. The panel and the recorder stay
    // alive, so only the code that continues after the wait could touch something that is gone.
    actions.reset();
    runners.release.start(0);
    // Gives the timer and the resumed coroutine time to run within the test. There is no value to
    // compare: reaching the end without a crash is the result.
    QTest::qWait(20);
    SUCCEED();
}

namespace {

// The picker over a temporary cores folder.
class ArcadeCorePickerTest : public GameOnlineActionsTest {
  protected:
    void SetUp() override
    {
        GameOnlineActionsTest::SetUp();
        arcade = GameBuilder()
                     .titolo(QStringLiteral("Metal Slug"))
                     .rom(QStringLiteral("/roms/arcade/mslug.zip"))
                     .system(QStringLiteral("Arcade"))
                     .core(QStringLiteral("fbneo"));
        // Replaces the game of the base fixture, so the panel must be pointed at the new id as
        // well.
        library->replaceAll({arcade}, false);
        panel->setGameId(arcade.id);
        folders.user = cores.path();
        // A subfolder that the fixture never creates. Whether a core counts as installed then
        // depends on what addCore() puts in the user folder, not on the machine running the tests.
        folders.system = cores.filePath(QStringLiteral("none"));
        // The install callback feeds the same recorder as the online actions, so tests look in one
        // place for install requests. The folders are passed as a function returning the member.
        picker = std::make_unique<ArcadeCorePicker>(
            *panel,
            [this](const QString& name, std::function<void()> closed) {
                runners.installs.append(name);
                runners.closeInstall = std::move(closed);
            },
            [this] { return folders; });
        // The core of the game is present from the start, so the default entry carries the
        // installed mark.
        addCore(QStringLiteral("fbneo"));
    }
    void TearDown() override
    {
        // The picker was built on the panel, which the base class destroys next.
        picker.reset();
        GameOnlineActionsTest::TearDown();
    }
    void addCore(const QString& name) const
    {
        // The content is no real library; the file's name and place are enough for the core to be
        // taken as installed.
        FileTree::write(cores.filePath(name + CoreResolver::coreFileSuffix), "core");
    }
    QString textOf(const QString& value) const
    {
        for (const ArcadeCorePicker::Entry& entry : picker->entries())
            if (entry.value == value)
                return entry.text;
        // An unknown value gives an empty text, so a comparison with a label fails readably
        // instead of reading past the list.
        return {};
    }

    Game arcade;
    QTemporaryDir cores;
    CoreResolver::CoreFolders folders;
    std::unique_ptr<ArcadeCorePicker> picker;
};

} // namespace

TEST_F(ArcadeCorePickerTest, ItShowsForArcadeSystemsInAnyCase)
{
    panel->startEditing();
    // "arcade" shows that case does not matter, and "Neo Geo Arcade" that the word may be just a
    // part of the name. The text goes into the open form and is not saved, so the picker follows
    // what is typed rather than what is stored.
    const struct {
        const char* system;
        bool shown;
    } cases[] = {{"Arcade", true}, {"arcade", true}, {"Neo Geo Arcade", true}, {"SNES", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        panel->setFormText(Field::system, QString::fromUtf8(c.system));
        EXPECT_EQ(picker->isShown(), c.shown);
    }
}

TEST_F(ArcadeCorePickerTest, AMissingPickOpensTheInstallAndClosingMarksIt)
{
    panel->startEditing();
    picker->refresh();
    // The stored core "fbneo" is one of the listed ones, so no extra row is added for it; a core
    // outside the list makes it twelve, as in the next test.
    ASSERT_EQ(picker->entries().size(), 11);
    EXPECT_EQ(picker->entries()[0].text,
              QStringLiteral("FBNeo (predefinito)") + ArcadeCorePicker::installedMark);
    EXPECT_EQ(textOf(QStringLiteral("mame2003_plus")),
              QStringLiteral("MAME 2003-Plus") + ArcadeCorePicker::missingMark);
    EXPECT_EQ(picker->currentIndex(), 0);

    // The entry already selected, or a present core, opens nothing.
    picker->pick(QStringLiteral("fbneo"));
    // The file appears after the last explicit refresh, when the entry was still built as missing.
    // That the pick opens nothing shows that presence is looked up anew and not read from the old
    // mark.
    addCore(QStringLiteral("mame2010"));
    picker->pick(QStringLiteral("mame2010"));
    EXPECT_TRUE(runners.installs.isEmpty());
    EXPECT_EQ(panel->form().text(Field::core), "mame2010");

    picker->pick(QStringLiteral("mame2003_plus"));
    // The installer is asked for a core's file name, not for the short value stored in the form.
    EXPECT_EQ(runners.installs,
              QStringList{CoreResolver::coreFileNameForInstall(QStringLiteral("mame2003_plus"))});
    // The form takes the pick at once, before the install is closed, so it does not depend on how
    // the install ends.
    EXPECT_EQ(panel->form().text(Field::core), "mame2003_plus");
    // Closing without installing keeps the pick and its mark.
    runners.closeInstall();
    EXPECT_EQ(textOf(QStringLiteral("mame2003_plus")),
              QStringLiteral("MAME 2003-Plus") + ArcadeCorePicker::missingMark);
    EXPECT_EQ(panel->form().text(Field::core), "mame2003_plus");

    picker->pick(QStringLiteral("mame2000"));
    // The file must come after the pick. Were it there before, no install would be asked for and
    // closeInstall would still be the callback of the earlier pick.
    addCore(QStringLiteral("mame2000"));
    // Closing is what rebuilds the marks here: no refresh() is called between the new file and the
    // check.
    runners.closeInstall();
    EXPECT_EQ(textOf(QStringLiteral("mame2000")),
              QStringLiteral("MAME 2000") + ArcadeCorePicker::installedMark);
}

TEST_F(ArcadeCorePickerTest, AStoredCoreOutsideTheListStaysThroughASave)
{
    arcade.core = QStringLiteral("snes9x");
    // Stored before editing starts, so that the form opens with this core.
    library->update(arcade);
    panel->startEditing();
    picker->refresh();
    // Eleven listed cores plus one row in front for the stored value. Without that row the combo
    // box would have no entry for it and could only show another core.
    ASSERT_EQ(picker->entries().size(), 12);
    EXPECT_EQ(picker->entries()[0].value, "snes9x");
    EXPECT_EQ(picker->entries()[0].text, QStringLiteral("snes9x") + ArcadeCorePicker::missingMark);
    EXPECT_EQ(picker->currentIndex(), 0);
    // Changes a different field, so the save has something to write while the core is left
    // untouched.
    panel->setFormText(Field::year, QStringLiteral("1996"));
    panel->save();
    EXPECT_EQ(library->game(arcade.id)->core, "snes9x");
}

namespace {

// The panel in the real browser of the main window, with recording runners.
class GameOnlineMenuViewTest : public WindowContextFixture {
  protected:
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        configureRoot();
        makeContext();
        Game slug = game(QStringLiteral("Metal Slug"), addROM(QStringLiteral("Arcade/mslug.zip")),
                         QStringLiteral("Arcade"), QStringLiteral("fbneo"));
        library->replaceAll({slug}, false);
        library->setCacheWarm(true);
        window = std::make_unique<MainWindow>([] { return false; });
        page = new ContentView(*context, window->frontendState(*context), window->presenter());
        window->resize(1400, 1000);
        window->showPage(page);
        window->show();
        page->state().setSelectedConsole(ConsoleType::arcade);
        // The browser is reached only through the event loop, so its pointer is tested before its
        // model and panel are used.
        ASSERT_TRUE(processEventsUntil([this] {
            return page->browser() && page->browser()->model().currentConsole() == ConsoleType::arcade &&
                   page->browser()->infoPanel()->isVisible();
        }));
        panel = page->browser()->infoPanel();
        // A visible panel may not have its game yet; tests that click before this would act on no
        // game.
        ASSERT_TRUE(processEventsUntil([this] { return !panel->state().gameId().isNull(); }));
        // Must be read before the next line replaces the whole set, since the last test puts this
        // one back to reach the real install sheet.
        liveInstall = panel->onlineActions().runners().installCore;
        // Swapped in after the window is built: the clicks travel through the real widgets, but
        // scrapes and enrichments end in the recorder.
        panel->onlineActions().runners() = runners.make();
    }
    void TearDown() override
    {
        // Takes the page and panel out of use before the context goes. The raw pointers are not
        // deleted by the fixture and must not be used after this.
        window.reset();
        WindowContextFixture::TearDown();
    }

    RecordingRunners runners;
    GameOnlineRunners::InstallCore liveInstall;
    std::unique_ptr<MainWindow> window;
    ContentView* page = nullptr;
    GameInfoPanel* panel = nullptr;
};

} // namespace

TEST_F(GameOnlineMenuViewTest, TheMenuPicksARegionAndConfirmsTheRedownload)
{
    auto* button = panel->findChild<QToolButton*>(QStringLiteral("onlineActionsButton"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible());
    auto* menu = panel->findChild<GameOnlineMenu*>();
    ASSERT_TRUE(menu);

    // The menu opens on a click; its region submenu picks Europe.
    QTimer::singleShot(0, [&] {
        // Queued before the click, because a tool button can hold the click until its menu closes;
        // steps written after it would then never see the menu open. An assertion failing in here
        // leaves only the lambda, and the wait after the click reports the missing run.
        ASSERT_TRUE(processEventsUntil([&] { return menu->menu()->isVisible(); }));
        ShellFixture::screenshot(*menu->menu(), QStringLiteral("online-actions-menu"));
        menu->menu()->setActiveAction(menu->regionMenu()->menuAction());
        menu->regionMenu()->popup(menu->menu()->geometry().topRight());
        ASSERT_TRUE(processEventsUntil([&] { return menu->regionMenu()->isVisible(); }));
        // The entry is found by its region code, as its visible text depends on the language.
        for (QAction* action : menu->regionMenu()->actions())
            if (action->data() == QStringLiteral("eu"))
                menu->regionMenu()->setActiveAction(action);
        QTest::keyClick(menu->regionMenu(), Qt::Key_Return);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !runners.scrapes.isEmpty(); }));
    EXPECT_EQ(runners.scrapes,
              (QList<ScrapeRun>{{QStringLiteral("Metal Slug"), false, QStringLiteral("eu")}}));

    // The re-download item asks on the window's presenter first.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(processEventsUntil([&] { return menu->menu()->isVisible(); }));
        menu->menu()->setActiveAction(
            menu->menu()->findChild<QAction*>(QStringLiteral("redownloadAllMedia")));
        QTest::keyClick(menu->menu(), Qt::Key_Return);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil(
        [&] { return window->presenter().current() == GameOnlineMenu::confirmationSheetId; }));
    auto* box = qobject_cast<QMessageBox*>(window->presenter().currentDialog());
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("\"Metal Slug\"")));
    // The count is still that of the region pick: with the question open, nothing has been
    // started.
    EXPECT_EQ(runners.scrapes.size(), 1);
    QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("redownloadConfirm")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !window->presenter().current(); }));
    ASSERT_EQ(runners.scrapes.size(), 2);
    EXPECT_EQ(runners.scrapes[1], (ScrapeRun{QStringLiteral("Metal Slug"), true, std::nullopt}));

    // The enrichment disables the menu until its result shows.
    panel->onlineActions().runWikidata();
    EXPECT_FALSE(button->isEnabled());
    // Set after the run began, which works because the recorder reads the summary only once the
    // wait is over.
    runners.summary = {1, 0, 0};
    runners.release.start(0);
    ASSERT_TRUE(
        processEventsUntil([&] { return window->presenter().current() == GameOnlineMenu::resultSheetId; }));
    EXPECT_TRUE(button->isEnabled());
    auto* result = qobject_cast<QMessageBox*>(window->presenter().currentDialog());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->informativeText(), "Data updated from Wikidata.");
    QTest::mouseClick(result->findChild<QPushButton*>(QStringLiteral("wikidataResultOk")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !window->presenter().current(); }));
    // Dismissing the sheet also clears the stored text, so the same result is not left to be shown
    // again.
    EXPECT_FALSE(panel->onlineActions().wikidataResult());
}

TEST_F(GameOnlineMenuViewTest, TheEditFormShowsThePickerForAnArcadeGame)
{
    QTest::mouseClick(panel->findChild<QToolButton*>(QStringLiteral("editButton")), Qt::LeftButton);
    auto* picker = panel->findChild<QComboBox*>(QStringLiteral("corePicker"));
    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("edit_core"));
    ASSERT_TRUE(picker && field);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(picker->count(), 11);
    // The item data holds the bare core value, while the visible text also carries the installed
    // or missing mark.
    EXPECT_EQ(picker->currentData(), "fbneo");
    drainEvents();
    ShellFixture::screenshot(*panel, QStringLiteral("online-core-picker"));

    // Typing another system gives the text field back; typing there opens nothing.
    auto* system = panel->findChild<QLineEdit*>(QStringLiteral("edit_system"));
    // The selection makes the typing replace the old text. Appended to it, the result "ArcadeSNES"
    // would still contain "arcade" and keep the picker shown.
    system->selectAll();
    QTest::keyClicks(system, QStringLiteral("SNES"));
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(field->isVisible());
    QTest::keyClicks(field, QStringLiteral("mame"));
    EXPECT_TRUE(runners.installs.isEmpty());
}

TEST_F(GameOnlineMenuViewTest, AMissingCorePickedInTheWindowOpensTheInstallSheet)
{
    // Guards the next step: an empty function put back here would fail far from its cause.
    ASSERT_TRUE(liveInstall);
    panel->onlineActions().runners().installCore = liveInstall;
    QTest::mouseClick(panel->findChild<QToolButton*>(QStringLiteral("editButton")), Qt::LeftButton);
    auto* picker = panel->findChild<QComboBox*>(QStringLiteral("corePicker"));
    ASSERT_TRUE(picker && picker->isVisible());
    const int index = picker->findData(QStringLiteral("mame2003_plus"));
    ASSERT_GE(index, 0);
    picker->setCurrentIndex(index);
    // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so the
    // signal is sent by hand to stand for the click.
    emit picker->activated(index);
    RetroArchInstallSheet* sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // Looked up again on every pass, since the sheet may be created only while events are
        // processed.
        sheet = window->findChild<RetroArchInstallSheet*>();
        return sheet && sheet->isVisible();
    }));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->state().form().text(GameEditForm::Field::core), "mame2003_plus");
    sheet->reject();
    // Waits until the window no longer has the sheet as a child, not just until it is hidden.
    ASSERT_TRUE(processEventsUntil([&] { return !window->findChild<RetroArchInstallSheet*>(); }));
    EXPECT_EQ(picker->currentText(), QStringLiteral("MAME 2003-Plus") + ArcadeCorePicker::missingMark);
}
