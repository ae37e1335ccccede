/*
 * Checks that a game's favorite, launch count and play time come through edits, rescans and
 * imports once everything has been written out and read back. Edits go through the state objects
 * of the management window and the detail form into the library. The favorites and statistics
 * managers keep stores of their own, and the key a game goes by there, statsSyncKey, can change
 * with an edit. The managers' environment is shared by the whole process, so the fixture installs
 * one of its own and takes it out again. The usual path is playedFavorite, an edit, reload and
 * expectKept.
 */
#include "library/LibraryJsonFile.h"
#include "platform/LocalFileSystem.h"
#include "platform/SharedSavesFolder.h"
#include "support/FileTree.h"
#include "support/ManualScheduler.h"
#include "support/QStringPrinter.h"
#include "support/TaskRunner.h"
#include "sync/GameFavoritesSyncManager.h"
#include "sync/GameStatsSyncManager.h"
#include "ui/WindowContextFixture.h"
#include "ui/WindowPresenter.h"
#include "ui/detail/GameInfoPanelState.h"
#include "ui/main/ContentView.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowDialogs.h"
#include "ui/manage/GameItemRowState.h"
#include "ui/manage/GameManagementState.h"

#include <QTimeZone>

#include <functional>

namespace {

// A library over the real favorites and statistics stores, in a temporary shared folder, with
// a hand-driven sync clock. `reload` starts a new run: the stores are written, then read afresh.
class SharedMarksFollowEditsTest : public WindowContextFixture {
  protected:
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        AppPrefs::setValue(SharedSavesFolder::preferenceKey, dir.filePath(QStringLiteral("shared")));
        QDir().mkpath(dir.filePath(QStringLiteral("shared")));
        useSync();
        configureRoot();
        library = std::make_unique<GameLibraryManager>(environment());
        makeContextOver();
    }
    void TearDown() override
    {
        gate->open();
        processEventsUntil([this] { return !library->isScanningInProgress(); });
        // The environments hold a pointer to clock and functions that capture the fixture, while
        // the managers' static state outlives it, so both are taken out before it is destroyed.
        GameFavoritesSyncManager::useEnvironment(std::nullopt);
        GameStatsSyncManager::useEnvironment(std::nullopt);
        WindowContextFixture::TearDown();
    }

    void useSync()
    {
        // Starts from the standard environment and moves the journals and copies into the
        // temporary folder. Time comes from the fixture as well: clock does the scheduling, and
        // now stays put unless a test changes it.
        SyncEnvironment env = SyncEnvironment::standard();
        env.journalPath = [this](const QString& name) {
            return dir.filePath(QStringLiteral("journals/") + name);
        };
        env.copiesFolder = [this] { return dir.filePath(QStringLiteral("copies")); };
        env.scheduler = &clock;
        env.now = [this] { return now; };
        GameFavoritesSyncManager::useEnvironment(env);
        GameStatsSyncManager::useEnvironment(env);
    }
    GameLibraryManager::Environment environment()
    {
        GameLibraryManager::Environment env = libraryEnvironment();
        env.sync = LibrarySyncHooks::standard();
        return env;
    }
    void makeContextOver()
    {
        // The context is built on *library, so it has to be made again whenever the library is
        // replaced.
        context = std::make_unique<AppContext>(AppContext{
            *library, LocalizationManager::shared(), preferences, updates, controller, [] { return false; }});
    }
    // An ASSERT that fails in a helper ends only the helper; the calling test goes on with what is
    // there.
    void load() { ASSERT_TRUE(runTask(library->loadUnifiedLibraryAsync())->done); }
    void reload()
    {
        // The games are saved and both stores flushed while the old library still exists. Then the
        // context goes before the library it was built on, and the sync environment is installed
        // again before the new library is made.
        ASSERT_TRUE(runTask(library->saveGamesAsync())->done);
        GameFavoritesSyncManager::flush();
        GameStatsSyncManager::flush();
        context.reset();
        library.reset();
        useSync();
        library = std::make_unique<GameLibraryManager>(environment());
        makeContextOver();
        load();
    }
    // A favorite played twice for 90 seconds in all, in a library loaded once.
    Game playedFavorite()
    {
        const Game start = game(QStringLiteral("Pixel Quest"), addROM(QStringLiteral("SNES/pixel.sfc")),
                                QStringLiteral("SNES"), QStringLiteral("snes9x"));
        writeLibrary({start});
        load();
        library->setFavorite(true, start.id);
        // The copy is taken after setFavorite, so it carries the favorite along. The record calls
        // hand back a changed game and each takes the result of the one before; update then puts
        // the last one into the library.
        Game played = GameStatsSyncManager::recordLaunch(*library->game(start.id));
        played = GameStatsSyncManager::recordLaunch(played);
        played = GameStatsSyncManager::recordPlaytime(90, played);
        library->update(played);
        return played;
    }
    void expectKept(const QUuid& id)
    {
        const std::optional<Game> reloaded = library->game(id);
        ASSERT_TRUE(reloaded);
        EXPECT_EQ(reloaded->favorite, std::optional<bool>(true));
        EXPECT_EQ(reloaded->openCount, std::optional<qint64>(2));
        EXPECT_EQ(reloaded->totalPlayTimeSeconds, std::optional<qint64>(90));
    }

