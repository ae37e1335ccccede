/*
 * Checks what the main window's top bar shows and how its actions reach the window. The first test
 * passes hand-made inputs to TopBarState::face, with no window needed, and compares the parts of
 * the resulting face. The others build a bar over a real MainWindowState, the preferences and a
 * library of three games, act through the bar, and then read the window's state and the bar's
 * face, so that the two must agree. The window's index has to be current before they start,
 * because counts are read straight after a text is set.
 */
#include "ui/main/TopBarState.h"

#include "core/LocalizationManager.h"
#include "support/QStringPrinter.h"
#include "ui/WindowContextFixture.h"
#include "ui/browser/LibraryIndexer.h"
#include "ui/main/FrontendState.h"
#include "ui/main/MainWindowState.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using Inputs = TopBarState::Inputs;

// Starts from inputs with only the frontend flag set. Each table case changes one or two fields on
// top of it, so a wrong face points to few possible causes; a plain Inputs{} stands for the
// welcome screen.
Inputs inFrontend()
{
    Inputs inputs;
    inputs.isInFrontend = true;
    return inputs;
}

} // namespace

TEST(TopBarStateRules, TheFaceFollowsTheWindowsState)
{
    // A manager fixed to English keeps the expected count lines independent of the language of the
    // machine.
    const LocalizationManager english(QStringLiteral(":"), {QStringLiteral("en")});
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    // The inputs come by value, so each case changes its own copy.
    const auto with = [](Inputs inputs, const std::function<void(Inputs&)>& change) {
        change(inputs);
        return inputs;
    };
    const struct {
        const char* name;
        Inputs inputs;
        bool frontendButtons;
        // The inverse wand depends on whether a list of ids is set, not on its length: an empty
        // list turns it on too.
        const char* wand;
        // Follows the raw text, so three blanks already show the clear button although they match
        // nothing.
        bool clearSearch;
        // nullopt means there is no line at all, which differs from a line that reports 0 results.
        std::optional<QString> countLine;
        // Expected only with at least one match: 3 games bring the line, 0 games do not.
        bool inAllConsoles;
        // Unlike the count line, the result count is expected in Italian even with the English
        // manager.
        std::optional<QString> aiStatus;
        bool statusIsError;
        bool progress;
        // Needs a query with more than blanks and no search in progress; an earlier result does
        // not stand in the way.
        bool canSubmit;
    } cases[] = {
        {"welcome", Inputs{}, false, "wand.and.stars", false, std::nullopt, false, std::nullopt, false, false,
         false},
        {"frontend", inFrontend(), true, "wand.and.stars", false, std::nullopt, false, std::nullopt, false,
         false, false},
        {"blanks count nothing", with(inFrontend(), [](Inputs& i) { i.searchText = QStringLiteral("   "); }),
         true, "wand.and.stars", true, QStringLiteral("0 results found"), false, std::nullopt, false, false,
         false},
        {"no match", with(inFrontend(), [](Inputs& i) { i.searchText = QStringLiteral("zzz"); }), true,
         "wand.and.stars", true, QStringLiteral("0 results found"), false, std::nullopt, false, false, false},
        {"a match",
         with(inFrontend(),
              [](Inputs& i) {
                  i.searchText = QStringLiteral("mario ");
                  // The count is handed in and face() only puts it into words, so 3 becomes "3
                  // results found".
                  i.visibleGamesCount = 3;
              }),
         true, "wand.and.stars", true, QStringLiteral("3 results found"), true, std::nullopt, false, false,
         false},
        {"a query", with(inFrontend(), [](Inputs& i) { i.aiSearchQuery = QStringLiteral(" picchiaduro\n"); }),
         true, "wand.and.stars", false, std::nullopt, false, std::nullopt, false, false, true},
        {"a blank query", with(inFrontend(), [](Inputs& i) { i.aiSearchQuery = QStringLiteral(" \n\t "); }),
         true, "wand.and.stars", false, std::nullopt, false, std::nullopt, false, false, false},
        {"searching",
         with(inFrontend(),
              [](Inputs& i) {
                  i.aiSearchQuery = QStringLiteral("picchiaduro");
                  // The query alone could be submitted; this flag turns submitting off and the
                  // progress on.
                  i.isAISearching = true;
              }),
         true, "wand.and.stars", false, std::nullopt, false, std::nullopt, false, true, false},
        {"a result",
         with(inFrontend(),
              [&](Inputs& i) {
                  i.aiSearchQuery = QStringLiteral("picchiaduro");
                  // The ids are random and belong to no game, so the 2 comes from the length of
                  // the list alone.
                  i.aiSearchGameIDs = QList<QUuid>{b, a};
              }),
         true, "wand.and.stars.inverse", false, std::nullopt, false, QStringLiteral("2 risultati"), false,
         false, true},
        {"an empty result is a filter",
         with(inFrontend(), [](Inputs& i) { i.aiSearchGameIDs = QList<QUuid>{}; }), true,
         "wand.and.stars.inverse", false, std::nullopt, false, QStringLiteral("0 risultati"), false, false,
         false},
        {"an error wins over the count",
         with(inFrontend(),
              [&](Inputs& i) {
                  i.aiSearchGameIDs = QList<QUuid>{a};
                  // The error replaces the count that the one id would give, and its tags must
                  // come through unchanged, neither removed nor escaped.
                  i.aiSearchError = QStringLiteral("Gemini API error: <b>quota</b>");
              }),
         true, "wand.and.stars.inverse", false, std::nullopt, false,
         QStringLiteral("Gemini API error: <b>quota</b>"), true, false, false},
    };
    for (const auto& c : cases) {
        const TopBarState::Face face = TopBarState::face(c.inputs, english);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(face.showsFrontendButtons, c.frontendButtons);
        EXPECT_EQ(face.wandSymbol, QLatin1String(c.wand));
        // Tied to the symbol instead of having its own column, so the flag and the icon cannot
        // drift apart.
        EXPECT_EQ(face.isAISearchActive, face.wandSymbol.endsWith(QLatin1String("inverse")));
        EXPECT_EQ(face.showsClearSearch, c.clearSearch);
        EXPECT_EQ(face.countLine, c.countLine);
        // The table checks only whether the line is there; its wording is checked once at the end.
        EXPECT_EQ(face.inAllConsolesLine.has_value(), c.inAllConsoles);
        EXPECT_EQ(face.aiStatus, c.aiStatus);
        EXPECT_EQ(face.aiStatusIsError, c.statusIsError);
        EXPECT_EQ(face.showsProgress, c.progress);
        EXPECT_EQ(face.canSubmit, c.canSubmit);
    }

    const TopBarState::Face face = TopBarState::face(inFrontend(), english);
    EXPECT_EQ(face.backTooltip, "Back to the welcome screen");
    EXPECT_EQ(face.surpriseTooltip, "Surprise me");
    EXPECT_EQ(face.searchTooltip, "Search games");
    EXPECT_FALSE(face.searchPlaceholder.isEmpty());
    // The note must be a real text and not its own key.
    EXPECT_NE(face.privacyNote, "ai_search_privacy_note");
    // One match is enough to bring the line, which must be present for the * to be valid.
    EXPECT_EQ(*TopBarState::face(with(inFrontend(),
                                      [](Inputs& i) {
                                          i.searchText = QStringLiteral("a");
                                          i.visibleGamesCount = 1;
                                      }),
                                 english)
                   .inAllConsolesLine,
              "in all consoles");
}

