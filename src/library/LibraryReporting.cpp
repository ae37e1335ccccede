/*
 * Posts scan progress on the application's event bus and turns values into text.
 */
#include "library/LibraryReporting.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"

#include <QVariantMap>

namespace LibraryReporting {

void postScanProgress(double progress, const QString& message, bool finished)
{
    QVariantMap payload{{AppEventKey::progress, progress}, {AppEventKey::message, message}};
    // While the scan runs the key is left out, not sent as false.
    if (finished)
        payload.insert(AppEventKey::finished, true);
    AppEventBus::post(AppEvent::scanProgressUpdate, payload);
}

QString seconds(const QElapsedTimer& timer)
{
    // Dividing as double keeps the fraction: 1234 ms gives "1.23".
    return QString::number(double(timer.elapsed()) / 1000.0, 'f', 2);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace LibraryReporting