    ManualScheduler clock;
    QDateTime now = QDateTime(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::utc());
};

} // namespace

TEST_F(SharedMarksFollowEditsTest, ARenameInTheManagementWindowKeepsTheFavoriteAndCounts)
{
    const Game played = playedFavorite();
    GameManagementState state(*library, LocalizationManager::shared());
    // The row reaches the library through these functions: it looks the game up by id and saves
    // through state, which therefore has to outlive it.
    GameItemRowState row(
        played,
        GameItemRowState::Environment{&LocalFileSystem::shared(), [] { return AppPrefs::romRootPath(); },
                                      [this](const QUuid& id) { return library->game(id); },
                                      [&state](const Game& game) { return state.updateGame(game); }},
        LocalizationManager::shared());
    row.startEditing();
    row.setEditedTitle(QStringLiteral("Pixel Quest Deluxe"));
    ASSERT_TRUE(row.saveChanges());
    // Makes sure the rename really changed the key; with the same key, the test would say nothing
    // about marks that have to move.
    ASSERT_NE(library->game(played.id)->statsSyncKey(), played.statsSyncKey());

    reload();
    EXPECT_EQ(library->game(played.id)->titolo, QStringLiteral("Pixel Quest Deluxe"));
    expectKept(played.id);
}

// Each row renames one ROM of a library in the management window; the library is rescanned, then
// read again in a new run. Every ROM stays one game with its own note, favorite and statistics,
// and no game names a file that is gone.
TEST_F(SharedMarksFollowEditsTest, EachRenamedROMStaysOneGameWithItsOwnDataAfterARescan)
{
    struct Case {
        QString title;
        QString file;    // in the NES folder
        QString renamed; // its new name; empty: left alone
    };
    const QList<Case> cases{
        {QStringLiteral("Alpha"), QStringLiteral("Alpha.nes"), QStringLiteral("Alpha (USA).nes")},
        // Its own name in other letter case.
        {QStringLiteral("Beta"), QStringLiteral("Beta.nes"), QStringLiteral("BETA.nes")},
        {QStringLiteral("Sibling"), QStringLiteral("Sibling.nes"), {}},
        // The sibling's name in other letter case.
        {QStringLiteral("Other"), QStringLiteral("Other.nes"), QStringLiteral("SIBLING.nes")},
        {QStringLiteral("Hidden Me"), QStringLiteral("Hidden Me.nes"), QStringLiteral(".hidden.nes")},
        // A title with no letters: the statistics go by the ROM's name.
        {QStringLiteral("★★★"), QStringLiteral("Stars.nes"), QStringLiteral("Stars (Rev 1).nes")},
    };
    const auto nes = [this](const QString& name) -> QString {
        return roms() + QStringLiteral("/NES/") + name;
    };
    QList<Game> start;
    for (const Case& c : cases) {
        start.append(game(c.title, nes(c.file), QStringLiteral("NES"), QStringLiteral("fceumm")));
        FileTree::write(nes(c.file), c.file.toUtf8());
    }
    writeLibrary(start);
    load();
    ASSERT_EQ(library->games().size(), cases.size());
    // Game i: launched i + 1 times for 10 (i + 1) seconds, a note of its own, every other one a favorite.
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QUuid id = start[i].id;
        library->updateNote(id, QStringLiteral("note ") + cases[i].file);
        library->setFavorite(i % 2 == 0, id);
        // Read again after the note and the favorite are set, so that the game passed to update
        // has both. Index 3, "Other", ends with 4 launches, 40 seconds and no favorite.
        Game played = *library->game(id);
        for (qsizetype launch = 0; launch <= i; ++launch)
            played = GameStatsSyncManager::recordLaunch(played);
        library->update(GameStatsSyncManager::recordPlaytime(10 * (i + 1), played));
    }

    GameManagementState state(*library, LocalizationManager::shared());
    // The renames run in table order. When "Other" becomes SIBLING.nes, Sibling.nes is still
    // there, so that row needs a file system that tells letter case apart.
    for (qsizetype i = 0; i < cases.size(); ++i) {
        if (cases[i].renamed.isEmpty())
            continue;
        SCOPED_TRACE(cases[i].renamed.toStdString());
        GameItemRowState row(
            *library->game(start[i].id),
            GameItemRowState::Environment{&LocalFileSystem::shared(), [] { return AppPrefs::romRootPath(); },
                                          [this](const QUuid& id) { return library->game(id); },
                                          [&state](const Game& game) { return state.updateGame(game); }},
            LocalizationManager::shared());
        row.startEditing();
        row.setEditedRomFileName(cases[i].renamed);
        ASSERT_TRUE(row.saveChanges());
    }
    // The scan meets the new file names after the edits; a renamed ROM taken for a new one would
    // show up as an extra game in the count below.
    ASSERT_TRUE(runTask(library->scanROMsAsync())->done);
    reload();

    ASSERT_EQ(library->games().size(), cases.size());
    QHash<QString, int> listed; // how many games name each file
    // The keys compare with letter case, so Sibling.nes and SIBLING.nes are counted apart, and a
    // count of 2 means that one file is claimed twice.
    for (const Game& g : library->games()) {
        for (const GameVariant& variant : g.variants.value_or(QList<GameVariant>{})) {
            ++listed[variant.rom];
            EXPECT_TRUE(QFileInfo::exists(variant.rom)) << variant.rom.toStdString();
        }
    }
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.file.toStdString());
        const std::optional<Game> g = library->game(start[i].id);
        ASSERT_TRUE(g);
        const QString rom = nes(c.renamed.isEmpty() ? c.file : c.renamed);
        EXPECT_EQ(g->rom, rom);
        EXPECT_EQ(listed.value(rom), 1);
        EXPECT_EQ(g->titolo, c.title);
        EXPECT_EQ(g->note, QStringLiteral("note ") + c.file);
        // An unset favorite counts as none; the even indexes were made favorites above.
        EXPECT_EQ(g->favorite.value_or(false), i % 2 == 0);
        EXPECT_EQ(g->openCount, std::optional<qint64>(i + 1));
        EXPECT_EQ(g->totalPlayTimeSeconds, std::optional<qint64>(10 * (i + 1)));
    }
}

