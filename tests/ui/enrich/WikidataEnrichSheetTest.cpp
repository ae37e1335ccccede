/*
 * Checks a run that fills in missing genres from Wikidata, both in its state object and through
 * the dialog that shows it, with scripted answers in place of the service. Presenting opens an
 * idle sheet; its start button sets off a run that takes the games without a genre in turn,
 * searches, asks for facts, updates the library and logs the outcome. An answer can be held to
 * freeze the run at a known game, and release() lets it go on. The presenter keeps the run's
 * state, so a run lasts beyond its sheet and even its window.
 */
#include "ui/enrich/WikidataEnrichSheet.h"
#include "services/UpdateService.h"
#include "services/WikidataError.h"
#include "support/EnrichmentFixture.h"
#include "support/QtPrinters.h"
#include "ui/AppContext.h"
#include "ui/Preferences.h"
#include "ui/TextContrast.h"
#include "ui/WindowPresenter.h"
#include "ui/enrich/WikidataEnrichPresenter.h"
#include "ui/enrich/WikidataEnrichState.h"
#include "ui/input/GameControllerManager.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <vector>

namespace {

using Phase = WikidataEnrichState::Phase;

// Stands in for the enricher's waiting: a coroutine that finishes at once, so runs of many games
// take no real time.
QCoro::Task<> noPause(std::chrono::milliseconds)
{
    co_return;
}

class WikidataEnrichSheetTest : public EnrichmentFixture {
  protected:
    static WikidataEnrichState::EnricherFactory enricherFactory()
    {
        return
            [](GameLibraryManager* manager) { return std::make_unique<WikidataEnricher>(manager, noPause); };
    }
    // The window, its presenter and the enrichment presenter over the loaded library.
    void openWindow()
    {
        // The library is dereferenced here, so it must be loaded before the window is opened.
        context = std::make_unique<AppContext>(AppContext{
            *library, LocalizationManager::shared(), preferences, updates, controller, [] { return false; }});
        window = new QWidget;
        window->resize(900, 700);
        // The window is the presenter's parent and deletes it. Both are held by guarded pointers,
        // so a test may delete the window itself.
        windowPresenter = new WindowPresenter(window);
        enrich = std::make_unique<WikidataEnrichPresenter>(*context, *windowPresenter, enricherFactory());
        window->show();
    }
    void TearDown() override
    {
        // The enrichment presenter goes first because it uses the context and the window
        // presenter. Deleting the window is harmless if a test has already done so, as the guarded
        // pointer is then null.
        enrich.reset();
        delete window.data();
        drainEvents();
        EnrichmentFixture::TearDown();
    }

    // Looked up anew at each call, since closing and presenting again gives another sheet. Null
    // when the window is gone, nothing is shown or the dialog is of another type.
    WikidataEnrichSheet* sheet() const
    {
        return qobject_cast<WikidataEnrichSheet*>(windowPresenter ? windowPresenter->currentDialog()
                                                                  : nullptr);
    }
    template <typename T> T* part(const char* name) const
    {
        return sheet() ? sheet()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    QString labelText(const char* name) const
    {
        // A label that is not there reads as an empty string, so a comparison with a text fails
        // cleanly instead of crashing.
        return part<QLabel>(name) ? part<QLabel>(name)->text() : QString();
    }
    // A game that is complete but for its genre, so the run has just that one gap to fill.
    static Game withoutGenre(const QString& title)
    {
        Game game = fullGame(title);
        game.genere.reset();
        return game;
    }

    Preferences preferences;
    NoUpdateService updates;
    GameControllerManager controller;
    std::unique_ptr<AppContext> context;
    QPointer<QWidget> window;
    QPointer<WindowPresenter> windowPresenter;
    std::unique_ptr<WikidataEnrichPresenter> enrich;
};

} // namespace

TEST_F(WikidataEnrichSheetTest, WithEveryGenreKnownThereIsNothingToStart)
{
    Game blank = fullGame(QStringLiteral("Blank"));
    // A genre of nothing but white space counts as none: of the two games loaded, this one makes
    // the count 1.
    blank.genere = QStringLiteral(" \n\t");
    loadLibrary({fullGame(QStringLiteral("Known")), blank});
    WikidataEnrichState state(*library, LocalizationManager::shared(), enricherFactory());
    EXPECT_EQ(state.missingGenreCount(), 1);

    blank.genere = QStringLiteral("Puzzle");
    library->update(blank);
    EXPECT_EQ(state.missingGenreCount(), 0);
    EXPECT_EQ(state.introText(), QStringLiteral("0 games in the library have no genre."));
    EXPECT_FALSE(state.canStart());
    // Starting with nothing to do has no effect: the phase stays idle and no request goes out,
    // even when the call does not come through the disabled button.
    state.start();
    EXPECT_EQ(state.phase(), Phase::idle);
    EXPECT_TRUE(mock().calls().isEmpty());

    openWindow();
    enrich->present();
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->size(), QSize(480, 460));
    EXPECT_FALSE(part<QPushButton>("wikidataStart")->isEnabled());
    EXPECT_TRUE(part<QPushButton>("wikidataHeaderClose")->isEnabled());
    EXPECT_EQ(labelText("wikidataIntro"), QStringLiteral("0 games in the library have no genre."));
}

