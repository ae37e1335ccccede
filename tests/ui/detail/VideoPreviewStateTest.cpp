/*
 * Drives the video preview's state through its faces with hand-moved time, a stub lookup and fake
 * players. Showing a game in the panel queues a load; when its delay has run out, the lookup works
 * on the global thread pool, its answer returns through the event loop, and a player is made if
 * there is a path. The test then gives the player's verdict, ready or failed, and checks the face.
 * Events posted on the application bus and the install notifier act on the same state, so tests
 * also check which of them queue new work and which leave it alone.
 */
#include "ui/detail/VideoPreviewState.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "media/MediaInstallNotifier.h"
#include "support/EventLoop.h"
#include "support/FakePreviewPlayer.h"
#include "support/ManualScheduler.h"
#include "support/QStringPrinter.h"
#include "ui/WindowContextFixture.h"
#include "ui/detail/GameInfoPanelState.h"
#include "ui/detail/MediaPlayback.h"

#include <QPointer>
#include <QThreadPool>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using Face = VideoPreviewState::Face;
using Status = PreviewPlayer::Status;

namespace {

// The lookup gives a game's `video` as it stands, so each game says what it plays.
class VideoPreviewStateTest : public WindowContextFixture {
  protected:
    void SetUp() override
    {
        // The order matters: the context supplies the localization that the panel and the state
        // take, and the state is built on the panel.
        WindowContextFixture::SetUp();
        makeContext();
        library->replaceAll({racer, quiet}, false);
        panel = std::make_unique<GameInfoPanelState>(*library, context->localization);
        auto clock = std::make_unique<ManualScheduler>();
        // Ownership moves into the seams on the way to the state, so this raw pointer is good only
        // while the state lives.
        scheduler = clock.get();
        VideoPreviewState::Seams seams;
        seams.scheduler = std::move(clock);
        seams.lookup = [](const Game& game) { return game.video; };
        seams.makePlayer = [this] {
            auto* player = new FakePreviewPlayer;
            // The list holds guarded pointers that do not own: an entry turns null if its player
            // is deleted, while the list's size still tells how many players were made.
            players.append(player);
            return player;
        };
        state = std::make_unique<VideoPreviewState>(*panel, context->localization, std::move(seams));
    }
    void TearDown() override
    {
        // Taken down in reverse order of building, because the state works on the panel and the
        // panel on the library.
        state.reset();
        panel.reset();
        WindowContextFixture::TearDown();
    }

    // Runs what falls due, lets a lookup it started (on the shared pool) end and takes its answer.
    void advance(std::chrono::milliseconds by)
    {
        scheduler->advance(by);
        // The pool must be idle before events are drained: a lookup that finished later would
        // leave its answer undelivered and the face still at loading.
        QThreadPool::globalInstance()->waitForDone(30000);
        drainEvents();
    }
    // Null when no player was made, and also when the newest one has been deleted.
    FakePreviewPlayer* last() const { return players.isEmpty() ? nullptr : players.last().data(); }
    // Shows `game` and lets its load end with the player's answer.
    void play(const Game& game)
    {
        panel->setGameId(game.id);
        advance(VideoPreviewState::loadDelay);
        // A failed ASSERT here ends this helper and not the calling test.
        ASSERT_TRUE(last());
        last()->answer(Status::ready);
        ASSERT_EQ(state->face(), Face::playing);
    }
    // Posting calls the listeners before it returns, so a test can check the effect on the next
    // line without running events.
    static void replacing(const QVariantMap& payload)
    {
        AppEventBus::post(AppEvent::screenScraperWillReplaceVideo, payload);
    }

    Game racer = GameBuilder()
                     .titolo(QStringLiteral("Racer"))
                     .rom(QStringLiteral("/roms/SNES/Racer.zip"))
                     .video(QStringLiteral("/videos/racer.mp4"));
    // No video is set, so the stub lookup answers with nothing and no player is made for this
    // game.
    Game quiet = GameBuilder().titolo(QStringLiteral("Quiet")).rom(QStringLiteral("/roms/SNES/Quiet.zip"));
    std::unique_ptr<GameInfoPanelState> panel;
    std::unique_ptr<VideoPreviewState> state;
    ManualScheduler* scheduler = nullptr;
    QList<QPointer<FakePreviewPlayer>> players;
};

} // namespace

