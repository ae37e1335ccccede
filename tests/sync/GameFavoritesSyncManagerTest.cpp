/*
 * Tests the favorites manager from marking a game to the store file on disk. A change goes into a
 * journal file at once and into the store after a debounce or a flush; a reconcile sets the games'
 * flags from store and journal together. The fixture's hand-driven clock and faulty file system
 * let tests look at the files between these steps. One test uses the standard environment instead,
 * and the last one splits a reconcile between a worker and the main thread.
 */
#include "sync/GameFavoritesSyncManager.h"
#include "FrontEndFixture.h"
#include "support/GameBuilder.h"
#include "sync/FavoritesOperation.h"
#include "sync/FavoritesSyncLogic.h"
#include "sync/SyncJournalIO.h"
#include "sync/SyncStoreIO.h"

#include <QSemaphore>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

class GameFavoritesSyncManagerTest : public FrontEndFixture {
  protected:
    // The base comes first, since environment() builds on the settings and folders it prepares.
    // TearDown goes the other way round, so the manager drops its environment before the settings
    // are switched back.
    void SetUp() override
    {
        FrontEndFixture::SetUp();
        GameFavoritesSyncManager::useEnvironment(environment());
    }
    void TearDown() override
    {
        GameFavoritesSyncManager::useEnvironment(std::nullopt);
        FrontEndFixture::TearDown();
    }

    QString storePath() const
    {
        return shared + QStringLiteral("/devices/") + device + QStringLiteral("/favorites.json");
    }
    QString journalPath() const { return journals + QStringLiteral("/favorites.pending.json"); }
    // write() yields an error on failure, hence ASSERT_FALSE. A failed assertion returns from this
    // helper, not from the test that called it.
    void putStore(const QStringList& keys)
    {
        ASSERT_FALSE(SyncStoreIO::write(FavoritesStore{QSet<QString>(keys.cbegin(), keys.cend())}.toJson(),
                                        storePath(), fs));
    }
    QSet<QString> storeOnDisk()
    {
        const auto state = SyncStoreIO::read<FavoritesStore>(storePath(), fs);
        EXPECT_TRUE(state.value) << int(state.kind);
        return state.value ? state.value->favorites : QSet<QString>();
    }
    QList<FavoritesOperation> journaled()
    {
        return SyncJournalIO::read<FavoritesOperation>(journalPath(), fs).operations;
    }
    static QList<bool> flags(const QList<Game>& games)
    {
        QList<bool> out;
        for (const Game& g : games)
            out.append(g.favorite.value_or(false) ? true : false);
        return out;
    }
    // Makes the next reconcile behave as a later one, in which local marks no longer add keys to
    // the store.
    void bootstrapped() { AppPrefs::setValue(GameFavoritesSyncManager::bootstrappedKey, true); }
};

} // namespace

