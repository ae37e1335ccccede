/*
 * Opens Qt's shared session-bus connection and discards the returned handle.
 */
#include "platform/SessionBus.h"

#include <QDBusConnection>

void SessionBus::join()
{
    QDBusConnection::sessionBus();
}
