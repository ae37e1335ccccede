/*
 * Runs the preview of the game shown in the panel as a small state machine. Entering the loading
 * face schedules a delayed load: loadStep looks the file up on a worker thread, lookedUp opens it
 * in a pending player, and playerAnswered makes that the current player or records a failure.
 * refreshFace derives the face from the shown game, the flags and the player, and starts or pauses
 * playback to match. Each load carries a generation number, so the answer to an older one is
 * dropped. Bus events pause, resume or release the player around launches and file replacement.
 */
#include "ui/detail/VideoPreviewState.h"

#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/FileName.h"
#include "core/LocalizationManager.h"
#include "media/MediaInstallNotifier.h"
#include "ui/BuiltInText.h"
#include "ui/detail/GameInfoPanelState.h"
#include "ui/detail/MediaPlayback.h"
#include "ui/detail/QtPreviewPlayer.h"
#include "ui/detail/VideoLookup.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QtConcurrent>

VideoPreviewState::Seams VideoPreviewState::Seams::standard()
{
    Seams seams;
    seams.scheduler = std::make_unique<SyncScheduler>();
    seams.lookup = [](const Game& game) { return VideoLookup::videoPath(game, AppPrefs::romRootPath()); };
    seams.makePlayer = [] { return new QtPreviewPlayer; };
    return seams;
}

VideoPreviewState::VideoPreviewState(GameInfoPanelState& panel, LocalizationManager& localization,
                                     Seams seams, QObject* parent)
    : QObject(parent), m_panel(panel), m_localization(localization), m_seams(std::move(seams))
{
    // A caller may fill in only some of the seams; the empty ones are taken from the standard set.
    Seams standard = Seams::standard();
    if (!m_seams.scheduler)
        m_seams.scheduler = std::move(standard.scheduler);
    if (!m_seams.lookup)
        m_seams.lookup = std::move(standard.lookup);
    if (!m_seams.makePlayer)
        m_seams.makePlayer = std::move(standard.makePlayer);
    connect(&m_panel, &GameInfoPanelState::gameIdChanged, this, &VideoPreviewState::shownGameChanged);
    connect(&m_panel, &GameInfoPanelState::gameChanged, this, &VideoPreviewState::shownGameChanged);
    const auto pause = [this](const QVariantMap&) { MediaPlayback::safePause(m_player); };
    m_launch = AppEventBus::observe(AppEvent::launchGame, pause);
    m_willLaunch = AppEventBus::observe(AppEvent::gameWillLaunch, pause);
    m_terminated = AppEventBus::observe(AppEvent::retroArchDidTerminate, [this](const QVariantMap&) {
        if (m_isPlayerReady)
            MediaPlayback::safePlay(m_player);
    });
    m_replace = AppEventBus::observe(AppEvent::screenScraperWillReplaceVideo,
                                     [this](const QVariantMap& payload) { willReplaceVideo(payload); });
    connect(&MediaInstallNotifier::shared(), &MediaInstallNotifier::mediaInstalled, this,
            &VideoPreviewState::mediaInstalled);
    // The panel may show a game already, and no signal would come for it.
    shownGameChanged();
}

VideoPreviewState::~VideoPreviewState()
{
    // No signal here: the view that listens may be half destroyed already.
    discardPending();
    letGo(m_player);
}

void VideoPreviewState::togglePlayback()
{
    if (!m_player)
        return;
    if (m_player->isPlaying())
        MediaPlayback::safePause(m_player);
    else
        MediaPlayback::safePlay(m_player);
}

QString VideoPreviewState::text(const QString& key) const
{
    static const QHash<QString, QString> builtIn{
        {QStringLiteral("video"), QStringLiteral("Video")},
        {QStringLiteral("loading_video"), QStringLiteral("Loading video\u2026")},
        {QStringLiteral("no_video_available"), QStringLiteral("No video available")},
    };
    // A key without an entry falls back to the key itself.
    return BuiltInText::text(m_localization, key, builtIn.value(key, key));
}