TEST_F(GameFavoritesSyncManagerTest, SetFavoriteIsJournaledThenWritten)
{
    const Game zelda = game("Zelda");
    GameFavoritesSyncManager::setFavorite(true, zelda);
    // The journal holds the change and its time before the clock has moved, thus before the store
    // is written.
    EXPECT_EQ(journaled(),
              (QList<FavoritesOperation>{{FavoritesOperation::Set{zelda.statsSyncKey(), true, now}}}));
    clock.advance(500ms);
    EXPECT_EQ(storeOnDisk(), QSet<QString>{zelda.statsSyncKey()});
    GameFavoritesSyncManager::setFavorite(false, zelda);
    // flush() writes without waiting for the clock, and the journal file goes away once its change
    // is in the store.
    GameFavoritesSyncManager::flush();
    EXPECT_TRUE(storeOnDisk().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
}

TEST_F(GameFavoritesSyncManagerTest, FirstReconcileContributesLocalFavorites)
{
    const QList<Game> games{game("Zelda", {}, {}, true), game("Metroid", {}, {}, true), game("Contra"),
                            game("Mario")};
    // Contra is in the store but not marked locally, Zelda and Metroid the reverse. The result
    // joins both sides, so Mario alone stays unmarked, and the journal gets just the two keys the
    // store lacks.
    putStore({game("Contra").statsSyncKey()});
    const QList<Game> result = GameFavoritesSyncManager::reconcile(games);
    EXPECT_EQ(flags(result), (QList<bool>{true, true, true, false}));
    for (const Game& g : result)
        EXPECT_TRUE(g.favorite.has_value());
    EXPECT_TRUE(AppPrefs::boolean(GameFavoritesSyncManager::bootstrappedKey, false));
    EXPECT_EQ(journaled(), (QList<FavoritesOperation>{{FavoritesOperation::Union{
                               {games[1].statsSyncKey(), games[0].statsSyncKey()}}}})); // ascending
    EXPECT_EQ(storeOnDisk().size(), 1); // written after the debounce, not at once
    clock.advance(500ms);
    EXPECT_EQ(storeOnDisk().size(), 3);
}

TEST_F(GameFavoritesSyncManagerTest, LaterReconcileFollowsTheStoreIncludingUnwrittenChanges)
{
    bootstrapped();
    putStore({game("Contra").statsSyncKey()});
    GameFavoritesSyncManager::setFavorite(true, game("Mario"));
    // Zelda's local mark gives way to the store, which lacks it; Mario counts though its change is
    // still only in the journal.
    const QList<Game> result =
        GameFavoritesSyncManager::reconcile({game("Zelda", {}, {}, true), game("Contra"), game("Mario")});
    EXPECT_EQ(flags(result), (QList<bool>{false, true, true}));
    EXPECT_EQ(journaled().size(), 1); // nothing recorded beyond the change itself
}

// The two titles give the same sync key, so a favorite in the store belongs to both games,
// whichever of them was changed.
TEST_F(GameFavoritesSyncManagerTest, UnmarkingOneOfTwoGamesSharingAKey)
{
    const Game original = game("Sonic", {}, {}, true);
    const Game twin = game("SONIC!", {}, {}, true);
    putStore({original.statsSyncKey()});
    Game unmarked = original;
    unmarked.favorite = false;
    GameFavoritesSyncManager::setFavorite(false, unmarked);

    // The preference still absent: the twin's local flag adds the key back.
    EXPECT_EQ(flags(GameFavoritesSyncManager::reconcile({unmarked, twin})), (QList<bool>{true, true}));

    // Bootstrapped with a valid store: the store's word clears both.
    GameFavoritesSyncManager::setFavorite(false, unmarked);
    // The first reconcile has set the bootstrapped preference, so the twin's local mark, still
    // true, no longer counts.
    EXPECT_EQ(flags(GameFavoritesSyncManager::reconcile({unmarked, twin})), (QList<bool>{false, false}));
}

TEST_F(GameFavoritesSyncManagerTest, BlockedStoreLeavesGamesAndPreferenceAlone)
{
    writeFile(storePath(), R"({"favorites":["x"]})");
    fs.unreadable.insert(storePath());
    const QList<Game> games{game("Zelda", {}, {}, true), game("Contra")};
    // With the store unreadable, the games come back as they were: Contra's flag stays unset
    // rather than false. The preference stays unset too, so a later reconcile can still contribute
    // the local favorites.
    const QList<Game> result = GameFavoritesSyncManager::reconcile(games);
    EXPECT_EQ(result[0].favorite, true);
    EXPECT_FALSE(result[1].favorite.has_value());
    EXPECT_FALSE(AppPrefs::contains(GameFavoritesSyncManager::bootstrappedKey));
    EXPECT_FALSE(QFileInfo::exists(journalPath()));

    // A change made meanwhile survives a restart and lands once the file can be read.
    GameFavoritesSyncManager::setFavorite(true, game("Contra"));
    // A fresh environment stands in for the restart, so the pending change has to come from the
    // journal file. The store is still unreadable at this moment.
    GameFavoritesSyncManager::useEnvironment(environment());
    fs.unreadable.clear();
    GameFavoritesSyncManager::flush();
    EXPECT_EQ(storeOnDisk(), (QSet<QString>{"x", game("Contra").statsSyncKey()}));
}

// Works without the fixture: the journal lands under XDG_DATA_HOME, and the store in the folder
// that the default preference gives.
TEST(GameFavoritesSyncManagerStandard, DefaultSharedFolderIsCreatedOnDemand)
{
    QTemporaryDir dir;
    AppPrefs::useSettingsFile(dir.filePath(QStringLiteral("Zorvane.conf")));
    GameFavoritesSyncManager::useEnvironment(std::nullopt);
    Game zelda = GameBuilder().system(QStringLiteral("SNES")).titolo(QStringLiteral("Zelda"));
    GameFavoritesSyncManager::setFavorite(true, zelda);
    const QString journal =
        qEnvironmentVariable("XDG_DATA_HOME") + "/Zorvane/PendingSync/favorites.pending.json";
    EXPECT_TRUE(QFileInfo::exists(journal));
    GameFavoritesSyncManager::flush();
    const QByteArray written = readFile(SharedSavesFolder::path(AppPrefs::sharedSavesPath()) + "/devices/" +
                                        AppPrefs::deviceID() + "/favorites.json");
    // Compares just the beginning, since the mark's time that follows differs from run to run.
    EXPECT_TRUE(written.startsWith(R"({"favorites":["snes|zelda"],"marks":{"snes|zelda":{"at":")"))
        << written.toStdString();
    EXPECT_FALSE(QFileInfo::exists(journal));
    GameFavoritesSyncManager::useEnvironment(std::nullopt);
    AppPrefs::useSettingsFile({});
}

// While a worker reads the files, the GUI thread marks and unmarks games: the view taken in
// afterwards and the store written hold both changes. The worker is held between the store and
// the other devices' files until the changes are made.
TEST_F(GameFavoritesSyncManagerTest, ChangesMadeWhileAWorkerReadsTheFilesAreKept)
{
    bootstrapped();
    const Game zelda = game("Zelda");
    const Game contra = game("Contra");
    const Game mario = game("Mario");
    putStore({zelda.statsSyncKey(), contra.statsSyncKey()});
    QSemaphore reached;
    QSemaphore proceed;
    std::atomic<bool> gating = true;
    const QString devicesFolder = shared + QStringLiteral("/devices");
    FaultyFileSystem gated(
        [&](FaultyFileSystem::Op op, const QString& path, const QString&) -> std::optional<int> {
            // exchange(false) makes this stop happen once: a later listing of the folder, such as
            // one on the main thread, passes through instead of waiting for a release that will
            // not come.
            if (op == FaultyFileSystem::Op::list && path == devicesFolder && gating.exchange(false)) {
                reached.release();
                proceed.acquire();
            }
            return std::nullopt;
        });
    SyncEnvironment env = environment();
    env.fileSystem = &gated;
    GameFavoritesSyncManager::useEnvironment(env);

    GameFavoritesSyncManager::Reading reading;
    // readReconcile() itself runs on the main thread, while the capture is initialised; the
    // function it returns is what runs on the worker.
    std::thread worker([read = GameFavoritesSyncManager::readReconcile(), &reading] { reading = read(); });
    reached.acquire();
    GameFavoritesSyncManager::setFavorite(true, mario);
    GameFavoritesSyncManager::setFavorite(false, contra);
    proceed.release();
    worker.join();

    // The worker has been joined, so reading can be used here without a lock.
    const GameFavoritesSyncManager::Prepared prepared =
        GameFavoritesSyncManager::prepareReconcile(std::move(reading));
    ASSERT_FALSE(prepared.blocked);
    const FavoritesSyncLogic::Result result = FavoritesSyncLogic::reconcile(
        {zelda, contra, mario}, prepared.view, prepared.kind, prepared.bootstrapped);
    // The games carry no local marks, so these flags come from the view: Zelda and Contra from the
    // store, plus Mario, minus Contra.
    EXPECT_EQ(flags(result.games), (QList<bool>{true, false, true}));
    GameFavoritesSyncManager::finishReconcile(result.contribute);
    GameFavoritesSyncManager::flush();
    EXPECT_EQ(storeOnDisk(), (QSet<QString>{zelda.statsSyncKey(), mario.statsSyncKey()}));
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
}
