/*
 * Runs one scan as a coroutine and turns its progress events and outcome into the values the
 * overlay shows. A scan that leaves games in the library ends in close, one that leaves none ends
 * in an error and keeps the screen open. Values are written through set, which hands on the
 * changed signal the view listens to.
 */
#include "ui/setup/FirstScanState.h"

#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "core/LocalizationManager.h"
#include "library/GameLibraryManager.h"
#include "ui/setup/ScanProgressEvent.h"

#include <QPointer>

#include <algorithm>

FirstScanState::FirstScanState(GameLibraryManager& library, LocalizationManager& localization,
                               FlowDelay delay, QObject* parent)
    : QObject(parent), m_library(library), m_localization(localization), m_delay(std::move(delay))
{
    m_dots.setInterval(500);
    // Counts 0, 1, 2, 3 and back to 0, one full round in two seconds.
    connect(&m_dots, &QTimer::timeout, this, [this] { set(m_dotCount, (m_dotCount + 1) % 4); });
}

QString FirstScanState::statusMessage() const
{
    if (m_scanError)
        return m_localization.localized(QStringLiteral("error"));
    if (!m_scanMessage.isEmpty())
        return m_scanMessage;
    return m_localization.localized(QStringLiteral("first_launch_working"));
}

void FirstScanState::apply(const QVariantMap& payload)
{
    // Progress and message are both optional; an absent one leaves the shown value alone.
    const ScanProgressEvent event = ScanProgressEvent::from(payload);
    // The scanner and the library count on scales of their own: what shows never goes back.
    if (event.progress)
        set(m_scanProgress, std::max(m_scanProgress, *event.progress));
    if (event.message)
        set(m_scanMessage, *event.message);
}

QCoro::Task<> FirstScanState::start()
{
    // The state may be deleted while the coroutine waits. The pointer then turns null, so it is
    // checked after each wait before a member is touched.
    QPointer<FirstScanState> self(this);
    m_dots.start();
    m_progressObserver = AppEventBus::observe(AppEvent::scanProgressUpdate,
                                              [this](const QVariantMap& payload) { apply(payload); });
    consoleLine(QStringLiteral("🚀 FirstLaunchSetupView: Starting initial ROM scan"));
    QCoro::Task<> scanning = m_library.scanROMsAfterCurrentAsync();
    co_await std::move(scanning);
    if (!self)
        co_return;
    consoleLine(QStringLiteral("✅ FirstLaunchSetupView: ROM scan completed, found %1 games")
                    .arg(m_library.games().size()));
    m_dots.stop();
    if (m_library.games().isEmpty()) {
        AppLog::ui().warning(QStringLiteral("FirstLaunchSetupView: ROM scan completed but no games found"));
        set(m_scanError, std::optional<QString>(noGamesError));
        co_return;
    }
    QCoro::Task<> pause = m_delay(std::chrono::milliseconds(500));
    co_await std::move(pause);
    if (self)
        self->close();
}

void FirstScanState::stop()
{
    m_dots.stop();
    m_progressObserver.reset();
}

void FirstScanState::close()
{
    // Lets closed go out only once, even if close is called again.
    if (!m_isPresented)
        return;
    stop();
    set(m_isPresented, false);
    emit closed();
}