TEST_F(SharedMarksFollowEditsTest, ASystemChangedInTheDetailFormKeepsTheFavoriteAndCounts)
{
    const Game played = playedFavorite();
    GameInfoPanelState panel(*library, context->localization);
    panel.setGameId(played.id);
    panel.startEditing();
    panel.setFormText(GameEditForm::Field::system, QStringLiteral("Super Famicom"));
    panel.save();
    ASSERT_EQ(library->game(played.id)->system, QStringLiteral("Super Famicom"));

    reload();
    expectKept(played.id);
}

TEST_F(SharedMarksFollowEditsTest, TheOldKeyKeepsItsMarksWhileAnotherGameHasIt)
{
    const Game played = playedFavorite();
    // Has the same title and system as the first game but another file, and is given no favorite
    // or counts here. After the first game changes its system, both are expected to show 2
    // launches and 90 seconds: the twin through the old key, the edited game under its new one.
    Game twin = game(QStringLiteral("Pixel Quest"), addROM(QStringLiteral("SNES/pixel (Europe).sfc")),
                     QStringLiteral("SNES"), QStringLiteral("snes9x"));
    QList<Game> both = library->games();
    both.append(twin);
    library->replaceAll(both, true);
    GameInfoPanelState panel(*library, context->localization);
    panel.setGameId(played.id);
    panel.startEditing();
    panel.setFormText(GameEditForm::Field::system, QStringLiteral("Super Famicom"));
    panel.save();

    reload();
    expectKept(played.id);
    expectKept(twin.id);
}

TEST_F(SharedMarksFollowEditsTest, ImportedFavoritesOutlastTheNextScan)
{
    const Game played = playedFavorite();
    Game other = game(QStringLiteral("Rocket Dash"), addROM(QStringLiteral("SNES/rocket.sfc")),
                      QStringLiteral("SNES"), QStringLiteral("snes9x"));
    // The document turns the favorites round: the present favorite comes in as none, and the new
    // game comes in as one. A store left at its old state would undo this at the next scan or in
    // the next run.
    QList<Game> imported = {*library->game(played.id), other};
    imported[0].favorite = false;
    imported[1].favorite = true;
    const QString document = dir.filePath(QStringLiteral("backup.json"));
    FileTree::write(document, LibraryJsonFile::encode(imported));

    MainWindow window([] { return false; });
    auto* page = new ContentView(*context, window.frontendState(*context), window.presenter());
    window.showPage(page);
    MainWindowDialogs& dialogs = *window.frontendDialogs();
    QCoro::Task<> importing = dialogs.importLibrary(document);
    // The import runs as a coroutine, so the library is looked at only after the dialogs report no
    // running transfer.
    ASSERT_TRUE(processEventsUntil([&dialogs] { return dialogs.transfersRunning() == 0; }));
    ASSERT_EQ(library->games().size(), 2);

    ASSERT_TRUE(runTask(library->scanROMsAsync())->done);
    EXPECT_EQ(library->game(played.id)->favorite.value_or(false), false);
    EXPECT_EQ(library->game(other.id)->favorite.value_or(false), true);
    reload();
    EXPECT_EQ(library->game(played.id)->favorite.value_or(false), false);
    EXPECT_EQ(library->game(other.id)->favorite.value_or(false), true);
}