TEST_F(WikidataEnrichSheetTest, TextsFallBackToItalianWhereTheTableHasNone)
{
    QTemporaryDir root;
    // A table entry whose value equals its key counts as untranslated, so "wikidata_enrich_start"
    // falls back to "Avvia". "close" has a real text and keeps it, while "cancel" is not in the
    // table at all.
    FileTree::write(root.filePath(QStringLiteral("Localizations/en.json")),
                    R"({"wikidata_enrich_start": "wikidata_enrich_start", "close": "Close"})");
    LocalizationManager tables(root.path(), {QStringLiteral("en")});
    loadLibrary({withoutGenre(QStringLiteral("One"))});
    WikidataEnrichState state(*library, tables, enricherFactory());
    struct Case {
        const char* key;
        const char* text;
    };
    const std::vector<Case> cases{
        {"wikidata_enrich_start", "Avvia"},
        {"close", "Close"},
        {"cancel", "Annulla"},
        {"wikidata_enrich_title", "Completa generi mancanti (Wikidata)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(state.text(QString::fromLatin1(c.key)), QString::fromUtf8(c.text)) << c.key;
    EXPECT_EQ(state.introText(), QStringLiteral("1 giochi in libreria non hanno un genere assegnato."));
    EXPECT_EQ(state.failedText(), QStringLiteral("0 errori di rete"));
}

TEST_F(WikidataEnrichSheetTest, ARunGoesFromIdleToCompleteAndCannotBeClosedMeanwhile)
{
    // In library order (the library sorts by title).
    const QList<Game> games{withoutGenre(QStringLiteral("Alpha <b>Bold</b>")),
                            withoutGenre(QStringLiteral("Beta")), fullGame(QStringLiteral("Complete")),
                            withoutGenre(QStringLiteral("Gamma"))};
    // The four games cover the outcomes: Alpha gets a genre, Beta has no script and finds no
    // match, Complete is left out because it has one, and Gamma's answer cannot be read. That
    // makes 3 games to do and 1 in each count at the end.
    scriptItem(
        games[0].titolo, QStringLiteral("Q1"),
        MockWikidata::factsBody(QStringLiteral("Racing"), {}, {}, QStringLiteral("1992-01-01T00:00:00Z")));
    // HTML where data is expected makes the answer unreadable. Holding it stops the run at the
    // last game, so the running sheet can be examined.
    mock().search(games[3].titolo, MockWikidata::held("<html>busy</html>"));
    loadLibrary(games);
    openWindow();
    enrich->present();
    ASSERT_TRUE(sheet());
    EXPECT_EQ(labelText("wikidataIntro"), QStringLiteral("3 games in the library have no genre."));
    EXPECT_FALSE(part<QListView>("wikidataLog")->isVisible());
    ShellFixture::screenshot(*sheet(), QStringLiteral("wikidata-idle"));

    QTest::mouseClick(part<QPushButton>("wikidataStart"), Qt::LeftButton);
    WikidataEnrichState& state = *enrich->state();
    // The index counts from 1 and includes the game in hand, so 3 means that Alpha and Beta are
    // done and Gamma is being asked about.
    ASSERT_TRUE(processEventsUntil([&] { return state.currentIndex() == 3; }));
    EXPECT_EQ(state.phase(), Phase::running);
    EXPECT_EQ(labelText("wikidataPosition"), QStringLiteral("3 / 3"));
    // The counters cover finished games only, hence a sum of 2 at position 3.
    EXPECT_EQ(labelText("wikidataCounters"), QStringLiteral("✅ 1   ➖ 1   ⚠️ 0"));
    EXPECT_EQ(labelText("wikidataCurrentTitle"), QStringLiteral("Gamma"));
    // The bar counts the game in hand too: the third of three already reads 1000 while its answer
    // is held.
    EXPECT_EQ(part<QProgressBar>("wikidataProgress")->value(), 1000);
    EXPECT_FALSE(part<QPushButton>("wikidataHeaderClose")->isEnabled());
    EXPECT_TRUE(part<QPushButton>("wikidataCancel")->isVisible());
    ShellFixture::screenshot(*sheet(), QStringLiteral("wikidata-running"));

    // Esc and the window manager's close leave a running sheet open.
    WikidataEnrichSheet* running = sheet();
    QTest::keyClick(running, Qt::Key_Escape);
    // close() returns false when the widget refuses the close event. The checks after the drained
    // events make sure that no delayed close follows.
    EXPECT_FALSE(running->close());
    drainEvents();
    EXPECT_EQ(sheet(), running);
    EXPECT_TRUE(running->isVisible());

    mock().release();
    ASSERT_TRUE(processEventsUntil([&] { return state.phase() == Phase::complete; }));
    EXPECT_EQ(state.updatedCount(), 1);
    EXPECT_EQ(state.noMatchCount(), 1);
    EXPECT_EQ(state.failedCount(), 1);
    EXPECT_EQ(labelText("wikidataUpdated"), QStringLiteral("1 game updated"));
    EXPECT_EQ(labelText("wikidataNoMatch"), QStringLiteral("1 with no match found"));
    EXPECT_EQ(labelText("wikidataFailed"), QStringLiteral("1 network error"));
    EXPECT_TRUE(part<QLabel>("wikidataFailed")->isVisible());
    // The green and orange counts read on the window.
    for (const char* name : {"wikidataUpdated", "wikidataFailed"}) {
        const QPalette shown = part<QLabel>(name)->palette();
        EXPECT_GE(TextContrast::ratio(shown.color(QPalette::WindowText), shown.color(QPalette::Window)),
                  TextContrast::minimumRatio)
            << name;
    }
    const QString unreadable = WikidataError(WikidataError::Kind::unreadableAnswer).description();
    EXPECT_EQ(state.log().lines(),
              QStringList({QStringLiteral("✅ Alpha <b>Bold</b>"), QStringLiteral("➖ Beta"),
                           QStringLiteral("⚠️ Gamma — ") + unreadable}));
    EXPECT_EQ(part<QListView>("wikidataLog")->model()->rowCount(), 3);
    EXPECT_EQ(part<QLabel>("wikidataCurrentTitle")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(part<QPushButton>("wikidataHeaderClose")->isEnabled());
    // Three games were looked up but one changed, and the library was written once.
    EXPECT_EQ(*writes, 1);
    ShellFixture::screenshot(*sheet(), QStringLiteral("wikidata-complete"));

    QTest::mouseClick(part<QPushButton>("wikidataClose"), Qt::LeftButton);
    drainEvents();
    EXPECT_FALSE(windowPresenter->current());

    // Shown again: a fresh idle sheet counting the library as it is now.
    enrich->present();
    ASSERT_TRUE(sheet());
    EXPECT_EQ(enrich->state()->phase(), Phase::idle);
    EXPECT_EQ(labelText("wikidataIntro"), QStringLiteral("2 games in the library have no genre."));
    EXPECT_TRUE(part<QPushButton>("wikidataStart")->isEnabled());
    QTest::keyClick(sheet(), Qt::Key_Escape);
    drainEvents();
    EXPECT_FALSE(windowPresenter->current());
}

TEST_F(WikidataEnrichSheetTest, CancelEndsTheRunAfterTheGameInHand)
{
    const QList<Game> games{withoutGenre(QStringLiteral("First")), withoutGenre(QStringLiteral("Second"))};
    // The search is answered at once but the facts are held, which keeps the first game half done.
    scriptItem(games[0].titolo, QStringLiteral("Q1"),
               MockWikidata::held(MockWikidata::factsBody(QStringLiteral("Racing"), {}, {}, std::nullopt)));
    loadLibrary(games);
    openWindow();
    enrich->present();
    QTest::mouseClick(part<QPushButton>("wikidataStart"), Qt::LeftButton);
    // Waiting for the facts request makes sure that the cancel falls in the middle of the first
    // game and not before it.
    ASSERT_TRUE(processEventsUntil([&] { return mock().sparqlCalls() >= 1; }));
    QTest::mouseClick(part<QPushButton>("wikidataCancel"), Qt::LeftButton);
    // Cancelling is a request: the run goes on until the game in hand is finished. First is
    // therefore still updated, and Second gets neither a count nor a log line.
    EXPECT_EQ(enrich->state()->phase(), Phase::running);
    mock().release();
    ASSERT_TRUE(processEventsUntil([&] { return enrich->state()->phase() == Phase::complete; }));
    EXPECT_EQ(enrich->state()->log().lines(), QStringList({QStringLiteral("✅ First")}));
    EXPECT_EQ(labelText("wikidataUpdated"), QStringLiteral("1 game updated"));
    EXPECT_EQ(labelText("wikidataNoMatch"), QStringLiteral("0 with no match found"));
    // The line for failures is hidden when their number is 0, unlike the no-match line, which
    // shows its 0.
    EXPECT_FALSE(part<QLabel>("wikidataFailed")->isVisible());
}

TEST_F(WikidataEnrichSheetTest, TheLogFollowsItsNewestLine)
{
    QList<Game> games;
    // None of these games is scripted, so each ends as a no-match with its own log line, and 14
    // lines are more than the log's greatest height can show.
    for (int i = 0; i < 14; ++i)
        games.append(withoutGenre(QStringLiteral("Game %1").arg(i + 1)));
    loadLibrary(games);
    openWindow();
    enrich->present();
    QTest::mouseClick(part<QPushButton>("wikidataStart"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return enrich->state()->phase() == Phase::complete; }));
    // Completion can come before the list has laid out and scrolled to its last row, so the
    // waiting events run first.
    drainEvents();
    QListView* log = part<QListView>("wikidataLog");
    ASSERT_TRUE(log && log->isVisible());
    EXPECT_LE(log->height(), WikidataEnrichSheet::logMaximumHeight);
    EXPECT_EQ(log->model()->rowCount(), 14);
    const QScrollBar* bar = log->verticalScrollBar();
    // Without something to scroll, value and maximum would both be 0 and the next check would
    // prove nothing.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(WikidataEnrichSheetTest, ARunOutlivesItsDialogAndItsWindow)
{
    const QList<Game> games{withoutGenre(QStringLiteral("First")), withoutGenre(QStringLiteral("Second"))};
    scriptItem(games[0].titolo, QStringLiteral("Q1"),
               MockWikidata::held(MockWikidata::factsBody(QStringLiteral("Racing"), {}, {}, std::nullopt)));
    loadLibrary(games);
    openWindow();
    enrich->present();
    QTest::mouseClick(part<QPushButton>("wikidataStart"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return mock().sparqlCalls() >= 1; }));

    // Taken down by the window's own code: shown again, it is the same run.
    WikidataEnrichState* running = enrich->state();
    // Dismissing through the window presenter takes the sheet down even during a run, where Esc
    // and close() are refused.
    windowPresenter->dismiss(WikidataEnrichPresenter::sheetId);
    drainEvents();
    enrich->present();
    // The same pointer shows that presenting joined the run in progress, and the new sheet picks
    // up its position at once.
    EXPECT_EQ(enrich->state(), running);
    EXPECT_EQ(running->phase(), Phase::running);
    EXPECT_EQ(labelText("wikidataPosition"), QStringLiteral("1 / 2"));

    // The window goes with its sheet; the run ends on its own.
    delete window.data();
    drainEvents();
    mock().release();
    ASSERT_TRUE(processEventsUntil([&] { return running->phase() == Phase::complete; }));
    EXPECT_EQ(running->updatedCount(), 1);
    EXPECT_EQ(running->noMatchCount(), 1);
    // The genre reached the library with no window left. Second, which has no script, accounts for
    // the one no-match.
    EXPECT_EQ(library->game(games[0].id)->genere, QStringLiteral("Racing"));
}
