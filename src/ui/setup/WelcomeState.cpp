/*
 * Drives the home screen through coroutines that share one set of fields, most of them written
 * through set() so that a listener of changed hears of it. appear() subscribes to the scan events
 * and starts a look at the ROM root; its answer and the library's games then decide the offer. A
 * pad press or a chosen folder leads to enterFrontend() at once, after a cache load or after
 * runFlowScan(). A coroutine that touches members after a wait takes a QPointer first, because the
 * object may be destroyed meanwhile. Leaving the screen cancels none of them: they find out from
 * m_shown where they test it.
 */
#include "ui/setup/WelcomeState.h"

#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"
#include "library/GameLibraryManager.h"
#include "platform/AudioPlayer.h"
#include "scanning/ROMScanner.h"
#include "ui/Preferences.h"
#include "ui/setup/RomFolderChoice.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QPointer>

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

WelcomeState::WelcomeState(GameLibraryManager& library, LocalizationManager& localization,
                           Preferences& preferences, ModalPrompts& prompts, AudioPlayer& audio,
                           FlowDelay delay, QObject* parent)
    : QObject(parent), m_library(library), m_localization(localization), m_preferences(preferences),
      m_prompts(prompts), m_audio(audio), m_delay(std::move(delay))
{
    // Games, scan status and language are read live by offer(), scanPanelText() and
    // padImageName(), so their changes are passed on as this object's own.
    connect(&m_library, &GameLibraryManager::scanStateChanged, this, &WelcomeState::changed);
    connect(&m_library, &GameLibraryManager::gamesChanged, this, &WelcomeState::changed);
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this, &WelcomeState::changed);
    // The music stops whoever sets the frontend flag, not just after enterFrontend(). The mute
    // switch has no field here, so its change must be announced from the preference itself.
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == Preferences::isInFrontendKey && m_preferences.boolean(Preferences::isInFrontendKey, false))
            stopMusic();
        if (key == musicMutedKey)
            emit changed();
    });
}

WelcomeState::~WelcomeState()
{
    // Quietly: the screen that shows this state is going too.
    if (m_musicPlaying)
        m_audio.stopLoop();
}

// The order of the tests matters: ROMs found win over any root status. With no ROMs, an away root
// and no look pending, a library with games gives waitForRoot, while an empty one gives
// chooseFolder because there is nothing to lose.
WelcomeState::Offer WelcomeState::offerFor(bool hasROMs, ScanRootStatus root, bool hasGames, bool looking)
{
    // With games in, the pad is offered while the root is looked at: the folder actions would
    // show for a moment and take a click meant for the pad.
    if (hasROMs || (looking && hasGames))
        return Offer::joypad;
    // Choosing another folder would leave the library behind: the user is told first.
    if (hasGames && isRootAway(root))
        return Offer::waitForRoot;
    return Offer::chooseFolder;
}

// Worked out at each call and never stored, so it cannot disagree with the fields it is made from.
WelcomeState::Offer WelcomeState::offer() const
{
    return offerFor(m_hasROMs, m_rootStatus, !m_library.games().isEmpty(), m_lookingSinceAppear);
}

QString WelcomeState::romRootPath() const
{
    return AppPrefs::romRootPath().value_or(QString());
}

void WelcomeState::dismissScanRefusal()
{
    set(m_scanRefusal, std::optional<QString>());
}

bool WelcomeState::isMusicMuted() const
{
    return m_preferences.boolean(musicMutedKey, false);
}

// A message from a scan event hides the library's status until a new flow resets it to empty.
QString WelcomeState::scanPanelText() const
{
    return m_realScanMessage.isEmpty() ? m_library.scanStatus() : m_realScanMessage;
}

QString WelcomeState::padImageName(SupportedLanguage language)
{
    switch (language) {
    case SupportedLanguage::en:
        return QStringLiteral("neogeoaesuk");
    case SupportedLanguage::it:
        return QStringLiteral("neogeoaesitaly");
    case SupportedLanguage::fr:
        return QStringLiteral("neogeoaesfrance");
    case SupportedLanguage::es:
        return QStringLiteral("neogeoaesspain");
    case SupportedLanguage::de:
        return QStringLiteral("neogeoaesgermany");
    }
    // The switch has no default, which lets a compiler warn when a language is added without a
    // picture; a value outside the enumerators ends here.
    return QStringLiteral("neogeoaesuk");
}

