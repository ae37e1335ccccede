/*
 * Drives the top bar with simulated clicks and keys and checks what follows in the window's state,
 * the game list, the popovers and the posted events. The fixture fills a library with three games,
 * shows a ContentView in a MainWindow and waits until its browser exists; the tests then reach the
 * widgets by type or object name. A scripted search takes the place of the AI service, so a test
 * decides when an answer comes and what it holds. Changes to the list are waited for with
 * processEventsUntil, while the popovers' labels are mostly checked right after the key or click.
 */
#include "ui/main/CustomTopBar.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "support/DrawnContrast.h"
#include "support/HideWitness.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedAISearch.h"
#include "ui/Icons.h"
#include "ui/WindowContextFixture.h"
#include "ui/browser/BrowserModel.h"
#include "ui/browser/GameBrowserView.h"
#include "ui/main/AISearchPopover.h"
#include "ui/main/ContentView.h"
#include "ui/main/LibrarySearchPopover.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowState.h"
#include "ui/main/TopBarState.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

class TopBarViewTest : public WindowContextFixture {
  protected:
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        configureRoot();
        makeContext();
        // The context gets the address of the fixture's own member, so it can only be set after
        // makeContext() and is in place before the page is built from the context.
        context->aiSearch = &search;
        contra = game(QStringLiteral("Contra"), addROM(QStringLiteral("NES/contra.nes")),
                      QStringLiteral("NES"), QStringLiteral("nestopia"));
        // Two NES games and one SNES game: the list opens on the NES pair, while a search runs
        // over all three. A count of 3 therefore shows that the search left the chosen system.
        zelda = game(QStringLiteral("Zelda"), addROM(QStringLiteral("NES/zelda.nes")), QStringLiteral("NES"),
                     QStringLiteral("nestopia"));
        mario = game(QStringLiteral("Super Mario World"), addROM(QStringLiteral("SNES/mario.sfc")),
                     QStringLiteral("SNES"), QStringLiteral("snes9x"));
        library->replaceAll({contra, zelda, mario}, false);
        library->setCacheWarm(true);
        // Set before the page is built, so that it opens on the browser; the Back button turns the
        // same key to false.
        preferences.setValue(Preferences::isInFrontendKey, true);
        window = std::make_unique<MainWindow>([] { return false; });
        page = new ContentView(*context, window->frontendState(*context), window->presenter());
        window->resize(1280, 800);
        window->showPage(page);
        window->show();
        // The browser may not be there as soon as show() returns, and listed() goes through it
        // without a null check. A failed ASSERT here makes GoogleTest skip the test's body, so the
        // tests may use page->browser() and bar directly.
        ASSERT_TRUE(processEventsUntil([this] { return page->browser(); }));
        bar = page->topBarSlot()->findChild<CustomTopBar*>();
        ASSERT_TRUE(bar);
    }
    void TearDown() override
    {
        // The window goes first, while the context it was built from and the scripted search still
        // exist. After this, page and bar must not be used.
        window.reset();
        WindowContextFixture::TearDown();
    }
    // Gives null when the bar has no tool button of that name, so a test that checks for presence
    // tests the pointer before calling it.
    QToolButton* button(const char* name) const { return bar->findChild<QToolButton*>(QLatin1String(name)); }
    // Titles in the order of the view's rows, so comparing the result checks the sorting as well
    // as the filter. The model is fetched again at each call, which also holds if the view is
    // given another one.
    QStringList listed() const
    {
        QStringList titles;
        const QAbstractItemModel* model =
            page->browser()->findChild<QListView*>(QStringLiteral("gameList"))->model();
        for (int row = 0; row < model->rowCount(); ++row)
            titles << model->index(row, 0).data().toString();
        return titles;
    }
    MainWindowState& state() { return page->state(); }

    ScriptedAISearch search;
    Game contra;
    Game zelda;
    Game mario;
    std::unique_ptr<MainWindow> window;
    ContentView* page = nullptr;
    CustomTopBar* bar = nullptr;
};

} // namespace

// Needs no window, only the icon lookup by name. The two wand names are the ones the bar's face
// switches between when an AI filter is set or cleared.
TEST(TopBarSymbols, TheBarsSymbolsAreBundled)
{
    for (const char* name : {"house.fill", "dice.fill", "magnifyingglass", "wand.and.stars",
                             "wand.and.stars.inverse", "xmark.circle.fill"})
        EXPECT_TRUE(Icons::exists(QLatin1String(name))) << name;
}

