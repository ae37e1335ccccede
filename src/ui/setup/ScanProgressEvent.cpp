/*
 * Turns an event's loose key-value payload into typed optionals, so a missing key and a value of
 * the wrong type both come out empty.
 */
#include "ui/setup/ScanProgressEvent.h"

#include "core/AppEvents.h"

ScanProgressEvent ScanProgressEvent::from(const QVariantMap& payload)
{
    ScanProgressEvent event;
    const QVariant progress = payload.value(AppEventKey::progress);
    // The type must match exactly: a progress sent as the int 50 is not converted and stays
    // absent.
    if (progress.typeId() == QMetaType::Double)
        event.progress = progress.toDouble();
    const QVariant message = payload.value(AppEventKey::message);
    if (message.typeId() == QMetaType::QString)
        event.message = message.toString();
    const QVariant finished = payload.value(AppEventKey::finished);
    if (finished.typeId() == QMetaType::Bool)
        event.finished = finished.toBool();
    return event;
}