QString WelcomeState::padImageName() const
{
    return padImageName(m_localization.currentLanguage());
}

// m_shown and the pending look are set before anything is started, since the coroutines launched
// below run at once up to their first wait and read this state.
void WelcomeState::appear()
{
    consoleLine(QStringLiteral("\n🔵 ===== WelcomeView.onAppear ====="));
    m_shown = true;
    set(m_lookingSinceAppear, true);
    // With the frontend flag already on, a fade under way is left alone.
    if (!m_preferences.boolean(Preferences::isInFrontendKey, false))
        set(m_isFadingOut, false);
    set(m_showLoadingView, false);
    startMusicIfNeeded();
    consoleLine(QStringLiteral("🔵 WelcomeView locale=") +
                Language::rawValue(m_localization.currentLanguage()) +
                QStringLiteral(", sample welcome_subtitle=") +
                m_localization.localized(QStringLiteral("welcome_subtitle")));
    // The tokens live in members because disappear() ends the three observations by resetting
    // them.
    m_progressObserver = AppEventBus::observe(AppEvent::scanProgressUpdate,
                                              [this](const QVariantMap& payload) { apply(payload); });
    m_metadataObserver = AppEventBus::observe(AppEvent::metadataUpdateCompleted, [this](const QVariantMap&) {
        // Dropping a QCoro task does not cancel its coroutine, so the local may go out of scope
        // while the work continues.
        QCoro::Task<> followUp = metadataUpdateCompleted();
        Q_UNUSED(followUp); // runs to its end on its own
    });
    m_manualScanObserver = AppEventBus::observe(AppEvent::requestManualScan, [this](const QVariantMap&) {
        QCoro::Task<> request = manualScanRequested();
        Q_UNUSED(request); // runs to its end on its own
    });
    // Any shared checks are taken inside this call, before the first wait, so shareChecks() has to
    // come before appear() to be of use here.
    QCoro::Task<> checking = checkROMs();
    Q_UNUSED(checking); // runs to its end on its own
}

// Running coroutines are not stopped. Clearing m_shown is what keeps a pad press in its pause, or
// a scan that returns later, from entering the frontend.
void WelcomeState::disappear()
{
    m_shown = false;
    m_progressObserver.reset();
    m_metadataObserver.reset();
    m_manualScanObserver.reset();
    stopMusic();
}

// Looks at the root first and judges the cache second, so the offer can settle without waiting for
// the cache answer.
QCoro::Task<> WelcomeState::checkROMs()
{
    QPointer<WelcomeState> self(this);
    // The exchange empties the member, so shared answers serve one check; the next one looks for
    // itself instead of reusing old results.
    const std::optional<SharedChecks> shared = std::exchange(m_sharedChecks, std::nullopt);
    QCoro::Task<> probing = checkRoot(shared ? std::optional<QFuture<bool>>(shared->hasROMs) : std::nullopt);
    co_await std::move(probing);
    if (!self)
        co_return;
    bool cacheValid = false;
    if (shared) {
        cacheValid = co_await shared->cacheValid;
    } else {
        QCoro::Task<bool> checking = m_library.loadValidCacheAsync();
        cacheValid = co_await std::move(checking);
    }
    if (!self)
        co_return;
    set(m_cacheValid, cacheValid);
    consoleLine(QStringLiteral("- hasROMs: ") + yesNo(m_hasROMs));
    consoleLine(QStringLiteral("- cacheValid: ") + yesNo(m_cacheValid));
    consoleLine(QStringLiteral("- libraryManager.games.count: %1").arg(m_library.games().size()));
    consoleLine(QStringLiteral("- isInFrontend: ") +
                yesNo(m_preferences.boolean(Preferences::isInFrontendKey, false)));
    consoleLine(QStringLiteral("- isScanningInProgress: ") + yesNo(m_library.isScanningInProgress()));
    consoleLine(QStringLiteral("- isCacheWarm: ") + yesNo(m_library.isCacheWarm()));
    consoleLine(QStringLiteral("==================================\n"));
    consoleLine(
        QStringLiteral("ℹ️ WelcomeView pronta - in attesa di interazione utente tramite clic sul pad"));
}