// Back is pressed last because it leaves the browser and hides the bar's buttons, so nothing after
// it could click them.
TEST_F(TopBarViewTest, TheBarSitsAboveTheContentWithItsButtonsAndLogo)
{
    EXPECT_EQ(bar->height(), CustomTopBar::barHeight);
    for (const char* name : {"topBarBack", "topBarSurpriseMe", "topBarSearch", "topBarAISearch"})
        EXPECT_TRUE(button(name) && button(name)->isVisible()) << name;
    EXPECT_EQ(button("topBarBack")->toolTip(), "Back to the welcome screen");
    EXPECT_EQ(button("topBarSurpriseMe")->toolTip(), "Surprise me");
    EXPECT_EQ(button("topBarSearch")->toolTip(), "Search games");
    EXPECT_EQ(button("topBarAISearch")->toolTip(), "Cerca con AI");
    const auto* logo = bar->findChild<QLabel*>(QStringLiteral("topBarLogo"));
    ASSERT_FALSE(logo->pixmap().isNull());
    // The size is divided by the pixmap's pixel ratio, so the check holds on dense screens too: a
    // pixmap 60 pixels high at ratio 2 measures 30. Rounding absorbs the fraction that division
    // may leave.
    EXPECT_EQ(qRound(logo->pixmap().deviceIndependentSize().height()), CustomTopBar::logoHeight);
    ShellFixture::screenshot(*bar, QStringLiteral("topbar"));

    // The random game: any game of the library, posted for the window's launch.
    QList<QVariantMap> launches;
    // The callback writes to launches by reference; the list is declared before the token and so
    // is destroyed after it.
    const ObservationToken token = AppEventBus::observe(
        AppEvent::launchGame, [&launches](const QVariantMap& payload) { launches << payload; });
    // The launch is replaced by a coroutine that ends at once without an error, so the click runs
    // the whole path up to the launch but starts no emulator.
    state().playServices().launchRetroArch =
        [](RetroArchLauncher::LaunchRequest) -> QCoro::Task<std::optional<RetroArchLauncher::LaunchError>> {
        co_return std::nullopt;
    };
    // Makes the random choice predictable: with three games the index is 3 - 1 = 2, the library's
    // last game, which the payload is compared with below.
    state().setRandomIndex([](qsizetype count) { return count - 1; });
    QTest::mouseClick(button("topBarSurpriseMe"), Qt::LeftButton);
    ASSERT_EQ(launches.size(), 1);
    const Game& last = library->games().last();
    EXPECT_EQ(launches.first().value(AppEventKey::rom).toString(), last.rom);
    EXPECT_EQ(launches.first().value(AppEventKey::gameID).value<QUuid>(), last.id);

    // Back: the welcome screen with no system chosen.
    QTest::mouseClick(button("topBarBack"), Qt::LeftButton);
    EXPECT_FALSE(preferences.boolean(Preferences::isInFrontendKey, true));
    EXPECT_EQ(state().selectedConsole(), std::nullopt);
    EXPECT_FALSE(button("topBarSearch")->isVisible());
}

// The logo's lettering reads on a light window and on a dark one.
TEST_F(TopBarViewTest, TheLogoReadsOnLightAndDarkWindows)
{
    auto* logo = bar->findChild<QLabel*>(QStringLiteral("topBarLogo"));
    for (const bool dark : {false, true}) {
        QPalette palette = bar->palette();
        // Both roles change together, since the lettering has to stand out from the background:
        // black on light grey, then white on near black.
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 32) : QColor(239, 239, 239));
        palette.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(Qt::black));
        bar->setPalette(palette);
        drainEvents();
        // The lettering's strongest stroke against the bar beside the logo.
        const QImage image = window->grab().toImage();
        // The picture is of the whole window, so the logo's corner is mapped from its own
        // coordinates to the window's.
        const QRect area(logo->mapTo(window.get(), QPoint(0, 0)), logo->size());
        // The background sample lies 3 pixels left of the logo at half its height. It has to fall
        // on bare bar: a widget moved into that spot would be measured instead.
        EXPECT_GE(drawnContrast(image, area, QPoint(area.left() - 3, area.center().y())),
                  TextContrast::minimumRatio)
            << (dark ? "dark" : "light");
        ShellFixture::screenshot(*bar, dark ? QStringLiteral("topbar-logo-dark")
                                            : QStringLiteral("topbar-logo-light"));
    }
}