namespace {

class TopBarStateTest : public WindowContextFixture {
  protected:
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        makeContext();
        library->replaceAll({game(QStringLiteral("Super Mario World"), QStringLiteral("/r/SNES/smw.sfc"),
                                  QStringLiteral("SNES"), QStringLiteral("snes9x")),
                             game(QStringLiteral("Mario Bros"), QStringLiteral("/r/NES/mb.nes"),
                                  QStringLiteral("NES"), QStringLiteral("nestopia")),
                             game(QStringLiteral("Contra"), QStringLiteral("/r/NES/contra.nes"),
                                  QStringLiteral("NES"), QStringLiteral("nestopia"))},
                            false);
        window = std::make_unique<MainWindowState>(*context);
        // Indexing finishes through the event loop, so without this wait a test could count
        // matches on an index that is not ready.
        ASSERT_TRUE(processEventsUntil([this] { return window->indexer().isCurrent(); }));
        // Set before the bar is built, so that the bar starts inside the frontend.
        preferences.setValue(Preferences::isInFrontendKey, true);
        bar = std::make_unique<TopBarState>(*window, preferences, LocalizationManager::shared());
    }
    void TearDown() override
    {
        // The bar was built on the window, so it has to go first.
        bar.reset();
        window.reset();
        WindowContextFixture::TearDown();
    }

    std::unique_ptr<MainWindowState> window;
    std::unique_ptr<TopBarState> bar;
};

} // namespace