// Stores the root's status, whether it holds ROMs and the end of the pending look together, once
// all answers are in. Callers can rely on offer() after awaiting it, even if their own look was
// dropped for a newer one.
QCoro::Task<> WelcomeState::checkRoot(std::optional<QFuture<bool>> shared)
{
    QPointer<WelcomeState> self(this);
    // Looks may overlap (a click on "check again" while one runs): an answer older than the one
    // shown is dropped, so a look that ends last cannot put back a folder that has since returned.
    const quint64 look = ++m_rootLooks;
    bool hasROMs = false;
    if (shared) {
        hasROMs = co_await *shared;
    } else {
        QCoro::Task<bool> probing = m_library.hasConfiguredROMsAsync();
        hasROMs = co_await std::move(probing);
    }
    // Say looks 1 and 2 overlap and 2 ends first: m_shownLook becomes 2, and look 1 is dropped
    // since 1 < 2. If 1 ends first, it is shown and then replaced by 2.
    if (!self || look < m_shownLook)
        co_return;
    // Why a folder holds no ROMs matters only when it holds none.
    ScanRootStatus root = ScanRootStatus::ok;
    if (!hasROMs) {
        QCoro::Task<ScanRootStatus> classifying = m_library.romRootStatusAsync();
        root = co_await std::move(classifying);
        // Classifying the root is a second wait, during which a newer look may have stored its
        // answer, so both conditions are tested again.
        if (!self || look < m_shownLook)
            co_return;
    }
    // The pending look is cleared last. Each assignment may announce a change, and with games in
    // the library the offer stays on the joypad until both new answers are in place.
    m_shownLook = look;
    set(m_rootStatus, root);
    set(m_hasROMs, hasROMs);
    set(m_lookingSinceAppear, false);
    // The "still away" line belongs to the waiting panel, so it goes as soon as the offer is
    // something else.
    if (offer() != Offer::waitForRoot)
        set(m_rootStillAway, false);
}

// The flag is lowered before the look and raised again only if the offer is still to wait, so a
// repeated click gives a visible answer.
QCoro::Task<> WelcomeState::waitForRoot()
{
    consoleLine(QStringLiteral("⏳ ROM folder away - library kept, checking again: ") + romRootPath());
    QPointer<WelcomeState> self(this);
    set(m_rootStillAway, false);
    QCoro::Task<> checking = checkRoot();
    co_await std::move(checking);
    if (self)
        set(m_rootStillAway, offer() == Offer::waitForRoot);
}

// Does nothing while a loop plays, so it may be called at each appearance. The flag takes
// startLoop()'s result: after a failed start, the next appearance tries again.
void WelcomeState::startMusicIfNeeded()
{
    if (m_musicPlaying)
        return;
    QString music = QStringLiteral(":/Sounds/welcome_theme.mp3");
    if (!QFile::exists(music))
        music = QStringLiteral(":/Sounds/welcome_theme.wav");
    // With neither the mp3 nor the wav in the resources, the screen stays silent. When muted, the
    // loop still starts, at volume 0, so that toggleMute() only has to raise it.
    if (!QFile::exists(music))
        return;
    set(m_musicPlaying, m_audio.startLoop(music, isMusicMuted() ? 0.0 : musicVolume));
}

void WelcomeState::stopMusic()
{
    if (!m_musicPlaying)
        return;
    m_audio.stopLoop();
    set(m_musicPlaying, false);
}

void WelcomeState::chooseLanguage(SupportedLanguage language)
{
    m_localization.setLanguage(language);
}

// The preference is stored even when no music plays, because the next start reads its volume from
// it.
void WelcomeState::toggleMute()
{
    const bool muted = !isMusicMuted();
    m_preferences.setValue(musicMutedKey, muted);
    if (m_musicPlaying)
        m_audio.setLoopVolume(muted ? 0.0 : musicVolume);
}

void WelcomeState::enterFrontend()
{
    // Written before m_shown is tested: if a listener hides the screen during this call,
    // disappear() has already cleared m_shown and no notice is started.
    m_preferences.setValue(Preferences::isInFrontendKey, true);
    // Still shown with an empty library: the frontend had no system to list, so the screen stays
    // and says why instead of staying faded out.
    if (m_shown && m_library.games().isEmpty()) {
        set(m_isFadingOut, false);
        QCoro::Task<> notice = showNoGamesNotice();
        Q_UNUSED(notice); // ends on its own
    }
}

// Each value is taken only if present with the exact type. An event carrying just a message leaves
// the progress as it was, and an integer progress is ignored, not converted.
void WelcomeState::apply(const QVariantMap& payload)
{
    const QVariant progress = payload.value(AppEventKey::progress);
    if (progress.typeId() == QMetaType::Double)
        set(m_realScanProgress, progress.toDouble());
    const QVariant message = payload.value(AppEventKey::message);
    if (message.typeId() == QMetaType::QString)
        set(m_realScanMessage, message.toString());
}