TEST_F(TopBarViewTest, TheSearchPopoverFiltersTheListAndCountsTheWholeLibrary)
{
    // Super Mario World is missing because the list shows one system before any search.
    EXPECT_EQ(listed(), (QStringList{"Contra", "Zelda"}));
    QTest::mouseClick(button("topBarSearch"), Qt::LeftButton);
    LibrarySearchPopover* popover = bar->searchPopover();
    ASSERT_TRUE(popover->isVisible());
    EXPECT_TRUE(state().showingSearchPopover());
    auto* field = popover->findChild<QLineEdit*>(QStringLiteral("searchField"));
    auto* clear = popover->findChild<QToolButton*>(QStringLiteral("clearSearch"));
    auto* count = popover->findChild<QLabel*>(QStringLiteral("searchCount"));
    auto* everywhere = popover->findChild<QLabel*>(QStringLiteral("searchInAllConsoles"));
    EXPECT_EQ(field->width(), LibrarySearchPopover::fieldWidth);
    EXPECT_FALSE(clear->isVisible());
    EXPECT_FALSE(count->isVisible());
    ShellFixture::screenshot(*popover, QStringLiteral("topbar-search-empty"));

    // Zelda's title has no "o", so a count of 3 means the search looks at more than the titles.
    QTest::keyClicks(field, QStringLiteral("o"));
    EXPECT_EQ(count->text(), "3 results found");
    EXPECT_TRUE(everywhere->isVisible());
    EXPECT_EQ(everywhere->text(), "in all consoles");
    // The keys add to what is there, giving "ontr", which sits in the middle of "Contra": a match
    // need not start a word.
    QTest::keyClicks(field, QStringLiteral("ntr"));
    EXPECT_EQ(state().searchText(), "ontr");
    EXPECT_EQ(count->text(), "1 result found");
    // The count above is right as soon as the keys are handled, but the list is filtered later,
    // from the event loop, so it has to be waited for.
    ASSERT_TRUE(processEventsUntil([this] { return listed() == QStringList{"Contra"}; }));
    EXPECT_TRUE(clear->isVisible());
    ShellFixture::screenshot(*popover, QStringLiteral("topbar-search"));

    // "ontrx" matches nothing. The count still reads zero, but the words about all consoles go
    // away.
    QTest::keyClicks(field, QStringLiteral("x"));
    EXPECT_EQ(count->text(), "0 results found");
    EXPECT_FALSE(everywhere->isVisible());

    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(state().searchText(), "");
    EXPECT_FALSE(count->isVisible());
    EXPECT_FALSE(clear->isVisible());
    // Clearing brings back the two NES games and not all three, so the chosen system survived the
    // search.
    ASSERT_TRUE(processEventsUntil([this] { return listed() == QStringList{"Contra", "Zelda"}; }));

    // Esc closes it and writes the flag back.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_FALSE(state().showingSearchPopover());
}

