/*
 * Keeps the values behind the settings form and runs its actions against the library, the
 * preferences and the update service. A scan is only started here: its progress comes back as
 * events on the application's bus, apply() turns them into state, and the finishing event starts a
 * delayed return to idle. The coroutines can outlast this object, so each holds a guarded pointer
 * and tests it after a wait before it touches a member.
 */
#include "ui/settings/SettingsState.h"

#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"
#include "core/SecurityScopedBookmarkManager.h"
#include "library/GameLibraryManager.h"
#include "platform/ModalPrompts.h"
#include "scraper/ScreenScraperConfig.h"
#include "services/UpdateManager.h"
#include "services/UpdateService.h"
#include "ui/Preferences.h"
#include "ui/ProgressPercent.h"
#include "ui/UpdateCheckTexts.h"
#include "ui/setup/ScanProgressEvent.h"

#include <QCoreApplication>
#include <QPointer>

// The folder text and the update switch are read once, here; a later change made to those
// preferences elsewhere is not followed.
SettingsState::SettingsState(GameLibraryManager& library, LocalizationManager& localization,
                             Preferences& preferences, UpdateService& updates, ModalPrompts& prompts,
                             FlowDelay delay, QObject* parent)
    : QObject(parent), m_library(library), m_localization(localization), m_preferences(preferences),
      m_updates(updates), m_prompts(prompts), m_delay(std::move(delay)),
      m_libraryDir(preferences.string(libraryDirKey).value_or(QString())),
      m_checkUpdates(preferences.boolean(UpdateManager::checkUpdatesKey, true))
{
    m_progressObserver = AppEventBus::observe(AppEvent::scanProgressUpdate,
                                              [this](const QVariantMap& payload) { apply(payload); });
}

SettingsState::~SettingsState() = default;

QString SettingsState::scanButtonText() const
{
    const QString action = m_localization.localized(QStringLiteral("save_scan_roms"));
    if (!m_isScanning)
        return action;
    return action + QStringLiteral(" - ") + ProgressPercent::text(m_scanProgress);
}

// The starting values are set before the library is called, so a progress event sent during that
// call is not overwritten by them.
void SettingsState::scan()
{
    set(m_isScanning, true);
    set(m_scanProgress, 0.0);
    set(m_scanMessage, m_localization.localized(QStringLiteral("scan_initializing")));
    saveSettings();
    // Dropping a QCoro task does not cancel it; the coroutine runs on with nobody awaiting it.
    QCoro::Task<> scanning = m_library.scanROMsAsync();
    Q_UNUSED(scanning); // reports through its progress events
}

void SettingsState::saveSettings()
{
    m_preferences.setValue(libraryDirKey, m_libraryDir);
    set(m_showingSaveAlert, true);
    consoleLine(QStringLiteral("💾 Settings saved (library directory)"));
}

void SettingsState::chooseRootFolder()
{
    const std::optional<QString> folder =
        m_prompts.chooseFolder({{}, m_localization.localized(QStringLiteral("scan_folder_add"))});
    if (!folder || folder->isEmpty())
        return;
    // The bookmark comes before the preference, so a failure leaves the former root in place.
    if (!SecurityScopedBookmarkManager::saveBookmark(*folder,
                                                     SecurityScopedBookmarkManager::romRootBookmarkKey)) {
        consoleLine(m_localization.localized(QStringLiteral("bookmark_save_failed")));
        // Shown as well: the user picked the folder and must pick another.
        set(m_bookmarkFailure, folder);
        return;
    }
    // Stored as chosen, with no change event: the first-scan screen scans the new root itself.
    AppPrefs::setValue(AppPrefs::romRootKey, *folder);
    set(m_showingLoadingView, true);
}

void SettingsState::apply(const QVariantMap& payload)
{
    if (payload.isEmpty())
        return;
    const ScanProgressEvent event = ScanProgressEvent::from(payload);
    // A field the event lacks keeps its former value: progress 0.4 without a message moves the
    // percentage and leaves the text alone.
    if (event.progress)
        set(m_scanProgress, *event.progress);
    if (event.message)
        set(m_scanMessage, *event.message);
    if (event.finished.value_or(false)) {
        QCoro::Task<> resetting = resetAfterDelay();
        Q_UNUSED(resetting); // ends on its own; the state may go first
    }
}

QCoro::Task<> SettingsState::resetAfterDelay()
{
    // The object can be destroyed during the pause; the pointer then reads null and the reset is
    // skipped.
    QPointer<SettingsState> self(this);
    QCoro::Task<> pause = m_delay(resetDelay);
    co_await std::move(pause);
    if (!self)
        co_return;
    set(m_isScanning, false);
    set(m_scanProgress, 0.0);
    set(m_scanMessage, QString());
}

void SettingsState::dismissSaveAlert()
{
    set(m_showingSaveAlert, false);
}

void SettingsState::dismissBookmarkFailure()
{
    set(m_bookmarkFailure, std::optional<QString>());
}

void SettingsState::loadingViewClosed()
{
    set(m_showingLoadingView, false);
}

// The two reads run one after the other, and neither flag is stored until both have answered, so
// the two rows change together.
QCoro::Task<> SettingsState::readCredentials()
{
    QPointer<SettingsState> self(this);
    QCoro::Task<bool> user = ScreenScraperConfig::hasUserCredentials();
    const bool loggedIn = co_await std::move(user);
    if (!self)
        co_return;
    QCoro::Task<bool> developer = ScreenScraperConfig::hasDeveloperCredentialsOverride();
    const bool override = co_await std::move(developer);
    if (!self)
        co_return;
    set(m_hasUserCredentials, loggedIn);
    set(m_hasDeveloperOverride, override);
}

QString SettingsState::version() const
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? noVersion : version;
}

void SettingsState::setCheckUpdates(bool check)
{
    // Written before the signal goes out, so a listener that reads the preference finds the new
    // value.
    m_preferences.setValue(UpdateManager::checkUpdatesKey, check);
    set(m_checkUpdates, check);
}

QString SettingsState::checkAtLaunchLabel() const
{
    // Picked by language and not through localized(), so the window has to ask again when the
    // language changes.
    return UpdateCheckTexts::checkAtLaunch(m_localization.currentLanguage());
}

QString SettingsState::checkNowLabel() const
{
    return UpdateCheckTexts::checkNow(m_localization.currentLanguage());
}

QCoro::Task<> SettingsState::checkNow()
{
    QPointer<SettingsState> self(this);
    QCoro::Task<> checking = m_updates.checkNow();
    co_await std::move(checking);
    if (self)
        emit checkEnded();
}