void VideoPreviewState::shownGameChanged()
{
    const std::optional<Game> game = m_panel.currentGame();
    const QUuid id = game ? game->id : QUuid();
    // Both panel signals end here, so a change to the game already shown leaves its video alone.
    if (id == m_shownId)
        return;
    m_shownId = id;
    if (id.isNull()) {
        // The section leaves the screen with its state.
        refreshFace();
        return;
    }
    const QUuid previous = m_lastShownId;
    // This id outlives hiding. Showing A, nothing, then A again goes to appear and can reuse the
    // player, while A, nothing, then B goes to reset.
    m_lastShownId = id;
    if (previous.isNull() || previous == id)
        appear();
    else
        reset();
}

void VideoPreviewState::appear()
{
    // A failed load is not tried again just because the same game reappears; reset clears the
    // failure.
    if (!m_player && !m_videoLoadFailed)
        m_isLoadingVideo = true;
    refreshFace();
}

void VideoPreviewState::reset()
{
    const bool wasLoading = m_face == Face::loading;
    MediaPlayback::safePause(m_player);
    setPlayer(nullptr);
    discardPending();
    m_videoLoadFailed = false;
    m_isLoadingVideo = true;
    m_isPlayerReady = false;
    // The loading face stays up, so its own load would be for the game shown before.
    if (wasLoading)
        scheduleLoad();
    // From a face other than loading, this call changes the face and so schedules the load itself.
    refreshFace();
}

void VideoPreviewState::scheduleLoad()
{
    consoleLine(QStringLiteral("🎬 Starting delayed video load to prevent AVKit crash..."));
    // Counted up before the game is checked, so loads already under way become stale even when no
    // game is shown.
    const quint64 generation = ++m_generation;
    const std::optional<Game> game = m_panel.currentGame();
    if (!game)
        return;
    // The step holds its own copy of the game, because the panel may show another one by the time
    // the delay ends.
    m_seams.scheduler->schedule(loadDelay, [this, generation, game = *game] { loadStep(generation, game); });
}

void VideoPreviewState::loadStep(quint64 generation, const Game& game)
{
    if (!m_isLoadingVideo) {
        consoleLine(QStringLiteral("⚠️ Video load cancelled - player was reset during delay"));
        return;
    }
    // A newer load for the game shown now is on its way.
    if (generation != m_generation)
        return;
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        // The watcher is still sending its signal here, so it is deleted later, and its result can
        // still be read on the next line.
        watcher->deleteLater();
        lookedUp(generation, watcher->result());
    });
    // The worker gets copies of the lookup and the game and touches no member, so it does not
    // depend on this object's lifetime.
    watcher->setFuture(QtConcurrent::run([lookup = m_seams.lookup, game] { return lookup(game); }));
}

void VideoPreviewState::lookedUp(quint64 generation, const std::optional<QString>& path)
{
    if (generation != m_generation || !m_isLoadingVideo)
        return;
    if (!path) {
        consoleLine(QStringLiteral("❌ Video file not found for current game"));
        m_videoLoadFailed = true;
        m_isPlayerReady = false;
        m_isLoadingVideo = false;
        refreshFace();
        return;
    }
    PreviewPlayer* player = m_seams.makePlayer();
    player->setParent(this);
    // Set before setSource, since a player may answer during that call and playerAnswered accepts
    // only the pending one.
    m_pending = player;
    connect(player, &PreviewPlayer::statusChanged, this,
            [this, player, generation](PreviewPlayer::Status status) {
                playerAnswered(player, generation, status);
            });
    player->setSource(*path);
    // The player may have settled without sending a signal. If a signal was handled already,
    // m_pending is no longer this player and the second call returns at once.
    if (player->status() != PreviewPlayer::Status::loading)
        playerAnswered(player, generation, player->status());
}

