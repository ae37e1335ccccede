/*
 * Runs the first-run setup as one chain of coroutines: choose a folder, scan the library, then
 * close or show an error. The phase flags are written through set(), so that changed() tells the
 * view to read them again. Scan progress comes separately, through the event bus between appear()
 * and disappear(). After every wait the flow checks that this object still exists before it
 * touches a member.
 */
#include "ui/setup/InitialConfigurationState.h"

#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "core/LocalizationManager.h"
#include "library/GameLibraryManager.h"
#include "scanning/ROMScanner.h"
#include "ui/setup/RomFolderChoice.h"
#include "ui/setup/ScanProgressEvent.h"

#include <QPointer>

#include <algorithm>

InitialConfigurationState::InitialConfigurationState(GameLibraryManager& library,
                                                     LocalizationManager& localization, ModalPrompts& prompts,
                                                     FlowDelay delay, QObject* parent)
    : QObject(parent), m_library(library), m_localization(localization), m_prompts(prompts),
      m_delay(std::move(delay))
{
}

QString InitialConfigurationState::statusText() const
{
    return m_scanMessage.isEmpty() ? m_localization.localized(QStringLiteral("scanning_folder"))
                                   : m_scanMessage;
}

void InitialConfigurationState::appear()
{
    // The token holds the subscription; until disappear() resets it, an event may call apply() on
    // this object.
    m_progressObserver = AppEventBus::observe(AppEvent::scanProgressUpdate,
                                              [this](const QVariantMap& payload) { apply(payload); });
}

void InitialConfigurationState::disappear()
{
    m_progressObserver.reset();
}

// With 0.6 showing, an event of 0.4 leaves 0.6 and one of 0.7 moves it on; only the start of a
// scan sets it back to 0.
void InitialConfigurationState::apply(const QVariantMap& payload)
{
    const ScanProgressEvent event = ScanProgressEvent::from(payload);
    // The scanner and the library count on scales of their own: what shows never goes back.
    if (event.progress)
        set(m_scanProgress, std::max(m_scanProgress, *event.progress));
    if (event.message)
        set(m_scanMessage, *event.message);
}

void InitialConfigurationState::close()
{
    // closed() goes out once at most, since nothing here sets m_isPresented back to true.
    if (!m_isPresented)
        return;
    set(m_isPresented, false);
    emit closed();
}

QCoro::Task<> InitialConfigurationState::configureROMFolder()
{
    QPointer<InitialConfigurationState> self(this);
    set(m_isConfiguring, true);
    set(m_showError, false);
    QCoro::Task<std::optional<QString>> choosing =
        RomFolderChoice::choose(*this, m_prompts, [self](bool counting) {
            if (self)
                self->set(self->m_isCounting, counting);
        });
    const std::optional<QString> path = co_await std::move(choosing);
    if (!self)
        co_return;
    // Cancelled or declined: no error shows, and the actions come back for another try.
    if (!path) {
        set(m_isConfiguring, false);
        co_return;
    }
    set(m_isConfiguring, false);
    QCoro::Task<> validating = startScanningWithValidation(*path);
    co_await std::move(validating);
}

QCoro::Task<> InitialConfigurationState::startScanningWithValidation(QString path)
{
    QPointer<InitialConfigurationState> self(this);
    set(m_isScanning, true);
    set(m_showError, false);
    set(m_scanProgress, 0.0);
    set(m_scanMessage, m_localization.localized(QStringLiteral("scanning_folder")));
    consoleLine(QStringLiteral("🔍 InitialConfigurationModal: Starting ROM scan for path: ") + path);
    QCoro::Task<> scanning = m_library.scanROMsAfterCurrentAsync();
    co_await std::move(scanning);
    if (!self)
        co_return;
    // Counts the whole library, so games it held before this scan also pass the check.
    const qsizetype found = m_library.games().size();
    consoleLine(QStringLiteral("📊 InitialConfigurationModal: Scan completed, found %1 games").arg(found));
    if (found > 0) {
        set(m_isScanning, false);
        consoleLine(QStringLiteral("✅ InitialConfigurationModal: Validation successful - dismissing modal"));
        QCoro::Task<> pause = m_delay(std::chrono::milliseconds(500));
        co_await std::move(pause);
        // The close action is back during the half second, so the user may have closed the screen
        // by now.
        if (self && self->m_isPresented)
            self->close();
        co_return;
    }
    set(m_isScanning, false);
    // Both texts are assigned without a signal, so they must be in place before m_showError
    // announces the change.
    m_errorMessage = m_localization.localized(QStringLiteral("folder_validation_failed"));
    m_errorDetail = m_localization.localized(QStringLiteral("folder_validation_failed_detail"));
    set(m_showError, true);
    consoleLine(QStringLiteral("⚠️ InitialConfigurationModal: Validation failed - no games found"));
}
