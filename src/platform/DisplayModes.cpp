/*
 * Offers the RandR implementation only when Qt runs on its xcb platform plugin.
 */
#include "platform/DisplayModes.h"

#include "platform/XRandrDisplayModes.h"

#include <QGuiApplication>

std::unique_ptr<DisplayModes> DisplayModes::system()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return XRandrDisplayModes::connect();
}
