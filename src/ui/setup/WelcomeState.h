#pragma once

#include "core/AppEventBus.h"
#include "core/SupportedLanguage.h"
#include "ui/setup/FlowDelay.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class AudioPlayer;
class GameLibraryManager;
class LocalizationManager;
class ModalPrompts;
class Preferences;

// The home screen's rules: the ROM check choosing the joypad or the folder actions, the pad
// press entering the library (loading or scanning it first), the folder flow, the music and its
// mute switch, and the three app events it follows while it is shown.
class WelcomeState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasROMs READ hasROMs NOTIFY changed)
    Q_PROPERTY(bool isFadingOut READ isFadingOut NOTIFY changed)
    Q_PROPERTY(bool showLoadingView READ showLoadingView NOTIFY changed)
    Q_PROPERTY(bool showNoGamesFound READ showNoGamesFound NOTIFY changed)
    Q_PROPERTY(bool isCountingROMs READ isCountingROMs NOTIFY changed)
    Q_PROPERTY(bool isMusicMuted READ isMusicMuted NOTIFY changed)
    Q_PROPERTY(bool musicPlaying READ musicPlaying NOTIFY changed)
    Q_PROPERTY(double realScanProgress READ realScanProgress NOTIFY changed)
  public:
    inline static const QString musicMutedKey = QStringLiteral("welcome_music_muted");
    static constexpr double musicVolume = 0.35;
    static constexpr double coinVolume = 0.8;

    WelcomeState(GameLibraryManager& library, LocalizationManager& localization, Preferences& preferences,
                 ModalPrompts& prompts, AudioPlayer& audio, FlowDelay delay = realFlowDelay(),
                 QObject* parent = nullptr);
    ~WelcomeState() override;

    bool hasROMs() const { return m_hasROMs; }
    bool cacheValid() const { return m_cacheValid; }
    bool isFadingOut() const { return m_isFadingOut; }
    bool showLoadingView() const { return m_showLoadingView; }
    bool showNoGamesFound() const { return m_showNoGamesFound; }
    bool isCountingROMs() const { return m_isCountingROMs; }
    bool isMusicMuted() const;
    bool musicPlaying() const { return m_musicPlaying; }
    double realScanProgress() const { return m_realScanProgress; }
    // The scanning panel's line: the last message, else the library's scan status.
    QString scanPanelText() const;
    // The joypad picture of the current language.
    QString padImageName() const;
    static QString padImageName(SupportedLanguage language);

    // The screen came on screen (music, events, the ROM check) or went away (music off, events off).
    void appear();
    void disappear();
    // Resolves once the ROM check started by appear() has stored its results.
    QCoro::Task<> checkROMs();
    // The next ROM check takes this cache check's answer instead of walking the ROM folders
    // itself; none: it walks them.
    void shareCacheCheck(std::optional<QFuture<bool>> check) { m_sharedCheck = std::move(check); }

    void chooseLanguage(SupportedLanguage language);
    void toggleMute();
    QCoro::Task<> pressPad();
    QCoro::Task<> chooseFolder();
    // The scan screen closed itself.
    void loadingViewClosed();
    // What the scan screen runs: the scan a flow of this screen started, or a scan of its own.
    QCoro::Task<> scanForLoadingView();

  signals:
    void changed();
    // The pad was pressed: the joypad grows and shrinks back.
    void padPressed();
    // A scan started by a flow of this screen has returned.
    void flowScanEnded();

  private:
    void startMusicIfNeeded();
    void stopMusic();
    void enterFrontend();
    void apply(const QVariantMap& payload);
    QCoro::Task<> metadataUpdateCompleted();
    void manualScanRequested();
    QCoro::Task<> runFlowScan();
    QCoro::Task<> showNoGamesNotice();
    template <typename T> void set(T& member, const T& value);

    GameLibraryManager& m_library;
    LocalizationManager& m_localization;
    Preferences& m_preferences;
    ModalPrompts& m_prompts;
    AudioPlayer& m_audio;
    FlowDelay m_delay;
    bool m_shown = false;
    bool m_hasROMs = false;
    bool m_cacheValid = false;
    bool m_isFadingOut = false;
    bool m_showLoadingView = false;
    bool m_showNoGamesFound = false;
    bool m_isCountingROMs = false;
    bool m_musicPlaying = false;
    double m_realScanProgress = 0;
    QString m_realScanMessage;
    int m_flowScans = 0;
    int m_notices = 0;
    std::optional<QFuture<bool>> m_sharedCheck;
    ObservationToken m_progressObserver;
    ObservationToken m_metadataObserver;
    ObservationToken m_manualScanObserver;
};
