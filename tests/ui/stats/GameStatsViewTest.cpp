/*
 * Drives the game statistics window through clicks, bus events and direct library changes, and
 * reads the result back from its widgets. The first test goes through the main window and its
 * presenter, the second builds the view alone on the library, and the third uses only the state
 * behind it, with no widgets. Widgets are looked up by object name, so those names are something
 * the tests depend on. After a library change the rows are read with no event processing in
 * between, so the ranking has to follow the library within the same call.
 */
#include "ui/stats/GameStatsView.h"

#include "support/QStringPrinter.h"
#include "ui/WindowContextFixture.h"
#include "ui/main/ContentView.h"
#include "ui/main/MainWindow.h"
#include "ui/stats/ResetStatsConfirmation.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

using SortMode = GameStatsRanking::SortMode;

class GameStatsViewTest : public WindowContextFixture {
  protected:
    // The context has to exist before a test body runs: showMainWindow() and the tests that build
    // a view or state directly all dereference it.
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        configureRoot();
        makeContext();
    }
    // The window goes first because its page was built on the context, which belongs to the base
    // fixture. Resetting is harmless in tests that never made a window.
    void TearDown() override
    {
        window.reset();
        WindowContextFixture::TearDown();
    }

    // The ROM path is built from system and title, so "Zelda" on "NES" becomes NES/Zelda.rom. An
    // absent count or time is passed on as absent, distinct from 0. The last opened date is set
    // even without launches, so a later reset has something to clear.
    Game played(const QString& title, const QString& system, std::optional<qint64> launches,
                std::optional<qint64> seconds) const
    {
        return GameBuilder(game(title, addROM(system + QStringLiteral("/") + title + QStringLiteral(".rom")),
                                system, QStringLiteral("core")))
            .openCount(launches)
            .totalPlayTimeSeconds(seconds)
            .lastOpened(QDateTime::currentDateTime());
    }
    // The window comes before the page, since the page takes its frontend state and presenter from
    // it.
    void showMainWindow()
    {
        library->setCacheWarm(true);
        window = std::make_unique<MainWindow>([] { return false; });
        page = new ContentView(*context, window->frontendState(*context), window->presenter());
        window->resize(1280, 800);
        window->showPage(page);
        window->show();
    }
    // Null both when no dialog is open and when the current one is of another type, so waiting
    // code tests it before use.
    GameStatsView* view() const { return qobject_cast<GameStatsView*>(window->presenter().currentDialog()); }
    // The titles of the rows shown, top to bottom, with their values.
    static QStringList rows(GameStatsView& view)
    {
        QStringList shown;
        // Goes one rank past the limit, so a surplus row would turn up in the list and fail the
        // comparison. Ranks without a row are skipped, which makes an empty ranking an empty list.
        for (int rank = 1; rank <= GameStatsRanking::shownGames + 1; ++rank)
            if (auto* row = view.findChild<QWidget*>(QStringLiteral("statsRow%1").arg(rank)))
                shown.append(row->findChild<QLabel*>(QStringLiteral("statsRowTitle"))->text() +
                             QStringLiteral(": ") +
                             row->findChild<QLabel*>(QStringLiteral("statsRowValue"))->text());
        return shown;
    }
    // A missing widget is reported by its name. ASSERT_TRUE cannot be used in a function that
    // returns a value, so the null still goes back to the caller.
    template <typename T> static T* part(QWidget& parent, const QString& name)
    {
        T* found = parent.findChild<T*>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }

    std::unique_ptr<MainWindow> window;
    ContentView* page = nullptr;
};

} // namespace

