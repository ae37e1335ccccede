#pragma once

#include "core/AppEventBus.h"
#include "core/Game.h"
#include "sync/SyncScheduler.h"
#include "ui/detail/PreviewPlayer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class GameInfoPanelState;
class LocalizationManager;

// The detail panel's video preview: which face it shows (loading, playing, no video), the player
// of the shown game, and when that player is made, paused, played and let go. A load waits
// `loadDelay` after the loading face comes up, looks the video up off the GUI thread and opens
// a player, which answers later whether it can play the file. A load still pending for a game
// no longer shown is dropped for one of the shown game. GUI thread.
class VideoPreviewState : public QObject {
    Q_OBJECT
    Q_PROPERTY(Face face READ face NOTIFY faceChanged)
  public:
    enum class Face { hidden, loading, playing, noVideo };
    Q_ENUM(Face)

    // The path of a game's video; called off the GUI thread.
    using Lookup = std::function<std::optional<QString>(const Game& game)>;
    using PlayerFactory = std::function<PreviewPlayer*()>;
    struct Seams {
        // The two delays; Qt timers unless a test's clock. Owned by the state, so nothing
        // scheduled outlives it.
        std::unique_ptr<SyncScheduler> scheduler;
        Lookup lookup;
        PlayerFactory makePlayer;

        // Qt timers, the lookup in the ROM root of the moment, QtMultimedia players.
        static Seams standard();
    };

    static constexpr std::chrono::milliseconds loadDelay{300};
    static constexpr std::chrono::milliseconds reloadDelay{1000};

    VideoPreviewState(GameInfoPanelState& panel, LocalizationManager& localization, Seams seams,
                      QObject* parent = nullptr);
    ~VideoPreviewState() override;

    Face face() const { return m_face; }
    // The player of the shown game's video; none until a load made one.
    PreviewPlayer* player() const { return m_player; }
    bool isLoadingVideo() const { return m_isLoadingVideo; }
    bool videoLoadFailed() const { return m_videoLoadFailed; }
    bool isPlayerReady() const { return m_isPlayerReady; }

    // The play and pause button of the playing face.
    void togglePlayback();

    // The table's text for the key, else its built-in English text.
    QString text(const QString& key) const;

  signals:
    void faceChanged(VideoPreviewState::Face face);
    void playerChanged(PreviewPlayer* player);

  private:
    // The panel's game may have changed: another game, none, or the same one back.
    void shownGameChanged();
    // The section comes on screen with the game it showed before.
    void appear();
    // Another game: its own video is looked up.
    void reset();
    void scheduleLoad();
    void loadStep(quint64 generation, const Game& game);
    void lookedUp(quint64 generation, const std::optional<QString>& path);
    void playerAnswered(PreviewPlayer* player, quint64 generation, PreviewPlayer::Status status);
    void willReplaceVideo(const QVariantMap& payload);
    void mediaInstalled(const QString& romPath, const QString& installedPath);
    void setPlayer(PreviewPlayer* player);
    void discardPending();
    void refreshFace();
    static void letGo(PreviewPlayer* player);

    GameInfoPanelState& m_panel;
    LocalizationManager& m_localization;
    Seams m_seams;
    QUuid m_shownId;
    QUuid m_lastShownId;
    Face m_face = Face::hidden;
    // The player the playing face was built with, paused when the face goes.
    QPointer<PreviewPlayer> m_facePlayer;
    PreviewPlayer* m_player = nullptr;
    // A player made by the running load, not answered yet.
    PreviewPlayer* m_pending = nullptr;
    bool m_isLoadingVideo = false;
    bool m_videoLoadFailed = false;
    bool m_isPlayerReady = false;
    // Tells a load step, lookup or player answer from one that was superseded.
    quint64 m_generation = 0;
    ObservationToken m_launch;
    ObservationToken m_willLaunch;
    ObservationToken m_terminated;
    ObservationToken m_replace;
};