// Takes the shortest way into the library: games in memory, then a valid cache, then a scan. The
// fade starts before any of them, so a way that ends without games has to undo it.
QCoro::Task<> WelcomeState::pressPad()
{
    QPointer<WelcomeState> self(this);
    m_audio.playEffect(QStringLiteral(":/Sounds/insertcoin.wav"), coinVolume);
    emit padPressed();
    set(m_isFadingOut, true);
    if (!m_library.games().isEmpty()) {
        QCoro::Task<> pause = m_delay(std::chrono::milliseconds(300));
        co_await std::move(pause);
        // The screen may have gone away during the 300 ms pause.
        if (self && self->m_shown)
            self->enterFrontend();
        co_return;
    }
    QCoro::Task<bool> checking = m_library.loadValidCacheAsync();
    const bool cacheValid = co_await std::move(checking);
    if (!self)
        co_return;
    if (cacheValid) {
        set(m_showLoadingView, true);
        QCoro::Task<> loading = m_library.loadUnifiedLibraryAsync();
        co_await std::move(loading);
        if (!self)
            co_return;
        // If the load left the library empty, this call also undoes the fade and shows the notice
        // while the screen is shown.
        enterFrontend();
        set(m_showLoadingView, false);
        co_return;
    }
    set(m_realScanProgress, 0.0);
    set(m_realScanMessage, QString());
    // Progress and message were cleared first so that the loading view does not open on the values
    // of an earlier scan.
    QCoro::Task<> scanning = runFlowScan();
    co_await std::move(scanning);
}

QCoro::Task<> WelcomeState::chooseFolder()
{
    QPointer<WelcomeState> self(this);
    QCoro::Task<std::optional<QString>> choosing =
        RomFolderChoice::choose(*this, m_prompts, [self](bool counting) {
            if (self)
                self->set(self->m_isCountingROMs, counting);
        });
    const std::optional<QString> path = co_await std::move(choosing);
    // No path means that no folder was settled on: the root and the library stay untouched.
    if (!self || !path)
        co_return;
    // The new root is stored before the scan starts, so the scan and the look after it both find
    // it configured.
    AppPrefs::setRomRootPath(*path);
    set(m_realScanProgress, 0.0);
    set(m_realScanMessage, QString());
    QCoro::Task<> scanning = runFlowScan();
    co_await std::move(scanning);
}

// Shared end of the pad and folder flows: scans, looks at the root again, then enters the frontend
// or tells the user that no games were found.
QCoro::Task<> WelcomeState::runFlowScan()
{
    QPointer<WelcomeState> self(this);
    // Counted before the loading view is shown, because that view runs scanForLoadingView(), which
    // would start a second scan if it found zero. It is a count and not a flag since two flows may
    // overlap.
    ++m_flowScans;
    set(m_showLoadingView, true);
    QCoro::Task<> scanning = m_library.scanROMsAfterCurrentAsync();
    co_await std::move(scanning);
    if (!self)
        co_return;
    // Lowered before the signal, so a slot that asks for a scan during it does not wait for an end
    // that has just passed.
    --m_flowScans;
    emit flowScanEnded();
    // The loading view stays up during this look, so the offer is current when the screen shows
    // again.
    QCoro::Task<> probing = checkRoot();
    co_await std::move(probing);
    if (!self)
        co_return;
    set(m_showLoadingView, false);
    set(m_isFadingOut, false);
    // A hidden screen neither enters the frontend nor starts a notice.
    if (!m_shown)
        co_return;
    if (!m_library.games().isEmpty()) {
        enterFrontend();
        co_return;
    }
    QCoro::Task<> notice = showNoGamesNotice();
    co_await std::move(notice);
}

// Waiting on the flow's signal lets the loading view follow a scan already started. With no flow
// running, as after a manual request, the scan is started here.
QCoro::Task<> WelcomeState::scanForLoadingView()
{
    if (m_flowScans > 0) {
        co_await qCoro(this, &WelcomeState::flowScanEnded);
        co_return;
    }
    QCoro::Task<> scanning = m_library.scanROMsAsync();
    co_await std::move(scanning);
}