TEST_F(GameStatsViewTest, TheMenuEventOpensTheWindowWhoseRowResetAsksOverIt)
{
    const Game zeldaGame = played(QStringLiteral("Zelda"), QStringLiteral("NES"), 3, 90000);
    Game tetris = played(QStringLiteral("Tetris"), QStringLiteral("GB"), 0, 0);
    // Contra and Zelda tie at 3 launches, with Contra earlier in the library. Sonic has launches
    // but no time, so it can rank in one mode only, and Tetris has zero for both.
    library->replaceAll({played(QStringLiteral("Contra"), QStringLiteral("NES"), 3, 3900),
                         played(QStringLiteral("Sonic"), QStringLiteral("Megadrive"), 7, std::nullopt),
                         zeldaGame, tetris},
                        false);
    showMainWindow();
    MainWindowState& state = page->state();

    AppEventBus::post(AppEvent::showGameStats);
    // The dialog is awaited by running events, and the test stops here on failure because
    // everything below dereferences the view.
    ASSERT_TRUE(processEventsUntil([this] { return view() && view()->isVisible(); }));
    GameStatsView* stats = view();
    EXPECT_EQ(window->presenter().current(), GameStatsView::sheetId);
    EXPECT_TRUE(state.isShowing(MainWindowState::Sheet::gameStats));
    EXPECT_GE(stats->width(), GameStatsView::minimumWidth);
    EXPECT_EQ(part<QLabel>(*stats, QStringLiteral("statsTitle"))->text(), "Game Stats");
    EXPECT_TRUE(part<QPushButton>(*stats, QStringLiteral("statsModeMostPlayed"))->isChecked());
    // Every system together; ties in library order; never launched left out.
    EXPECT_EQ(rows(*stats), (QStringList{"Sonic: 7 launches", "Contra: 3 launches", "Zelda: 3 launches"}));
    // The search starts from the row because the rows share the same child names; from the window
    // it could find another row's label.
    EXPECT_EQ(part<QLabel>(*stats->findChild<QWidget*>(QStringLiteral("statsRow1")),
                           QStringLiteral("statsRowSystem"))
                  ->text(),
              "Megadrive");
    drainEvents();
    ShellFixture::screenshot(*stats, QStringLiteral("game-stats-most-played"));

    QTest::mouseClick(part<QPushButton>(*stats, QStringLiteral("statsModeMostTime")), Qt::LeftButton);
    EXPECT_EQ(stats->state().sortMode(), SortMode::mostTime);
    EXPECT_FALSE(part<QPushButton>(*stats, QStringLiteral("statsModeMostPlayed"))->isChecked());
    // 90000 s is exactly 25 hours; 3900 s is one hour and 300 s, so 5 minutes. Sonic drops out for
    // want of a recorded time.
    EXPECT_EQ(rows(*stats), (QStringList{"Zelda: 25 h 0 min", "Contra: 1 h 5 min"}));
    drainEvents();
    ShellFixture::screenshot(*stats, QStringLiteral("game-stats-most-time"));

    // The row's reset asks over the statistics window, which stays open.
    QWidget* zelda = stats->findChild<QWidget*>(QStringLiteral("statsRow1"));
    QTest::mouseClick(part<QToolButton>(*zelda, QStringLiteral("statsRowReset")), Qt::LeftButton);
    ResetStatsConfirmation* confirm = stats->confirmation();
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(confirm->isVisible());
    EXPECT_EQ(confirm->parentWidget(), stats);
    EXPECT_EQ(confirm->windowModality(), Qt::WindowModal);
    // The presenter still names the statistics sheet: the confirmation is a child of that window
    // and does not take its place.
    EXPECT_EQ(window->presenter().current(), GameStatsView::sheetId);
    EXPECT_TRUE(confirm->informativeText().contains(QStringLiteral("\"Zelda\"")));
    ShellFixture::screenshot(*confirm, QStringLiteral("game-stats-reset-confirmation"));
    QTest::mouseClick(confirm->resetButton(), Qt::LeftButton);
    // The confirmation counts as closed once confirmation() is null, which may take some event
    // processing after the click.
    ASSERT_TRUE(processEventsUntil([stats] { return !stats->confirmation(); }));
    EXPECT_TRUE(stats->isVisible());
    EXPECT_EQ(rows(*stats), (QStringList{"Contra: 1 h 5 min"}));
    // A reset writes 0 to both counters and empties only the date. Zero is not ranked, which is
    // why Zelda's row has gone.
    const Game reset = *library->game(zeldaGame.id);
    EXPECT_EQ(reset.openCount, 0);
    EXPECT_EQ(reset.totalPlayTimeSeconds, 0);
    EXPECT_EQ(reset.lastOpened, std::nullopt);
    QTest::mouseClick(part<QPushButton>(*stats, QStringLiteral("statsModeMostPlayed")), Qt::LeftButton);
    EXPECT_EQ(rows(*stats), (QStringList{"Sonic: 7 launches", "Contra: 3 launches"}));

    // A launch recorded meanwhile shows at once.
    tetris.openCount = 9;
    library->update(tetris);
    // Tetris goes from no row to the top, as 9 beats Sonic's 7.
    EXPECT_EQ(rows(*stats).first(), "Tetris: 9 launches");
    // One launch reads in the singular.
    Game once = *library->game(zeldaGame.id);
    once.openCount = 1;
    library->update(once);
    EXPECT_EQ(rows(*stats).last(), "Zelda: 1 launch");
    drainEvents();
    ShellFixture::screenshot(*stats, QStringLiteral("game-stats-one-launch"));

    // Closing clears what opened it; the event opens a new window, at its first mode.
    QTest::mouseClick(part<QPushButton>(*stats, QStringLiteral("statsClose")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([this] { return !window->presenter().current(); }));
    EXPECT_FALSE(state.isShowing(MainWindowState::Sheet::gameStats));
    AppEventBus::post(AppEvent::showGameStats);
    ASSERT_TRUE(processEventsUntil([this] { return view() && view()->isVisible(); }));
    EXPECT_EQ(view()->state().sortMode(), SortMode::mostPlayed);
}

TEST_F(GameStatsViewTest, CancelKeepsTheGameAndTitlesStayAsTheyStand)
{
    // The percent signs, the "%@" and the "<b>" would be altered if the title were treated as a
    // format string or as markup.
    library->replaceAll({played(QStringLiteral("100% Mario %@ <b>"), QStringLiteral("SNES"), 2, 60)}, false);
    GameStatsView stats(*library, context->localization);
    stats.show();
    EXPECT_EQ(rows(stats), (QStringList{"100% Mario %@ <b>: 2 launches"}));
    // QLabel defaults to Qt::AutoText, which may take a title with tags for rich text, so each
    // label has to be set to plain text.
    for (QLabel* label : stats.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();

    QTest::mouseClick(stats.findChild<QToolButton*>(QStringLiteral("statsRowReset")), Qt::LeftButton);
    ResetStatsConfirmation* confirm = stats.confirmation();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(
        confirm->informativeText(),
        "This will reset playtime, open count, and last played date for \"100% Mario %@ <b>\". This action "
        "cannot be undone.");
    EXPECT_EQ(confirm->text(), "Reset Stats?");
    EXPECT_EQ(confirm->buttonRole(confirm->resetButton()), QMessageBox::DestructiveRole);
    EXPECT_EQ(confirm->resetButton()->text(), "Reset Stats");
    EXPECT_EQ(confirm->cancelButton()->text(), "Cancel");
    QTest::mouseClick(confirm->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&stats] { return !stats.confirmation(); }));
    // Cancelling leaves the stored count at 2, and the row stays.
    EXPECT_EQ(library->games().first().openCount, 2);
    EXPECT_EQ(rows(stats).size(), 1);

    // Nothing played: the empty text under both modes.
    library->resetStats(library->games().first().id);
    EXPECT_TRUE(rows(stats).isEmpty());
    auto* empty = stats.findChild<QLabel*>(QStringLiteral("statsEmpty"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), "No games played yet");
    // The mode is set on the state and not by a click, so the checked button proves that the view
    // follows its state.
    stats.state().setSortMode(SortMode::mostTime);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_TRUE(stats.findChild<QPushButton*>(QStringLiteral("statsModeMostTime"))->isChecked());
}

TEST_F(GameStatsViewTest, AResetGameLeavesBothRankings)
{
    const Game kept = played(QStringLiteral("Kept"), QStringLiteral("NES"), 1, 10);
    const Game cleared = played(QStringLiteral("Cleared"), QStringLiteral("NES"), 5, 500);
    library->replaceAll({kept, cleared}, false);
    GameStatsState state(*library, context->localization);
    // Counting starts after the state is built, so its first filling is not included.
    int resets = 0;
    QObject::connect(&state.ranking(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    EXPECT_EQ(state.ranking().rowCount(), 2);
    library->resetStats(cleared.id);
    EXPECT_EQ(resets, 1);
    // The loop adds just one reset to the count: setting the mode already in force does not rank
    // again.
    for (const SortMode mode : GameStatsState::sortModes) {
        state.setSortMode(mode);
        ASSERT_EQ(state.ranking().rowCount(), 1);
        EXPECT_EQ(state.ranking().index(0).data(GameStatsRanking::idRole).toUuid(), kept.id);
    }
    // One ranking for each library change or mode change, never per read.
    EXPECT_EQ(resets, 2);
    // A game without a value reads as a dash, not as a zero.
    EXPECT_EQ(state.statValue(*library->game(cleared.id)), "\u2014");
}
