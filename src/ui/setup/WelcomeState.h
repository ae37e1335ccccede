#pragma once

#include "core/AppEventBus.h"
#include "core/SetAndEmit.h"
#include "core/SupportedLanguage.h"
#include "scanning/ScanRootStatus.h"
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

// The home screen's rules: the ROM check choosing the joypad, the folder actions or the word
// that the ROM folder is away, the pad press entering the library (loading or scanning it
// first), the folder flow, the music and its mute switch, and the three app events it follows
// while it is shown.
class WelcomeState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasROMs READ hasROMs NOTIFY changed)
    Q_PROPERTY(Offer offer READ offer NOTIFY changed)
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

    // The way on that the screen offers.
    enum class Offer {
        joypad,       // the root holds ROMs: enter the library
        waitForRoot,  // the root is away but its library is kept: wait for it or choose another
        chooseFolder, // no usable root and nothing to keep: the folder actions
    };
    Q_ENUM(Offer)
    // `looking`: the look at the root started as the screen appeared has not answered yet; the
    // answer of an earlier look no longer holds (the first scan may have filled the root since).
    static Offer offerFor(bool hasROMs, ScanRootStatus root, bool hasGames, bool looking);

    WelcomeState(GameLibraryManager& library, LocalizationManager& localization, Preferences& preferences,
                 ModalPrompts& prompts, AudioPlayer& audio, FlowDelay delay = realFlowDelay(),
                 QObject* parent = nullptr);
    ~WelcomeState() override;

    bool hasROMs() const { return m_hasROMs; }
    Offer offer() const;
    // The configured ROM folder, as the away notice and the refused scan name it.
    QString romRootPath() const;
    // "Check again" found the root still away: the panel says so under its buttons.
    bool rootStillAway() const { return m_rootStillAway; }
    // The text of the alert a scan request gets while the root is away; none when not asked.
    const std::optional<QString>& scanRefusal() const { return m_scanRefusal; }
    void dismissScanRefusal();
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
    // Answers a ROM check already under way: whether the root holds ROMs, and whether the cache
    // matches the ROM folders.
    struct SharedChecks {
        QFuture<bool> hasROMs;
        QFuture<bool> cacheValid;
    };
    // The next ROM check takes these answers instead of looking at the root and walking the ROM
    // folders itself; none: it looks itself.
    void shareChecks(std::optional<SharedChecks> checks) { m_sharedChecks = std::move(checks); }

    void chooseLanguage(SupportedLanguage language);
    void toggleMute();
    QCoro::Task<> pressPad();
    QCoro::Task<> chooseFolder();
    // Keeps the root and the library as they are and looks for the folder again.
    QCoro::Task<> waitForRoot();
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
    QCoro::Task<> manualScanRequested();
    // Looks at the root again: whether it holds ROMs (the answer of `shared` when given) and
    // whether it is there at all.
    QCoro::Task<> checkRoot(std::optional<QFuture<bool>> shared = std::nullopt);
    QCoro::Task<> runFlowScan();
    QCoro::Task<> showNoGamesNotice();
    template <typename T> void set(T& member, const T& value)
    {
        SetAndEmit::assign(member, value, this, &WelcomeState::changed);
    }

    GameLibraryManager& m_library;
    LocalizationManager& m_localization;
    Preferences& m_preferences;
    ModalPrompts& m_prompts;
    AudioPlayer& m_audio;
    FlowDelay m_delay;
    bool m_shown = false;
    bool m_hasROMs = false;
    ScanRootStatus m_rootStatus = ScanRootStatus::notConfigured;
    quint64 m_rootLooks = 0;
    quint64 m_shownLook = 0;
    bool m_lookingSinceAppear = false;
    bool m_rootStillAway = false;
    std::optional<QString> m_scanRefusal;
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
    std::optional<SharedChecks> m_sharedChecks;
    ObservationToken m_progressObserver;
    ObservationToken m_metadataObserver;
    ObservationToken m_manualScanObserver;
};