TEST_F(VideoPreviewStateTest, ALoadWaitsItsDelayAndPlaysWhenThePlayerIsReady)
{
    EXPECT_EQ(state->face(), Face::hidden);
    panel->setGameId(racer.id);
    EXPECT_EQ(state->face(), Face::loading);
    // One millisecond short of the delay no player may exist yet; the next millisecond completes
    // it.
    advance(VideoPreviewState::loadDelay - 1ms);
    EXPECT_TRUE(players.isEmpty());
    advance(1ms);
    ASSERT_EQ(players.size(), 1);
    // Qt tells later whether the file plays: the loading face stays until then.
    EXPECT_EQ(last()->source(), "/videos/racer.mp4");
    EXPECT_EQ(state->face(), Face::loading);
    EXPECT_EQ(state->player(), nullptr);
    last()->answer(Status::ready);
    EXPECT_EQ(state->face(), Face::playing);
    EXPECT_EQ(state->player(), last());
    EXPECT_TRUE(last()->isPlaying());
    EXPECT_TRUE(state->isPlayerReady());

    // The play and pause button.
    state->togglePlayback();
    EXPECT_FALSE(last()->isPlaying());
    state->togglePlayback();
    EXPECT_TRUE(last()->isPlaying());
}

TEST_F(VideoPreviewStateTest, NoFileOrAFailedPlayerShowsNoVideoUntilAnotherGame)
{
    panel->setGameId(quiet.id);
    advance(VideoPreviewState::loadDelay);
    EXPECT_TRUE(players.isEmpty());
    EXPECT_EQ(state->face(), Face::noVideo);
    EXPECT_TRUE(state->videoLoadFailed());
    // Shown again, it is not looked up again.
    panel->setGameId({});
    EXPECT_EQ(state->face(), Face::hidden);
    panel->setGameId(quiet.id);
    EXPECT_EQ(state->face(), Face::noVideo);
    // An empty schedule shows that the earlier miss was remembered: a new lookup would have had to
    // wait its delay there.
    EXPECT_EQ(scheduler->pending(), 0u);

    // The second way to reach the same face: here a path is found and a player is made, but the
    // player reports failure.
    panel->setGameId(racer.id);
    advance(VideoPreviewState::loadDelay);
    ASSERT_EQ(players.size(), 1);
    last()->answer(Status::failed);
    EXPECT_EQ(state->face(), Face::noVideo);
    EXPECT_TRUE(state->videoLoadFailed());
    EXPECT_EQ(state->player(), nullptr);
    // The failed player lets go of the file at once.
    EXPECT_EQ(last()->source(), QString());
}

TEST_F(VideoPreviewStateTest, AGameChangeInsideTheDelayShowsOnlyTheNewGamesVideo)
{
    // Building from `quiet` keeps its id, so the update replaces that game in the library instead
    // of adding one.
    Game other = GameBuilder(quiet).video(QStringLiteral("/videos/quiet.mp4"));
    library->update(other);
    panel->setGameId(racer.id);
    // Racer's load is still waiting when the game changes. Had it survived, the full delay below
    // would have brought a player for Racer too, and the count would not be 1.
    advance(100ms);
    panel->setGameId(quiet.id);
    EXPECT_EQ(state->face(), Face::loading);
    advance(VideoPreviewState::loadDelay);
    ASSERT_EQ(players.size(), 1);
    EXPECT_EQ(last()->source(), "/videos/quiet.mp4");
    last()->answer(Status::ready);
    EXPECT_EQ(state->face(), Face::playing);

    // A change while playing pauses the video and lets the player go before the new load.
    FakePreviewPlayer* quietPlayer = last();
    panel->setGameId(racer.id);
    EXPECT_FALSE(quietPlayer->isPlaying());
    EXPECT_EQ(quietPlayer->source(), QString());
    EXPECT_EQ(state->player(), nullptr);
    EXPECT_EQ(state->face(), Face::loading);
    advance(VideoPreviewState::loadDelay);
    ASSERT_EQ(players.size(), 2);
    EXPECT_EQ(last()->source(), "/videos/racer.mp4");
}