TEST_F(TopBarViewTest, TheNaturalLanguagePopoverSearchesShowsTheResultAndClearsTheFilter)
{
    QTest::mouseClick(button("topBarAISearch"), Qt::LeftButton);
    AISearchPopover* popover = bar->aiSearchPopover();
    ASSERT_TRUE(popover->isVisible());
    // This test has failed now and then under load with the popover closed: a failure prints
    // where each close came from.
    const HideWitness witness(*popover);
    auto* field = popover->findChild<QPlainTextEdit*>(QStringLiteral("aiSearchField"));
    auto* submit = popover->findChild<QPushButton*>(QStringLiteral("aiSearchSubmit"));
    auto* clearFilter = popover->findChild<QPushButton*>(QStringLiteral("aiSearchClearFilter"));
    auto* status = popover->findChild<QLabel*>(QStringLiteral("aiSearchStatus"));
    auto* progress = popover->findChild<QWidget*>(QStringLiteral("aiSearchProgress"));
    EXPECT_EQ(field->placeholderText(), "Es: un picchiaduro SNK dei primi anni 90");
    EXPECT_EQ(submit->text(), "Cerca");
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_FALSE(clearFilter->isVisible());
    EXPECT_FALSE(status->isVisible());
    // A label showing the key itself would mean that its text was not found in the translations.
    EXPECT_NE(popover->findChild<QLabel*>(QStringLiteral("aiSearchPrivacyNote"))->text(),
              "ai_search_privacy_note");
    // Measured while the field is empty, to show later that it grows with a second line.
    const int oneLine = field->height();

    // Return with nothing typed asks nothing; Shift+Return breaks the line.
    QTest::keyClick(field, Qt::Key_Return);
    // Lets queued events run first; without this, a request still waiting in the event loop would
    // go unseen and the check would prove nothing.
    drainEvents();
    EXPECT_TRUE(search.requests.isEmpty());
    QTest::keyClicks(field, QStringLiteral("two players"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field, QStringLiteral("shooter"));
    EXPECT_EQ(state().aiSearchQuery(), "two players\nshooter");
    EXPECT_GT(field->height(), oneLine);
    EXPECT_TRUE(search.requests.isEmpty());
    EXPECT_TRUE(submit->isEnabled());

    // Return without Shift sends the whole text, with its line break kept in the query.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([this] { return search.requests.size() == 1; }));
    EXPECT_EQ(search.requests[0].query, "two players\nshooter");
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(submit->text(), "");
    // While the answer is awaited the progress indicator shows, and the button has no text and
    // takes no clicks, so it can't start a second search.
    EXPECT_FALSE(submit->isEnabled());
    ShellFixture::screenshot(*popover, QStringLiteral("topbar-ai-searching"));

    // The index is the request's place in search.requests. The ids come in the reverse of the
    // list's usual order, so the list reading Zelda, Contra below shows that it follows the order
    // of the answer.
    search.answer(0, LibraryAISearch::Answer::found({zelda.id, contra.id}));
    ASSERT_TRUE(processEventsUntil([this] { return !state().isAISearching(); }));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(submit->text(), "Cerca");
    EXPECT_EQ(status->text(), "2 risultati");
    EXPECT_TRUE(clearFilter->isVisible());
    EXPECT_EQ(bar->state().face().wandSymbol, "wand.and.stars.inverse");
    ASSERT_TRUE(processEventsUntil([this] { return listed() == QStringList{"Zelda", "Contra"}; }));
    ShellFixture::screenshot(*popover, QStringLiteral("topbar-ai-result"));

    // A failure shows its text as it came, in red, over the count.
    QTest::mouseClick(submit, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([this] { return search.requests.size() == 2; }));
    search.answer(1, LibraryAISearch::Answer::failed(QStringLiteral("Gemini API error: <b>busy</b>")));
    ASSERT_TRUE(processEventsUntil([this] { return !state().isAISearching(); }));
    EXPECT_EQ(status->text(), "Gemini API error: <b>busy</b>");
    // The message holds markup on purpose: a QLabel left to guess the format would draw "busy" in
    // bold and drop the tags.
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(Qt::red));
    // The failed search changes only the message; the filter of the earlier answer stays on.
    EXPECT_EQ(listed(), (QStringList{"Zelda", "Contra"}));
    ShellFixture::screenshot(*popover, QStringLiteral("topbar-ai-error"));
    ShellFixture::screenshot(*bar, QStringLiteral("topbar-filter-active"));

    QTest::mouseClick(clearFilter, Qt::LeftButton);
    // The filter is gone altogether, which is not the same as an empty list of ids.
    EXPECT_EQ(state().aiSearchGameIDs(), std::nullopt);
    EXPECT_EQ(field->toPlainText(), "");
    EXPECT_FALSE(status->isVisible());
    EXPECT_FALSE(clearFilter->isVisible());
    EXPECT_EQ(bar->state().face().wandSymbol, "wand.and.stars");
    ASSERT_TRUE(processEventsUntil([this] { return listed() == QStringList{"Contra", "Zelda"}; }));

    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(state().showingAISearchPopover());
}