void VideoPreviewState::playerAnswered(PreviewPlayer* player, quint64 generation,
                                       PreviewPlayer::Status status)
{
    if (player != m_pending || status == PreviewPlayer::Status::loading)
        return;
    m_pending = nullptr;
    // The load was replaced or called off while the player was opening its file, so the player is
    // dropped and the flags stay as the newer state set them.
    if (generation != m_generation || !m_isLoadingVideo) {
        letGo(player);
        return;
    }
    if (status == PreviewPlayer::Status::ready) {
        consoleLine(QStringLiteral("✅ AVPlayer initialized successfully"));
        setPlayer(player);
        m_videoLoadFailed = false;
        m_isPlayerReady = true;
    } else {
        // The file name is read before letGo, which empties the player's source.
        consoleLine(QStringLiteral("❌ AVPlayer failed to initialize for URL: ") +
                    QFileInfo(player->source()).fileName());
        letGo(player);
        m_videoLoadFailed = true;
        setPlayer(nullptr);
        m_isPlayerReady = false;
    }
    m_isLoadingVideo = false;
    refreshFace();
}

void VideoPreviewState::willReplaceVideo(const QVariantMap& payload)
{
    // toUuid would turn a missing or unrelated value into a null id, so the type is checked before
    // the ids are compared.
    const QVariant value = payload.value(AppEventKey::gameID);
    if (value.metaType() != QMetaType::fromType<QUuid>())
        return;
    if (value.toUuid() != m_panel.gameId())
        return;
    if (m_pending) {
        // The file the running load opened is about to change: open it again once replaced.
        discardPending();
        scheduleLoad();
        return;
    }
    if (!m_player)
        return;
    consoleLine(QStringLiteral(
        "🎬 GameInfoPanel: Releasing video player before ScreenScraper overwrites this game's video"));
    MediaPlayback::safePause(m_player);
    setPlayer(nullptr);
    m_isPlayerReady = false;
    m_videoLoadFailed = false;
    // With loading off, a visible section shows the no-video face during the replacement. Once
    // reloadDelay has passed, the change to the loading face starts a new load, which waits
    // loadDelay as well.
    m_isLoadingVideo = false;
    ++m_generation;
    refreshFace();
    m_seams.scheduler->schedule(reloadDelay, [this] {
        m_isLoadingVideo = true;
        refreshFace();
    });
}

void VideoPreviewState::mediaInstalled(const QString& romPath, const QString& installedPath)
{
    const std::optional<Game> game = m_panel.currentGame();
    if (!game || game->rom != romPath ||
        !VideoLookup::extensions().contains(FileName::lowerExtension(installedPath)))
        return;
    // The new file may replace a playing video or follow a failed lookup; reset covers both by
    // dropping the player and clearing the failure.
    reset();
}

void VideoPreviewState::setPlayer(PreviewPlayer* player)
{
    if (player == m_player)
        return;
    // The old player stops and lets go of its file now, not when it is deleted.
    letGo(m_player);
    m_player = player;
    // The old player is deleted only later, so it still exists while listeners switch to the new
    // one.
    emit playerChanged(m_player);
}

void VideoPreviewState::discardPending()
{
    letGo(m_pending);
    m_pending = nullptr;
}

void VideoPreviewState::letGo(PreviewPlayer* player)
{
    if (!player)
        return;
    // Disconnecting comes first so that emptying the source reports nothing to listeners. Deletion
    // is deferred because playerAnswered can get here from the player's own statusChanged signal.
    player->disconnect();
    player->setSource(QString());
    player->deleteLater();
}

void VideoPreviewState::refreshFace()
{
    Face face = Face::hidden;
    if (!m_shownId.isNull())
        face = m_isLoadingVideo                ? Face::loading
               : (m_player && m_isPlayerReady) ? Face::playing
                                               : Face::noVideo;
    // Without a change of face nothing is started, paused or scheduled, which is why reset
    // schedules its own load when loading was already shown.
    if (face == m_face)
        return;
    const Face previous = m_face;
    m_face = face;
    // This pauses the player the old face was showing; m_player may be null or another one by now.
    if (previous == Face::playing)
        MediaPlayback::safePause(m_facePlayer.data());
    m_facePlayer = face == Face::playing ? m_player : nullptr;
    if (face == Face::playing)
        MediaPlayback::safePlay(m_player);
    if (face == Face::loading)
        scheduleLoad();
    emit faceChanged(face);
}