TEST_F(TopBarStateTest, BackLeavesTheFrontendThenClearsTheSystem)
{
    window->setSelectedConsole(ConsoleType::snes);
    // Starts with NES, which is not the expected value, so the check also fails if the change
    // signal never comes.
    std::optional<ConsoleType> systemWhenLeaving = ConsoleType::nes;
    QObject::connect(&preferences, &Preferences::changed, bar.get(), [&](const QString& key) {
        if (key == Preferences::isInFrontendKey)
            systemWhenLeaving = window->selectedConsole();
    });
    bar->goBack();
    // Read inside the change signal, this shows the order: SNES is still selected while the flag
    // changes, and is cleared only afterwards.
    EXPECT_EQ(systemWhenLeaving, ConsoleType::snes);
    // The fallback is true, so a flag that was removed instead of set to false would fail here.
    EXPECT_FALSE(preferences.boolean(Preferences::isInFrontendKey, true));
    EXPECT_EQ(window->selectedConsole(), std::nullopt);
    EXPECT_FALSE(bar->face().showsFrontendButtons);

    // Pressed again outside the frontend, it does the same.
    window->setSelectedConsole(ConsoleType::nes);
    bar->goBack();
    EXPECT_FALSE(preferences.boolean(Preferences::isInFrontendKey, true));
    EXPECT_EQ(window->selectedConsole(), std::nullopt);
}

TEST_F(TopBarStateTest, TheCountFollowsTheWholeLibrarysMatchesAndClearingRemovesTheLines)
{
    QSignalSpy changes(bar.get(), &TopBarState::faceChanged);
    bar->setSearchText(QStringLiteral("mario"));
    EXPECT_EQ(window->browserContext().globalSearchQuery(), "mario");
    // Super Mario World and Mario Bros match and Contra does not. They belong to two systems, so
    // the count spans consoles.
    EXPECT_EQ(bar->face().countLine, "2 results found");
    EXPECT_TRUE(bar->face().inAllConsolesLine);
    EXPECT_EQ(window->frontend().visibleGameCount(), 2);

    bar->setSearchText(QStringLiteral("marioz"));
    // With no match the count line stays and says 0, and only the line about all consoles goes.
    EXPECT_EQ(bar->face().countLine, "0 results found");
    EXPECT_FALSE(bar->face().inAllConsolesLine);

    bar->clearSearchText();
    EXPECT_EQ(window->searchText(), "");
    EXPECT_FALSE(bar->face().countLine);
    EXPECT_FALSE(bar->face().showsClearSearch);
    // At least one signal for each of the three changes; more are allowed, as one change may
    // signal more than once.
    EXPECT_GE(changes.count(), 3);

    // A library change recounts the text already typed.
    bar->setSearchText(QStringLiteral("contra"));
    // A single match takes the singular form: "1 result found".
    EXPECT_EQ(bar->face().countLine, "1 result found");
    // The library is replaced as a whole, so the new game is added to a copy of the current list
    // to keep the other three.
    QList<Game> games = library->games();
    games.append(game(QStringLiteral("Super Contra"), QStringLiteral("/r/NES/sc.nes"), QStringLiteral("NES"),
                      QStringLiteral("nestopia")));
    library->replaceAll(games, false);
    // The recount follows the library's change through the event loop, so it is waited for and not
    // read at once.
    ASSERT_TRUE(processEventsUntil([this] { return bar->face().countLine == "2 results found"; }));
}

TEST_F(TopBarStateTest, PopoversOpenAndCloseThroughTheWindowsFlags)
{
    QSignalSpy search(bar.get(), &TopBarState::searchPopoverChanged);
    QSignalSpy ai(bar.get(), &TopBarState::aiSearchPopoverChanged);
    bar->toggleSearchPopover();
    EXPECT_TRUE(window->showingSearchPopover());
    // Closing is reported separately from the toggle, and must clear the flag just as a second
    // toggle does.
    bar->searchPopoverClosed();
    EXPECT_FALSE(window->showingSearchPopover());
    bar->toggleAISearchPopover();
    EXPECT_TRUE(window->showingAISearchPopover());
    bar->toggleAISearchPopover();
    EXPECT_FALSE(window->showingAISearchPopover());
    // Two signals each, one for opening and one for closing; a popover that also announced the
    // other's changes would give more.
    EXPECT_EQ(search.count(), 2);
    EXPECT_EQ(ai.count(), 2);

    QSignalSpy query(bar.get(), &TopBarState::aiSearchQueryChanged);
    bar->setAISearchQuery(QStringLiteral("platform games"));
    // Setting the same text again must stay silent, so the count below is 1 and not 2.
    bar->setAISearchQuery(QStringLiteral("platform games"));
    EXPECT_EQ(query.count(), 1);
    EXPECT_TRUE(bar->face().canSubmit);
}