void WelcomeState::loadingViewClosed()
{
    set(m_showLoadingView, false);
    // The scan may have found the folder back, or found it gone.
    QCoro::Task<> checking = checkRoot();
    Q_UNUSED(checking); // runs to its end on its own
}

QCoro::Task<> WelcomeState::showNoGamesNotice()
{
    QPointer<WelcomeState> self(this);
    set(m_showNoGamesFound, true);
    // With one notice at 0 s and another at 2 s, the first wakes at 3 s, finds the count at 2 and
    // leaves the text up; the second takes it down at 5 s.
    const int notice = ++m_notices;
    QCoro::Task<> pause = m_delay(std::chrono::seconds(3));
    co_await std::move(pause);
    // A later notice keeps its own full time.
    if (self && self->m_notices == notice)
        self->set(self->m_showNoGamesFound, false);
}

// Refreshes the root and cache answers after a metadata update, then closes an open loading view,
// towards the frontend if there are games and back to this screen if not.
QCoro::Task<> WelcomeState::metadataUpdateCompleted()
{
    QPointer<WelcomeState> self(this);
    consoleLine(QStringLiteral("🔔 metadataUpdateCompleted ricevuto in WelcomeView"));
    consoleLine(QStringLiteral("   - showLoadingView: ") + yesNo(m_showLoadingView));
    consoleLine(QStringLiteral("   - libraryManager.games.count: %1").arg(m_library.games().size()));
    QCoro::Task<> probing = checkRoot();
    co_await std::move(probing);
    if (!self)
        co_return;
    QCoro::Task<bool> checking = m_library.loadValidCacheAsync();
    const bool cacheValid = co_await std::move(checking);
    if (!self)
        co_return;
    consoleLine(QStringLiteral("   - hasROMs aggiornato: ") + yesNo(m_hasROMs));
    consoleLine(QStringLiteral("   - cacheValid aggiornato: ") + yesNo(cacheValid));
    set(m_cacheValid, cacheValid);
    // Read after the waits above: if the loading view was closed meanwhile, neither branch runs
    // and just the stored answers change.
    if (m_showLoadingView && !m_library.games().isEmpty()) {
        consoleLine(
            QStringLiteral("✅ Transizione al frontend: giochi trovati (%1)").arg(m_library.games().size()));
        QCoro::Task<> pause = m_delay(std::chrono::milliseconds(500));
        co_await std::move(pause);
        if (!self)
            co_return;
        set(m_showLoadingView, false);
        // The frontend follows 800 ms after the games were found: 500 ms with the loading view
        // still up, then 300 ms after it closes.
        QCoro::Task<> second = m_delay(std::chrono::milliseconds(300));
        co_await std::move(second);
        if (!self || !self->m_shown)
            co_return;
        consoleLine(QStringLiteral("🚀 Settaggio isInFrontend = true"));
        enterFrontend();
    } else if (m_showLoadingView) {
        consoleLine(QStringLiteral("⚠️ Nessun gioco trovato dopo scansione - rimango in WelcomeView"));
        set(m_showLoadingView, false);
        set(m_isFadingOut, false);
        QCoro::Task<> notice = showNoGamesNotice();
        co_await std::move(notice);
    }
}

// Starts no scan itself: showing the loading view is what leads to one, through
// scanForLoadingView().
QCoro::Task<> WelcomeState::manualScanRequested()
{
    // A folder that was there at the last look is scanned at once (a scan that finds it gone keeps
    // the library, and the look after it brings the notice). One that was away is looked for
    // again first: the disk may be back.
    if (isRootAway(m_rootStatus)) {
        QPointer<WelcomeState> self(this);
        QCoro::Task<ScanRootStatus> classifying = m_library.romRootStatusAsync();
        const ScanRootStatus root = co_await std::move(classifying);
        // The refusal is meant for a visible screen, so nothing is stored if it went away while
        // the root was classified.
        if (!self || !m_shown)
            co_return;
        set(m_rootStatus, root);
        // A root that has come back skips this block and goes on to the scan below.
        if (isRootAway(root)) {
            // The scan would read nothing and keep the library as it is: the user is told why.
            consoleLine(QStringLiteral("⚠️ Manual scan refused - ROM folder away: ") + romRootPath());
            set(m_scanRefusal, std::optional<QString>(m_localization.localized(
                                   QStringLiteral("rom_root_away_scan"), {romRootPath()})));
            co_return;
        }
    }
    set(m_realScanProgress, 0.0);
    set(m_realScanMessage, QString());
    set(m_showLoadingView, true);
}