// Ctrl+F opens the search with its field taking the keys; a text left in it after the popover
// closes marks the magnifier in the accent colour and the list's header counts the matches.
TEST_F(TopBarViewTest, CtrlFOpensTheSearchAndASearchLeftOnStaysInSight)
{
    // Draws the magnifier at 20 by 20 and looks for one pixel in exactly the accent colour. Only
    // fully opaque pixels count, as the smoothed edges are partly transparent; alpha is tested
    // apart because rgb() leaves it out.
    const auto marked = [this] {
        const QColor accent = bar->palette().color(QPalette::Highlight);
        const QImage icon = button("topBarSearch")->icon().pixmap(QSize(20, 20)).toImage();
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (icon.pixelColor(x, y).alpha() == 255 && icon.pixelColor(x, y).rgb() == accent.rgb())
                    return true;
        return false;
    };
    GameBrowserView* browser = page->browser();
    EXPECT_FALSE(marked());
    EXPECT_FALSE(browser->searchLine()->isVisible());

    // The window holds the activation when the keys come (a loaded machine may hand it elsewhere
    // for a while).
    ASSERT_TRUE(processEventsUntil([this] {
        if (!window->isActiveWindow())
            window->activateWindow();
        return window->isActiveWindow();
    }));
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    LibrarySearchPopover* popover = bar->searchPopover();
    ASSERT_TRUE(popover->isVisible());
    auto* field = popover->findChild<QLineEdit*>(QStringLiteral("searchField"));
    EXPECT_TRUE(field->hasFocus());
    // Typed into whichever widget has the focus, not into the field directly, so the state shows
    // that the user's keys really arrive there.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("o"));
    EXPECT_EQ(state().searchText(), "o");
    // Esc closes the popover but keeps the text, unlike the clear button; the checks below rest on
    // that.
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_FALSE(popover->isVisible());

    EXPECT_TRUE(marked());
    EXPECT_TRUE(browser->searchLine()->isVisible());
    // The plural is fixed here because "o" matches all three games.
    EXPECT_EQ(browser->searchCount()->text(), QStringLiteral("%1 results found").arg(listed().size()));
    EXPECT_EQ(listed().size(), browser->model().displayedCount());
    drainEvents();
    ShellFixture::screenshot(*window, QStringLiteral("topbar-search-left-on"));

    // Blanks only: still marked (there is text to clear) but nothing is counted in the list.
    state().setSearchText(QStringLiteral("  "));
    EXPECT_TRUE(marked());
    EXPECT_FALSE(browser->searchLine()->isVisible());
    state().setSearchText(QString());
    EXPECT_FALSE(marked());
}

// The line over the list counts as the popover does: singular or plural by the language's rule.
TEST_F(TopBarViewTest, TheListsSearchLineCountsInTheSingularOrPluralAsThePopoverDoes)
{
    GameBrowserView* browser = page->browser();
    // The zero cases tell the languages apart: English puts 0 in the plural ("0 results found"),
    // French in the singular ("0 résultat trouvé").
    const struct {
        SupportedLanguage language;
        const char* query;
        const char* line;
    } cases[] = {
        {SupportedLanguage::en, "ontr", "1 result found"},
        {SupportedLanguage::en, "o", "3 results found"},
        {SupportedLanguage::en, "ontrx", "0 results found"},
        {SupportedLanguage::fr, "ontr", "1 résultat trouvé"},
        {SupportedLanguage::fr, "ontrx", "0 résultat trouvé"},
        {SupportedLanguage::fr, "o", "3 résultats trouvés"},
        {SupportedLanguage::de, "ontr", "1 Ergebnis gefunden"},
        {SupportedLanguage::de, "o", "3 Ergebnisse gefunden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(Language::rawValue(c.language) + u' ' + QLatin1String(c.query)).toStdString());
        LocalizationManager::shared().setCurrentLanguage(c.language);
        state().setSearchText(QString::fromUtf8(c.query));
        // The line starts hidden, so the wait matters for the first case. Later cases find it
        // already visible and rely on its text having followed the language and the query.
        ASSERT_TRUE(processEventsUntil([&] { return browser->searchLine()->isVisible(); }));
        EXPECT_EQ(browser->searchCount()->text(), QString::fromUtf8(c.line));
        // The bar's own count must be the same string, so that the popover and the list can't
        // disagree.
        EXPECT_EQ(bar->state().face().countLine, QString::fromUtf8(c.line));
    }
    drainEvents();
    ShellFixture::screenshot(*window, QStringLiteral("topbar-search-line-de"));
    // The localization manager is shared by the whole process, so a language left on German would
    // reach the tests that run next.
    LocalizationManager::shared().setCurrentLanguage(SupportedLanguage::en);
}