TEST_F(VideoPreviewStateTest, AReplacementLetsThePlayerGoBeforeThePostReturnsAndReloads)
{
    play(racer);
    FakePreviewPlayer* first = last();
    // Other games, no game id, an id as text: nothing happens.
    replacing({{AppEventKey::gameID, QVariant::fromValue(quiet.id)}});
    replacing({});
    replacing({{AppEventKey::gameID, racer.id.toString()}});
    EXPECT_EQ(state->player(), first);
    EXPECT_EQ(first->source(), "/videos/racer.mp4");
    EXPECT_EQ(scheduler->pending(), 0u);

    // The effects are checked straight after the post, with no events run: whoever replaces the
    // file may go on as soon as the post returns, and by then the player must have let go of it.
    replacing({{AppEventKey::gameID, QVariant::fromValue(racer.id)}});
    EXPECT_EQ(first->source(), QString());
    EXPECT_FALSE(first->isPlaying());
    EXPECT_EQ(state->player(), nullptr);
    EXPECT_EQ(state->face(), Face::noVideo);
    // The reload has two waits in a row: reloadDelay, during which the no-video face shows, and
    // then the usual loadDelay behind the loading face.
    advance(VideoPreviewState::reloadDelay - 1ms);
    EXPECT_EQ(state->face(), Face::noVideo);
    advance(1ms);
    EXPECT_EQ(state->face(), Face::loading);
    advance(VideoPreviewState::loadDelay);
    ASSERT_EQ(players.size(), 2);
    EXPECT_EQ(last()->source(), "/videos/racer.mp4");
    last()->answer(Status::ready);
    EXPECT_EQ(state->face(), Face::playing);
}

TEST_F(VideoPreviewStateTest, AReplacementWithoutAPlayerChangesNothing)
{
    panel->setGameId(quiet.id);
    advance(VideoPreviewState::loadDelay);
    ASSERT_EQ(state->face(), Face::noVideo);
    // A reload follows only when a player had to be let go. This game has none, so nothing is
    // queued.
    replacing({{AppEventKey::gameID, QVariant::fromValue(quiet.id)}});
    EXPECT_EQ(state->face(), Face::noVideo);
    EXPECT_EQ(scheduler->pending(), 0u);
}

TEST_F(VideoPreviewStateTest, LaunchesPauseAndRetroArchsEndPlaysOnlyAReadyPlayer)
{
    // Nothing to play yet.
    AppEventBus::post(AppEvent::retroArchDidTerminate, {});
    play(racer);
    for (const QString& event : {AppEvent::launchGame, AppEvent::gameWillLaunch}) {
        // The first event leaves the player paused, so it is started again; otherwise the second
        // event's check would pass without that event doing anything.
        MediaPlayback::safePlay(last());
        // The ROM is another game's than the one shown: a launch pauses the preview whichever game
        // it is for.
        AppEventBus::post(event, {{AppEventKey::rom, quiet.rom}});
        EXPECT_FALSE(last()->isPlaying()) << event.toStdString();
    }
    // Also after the user paused it.
    state->togglePlayback();
    AppEventBus::post(AppEvent::retroArchDidTerminate, {{AppEventKey::exitCode, 0}});
    EXPECT_TRUE(last()->isPlaying());

    // While a new player loads, nothing plays.
    panel->setGameId(quiet.id);
    // The change of game has already released Racer's player, so the event finds none that is
    // ready.
    AppEventBus::post(AppEvent::retroArchDidTerminate, {});
    EXPECT_EQ(state->player(), nullptr);
}

TEST_F(VideoPreviewStateTest, AnInstalledVideoForTheShownGameIsLoaded)
{
    panel->setGameId(quiet.id);
    advance(VideoPreviewState::loadDelay);
    ASSERT_EQ(state->face(), Face::noVideo);
    // The library is updated first because the load started by the signal reads the game's
    // `video`. The update alone starts no load, as the checks below show.
    library->update(GameBuilder(quiet).video(QStringLiteral("/videos/quiet.mp4")));
    // Another game's video, or a picture for this one, changes nothing.
    emit MediaInstallNotifier::shared().mediaInstalled(racer.rom,
                                                       QStringLiteral("/roms/Videos/SNES/Racer.mp4"));
    emit MediaInstallNotifier::shared().mediaInstalled(quiet.rom,
                                                       QStringLiteral("/roms/Covers/SNES/Quiet.png"));
    EXPECT_EQ(state->face(), Face::noVideo);
    EXPECT_EQ(scheduler->pending(), 0u);

    // Both parts must fit, the shown game's ROM and a path that is a video. The path serves to
    // decide on the reload; the player's source still comes from the lookup, hence
    // "/videos/quiet.mp4" below.
    emit MediaInstallNotifier::shared().mediaInstalled(quiet.rom,
                                                       QStringLiteral("/roms/Videos/SNES/Quiet.mp4"));
    EXPECT_EQ(state->face(), Face::loading);
    advance(VideoPreviewState::loadDelay);
    ASSERT_EQ(players.size(), 1);
    EXPECT_EQ(last()->source(), "/videos/quiet.mp4");
}
