/*
 * Turns scan events into the overlay's progress and message, and decides when it asks to close.
 * The events are observed before the scan starts, so its first ones are not missed. The ways to
 * end all meet in close(), whose flag lets one request through.
 */
#include "ui/main/ScanProgressState.h"

#include "core/AppEvents.h"
#include "library/GameLibraryManager.h"

#include <QPointer>

ScanProgressState::ScanProgressState(GameLibraryManager& library, Scan scan, QObject* parent)
    : QObject(parent), m_library(library), m_scan(std::move(scan))
{
    if (!m_scan)
        m_scan = [this] { return m_library.scanROMsAsync(); };
}

ScanProgressState::~ScanProgressState() = default;

void ScanProgressState::start()
{
    m_progressObserver = AppEventBus::observe(AppEvent::scanProgressUpdate,
                                              [this](const QVariantMap& payload) { apply(payload); });
    QCoro::Task<> scan = runScan();
    Q_UNUSED(scan); // runs to its end on its own, also after the overlay has gone
}

void ScanProgressState::stop()
{
    // Only the events end here; runScan() still closes when the scan returns.
    m_progressObserver.reset();
}

void ScanProgressState::apply(const QVariantMap& payload)
{
    const QVariant progress = payload.value(AppEventKey::progress);
    // The type must match exactly: an integer 1 is ignored, a double 1.0 is taken.
    if (progress.typeId() == QMetaType::Double && progress.toDouble() != m_progress) {
        m_progress = progress.toDouble();
        emit progressChanged(m_progress);
    }
    const QVariant message = payload.value(AppEventKey::message);
    if (message.typeId() == QMetaType::QString && message.toString() != m_statusMessage) {
        m_statusMessage = message.toString();
        emit statusMessageChanged(m_statusMessage);
    }
    const QVariant finished = payload.value(AppEventKey::finished);
    if (finished.typeId() == QMetaType::Bool && finished.toBool())
        close();
}

QCoro::Task<> ScanProgressState::runScan()
{
    // Taken before the await, since this object may be deleted while the scan runs.
    QPointer<ScanProgressState> self(this);
    QCoro::Task<> scan = m_scan();
    co_await std::move(scan);
    if (self)
        self->close();
}

void ScanProgressState::close()
{
    if (!m_isPresented)
        return;
    // Cleared before the signal, so a slot that calls cancel() does not emit again.
    m_isPresented = false;
    emit closeRequested();
}
