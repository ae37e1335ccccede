/*
 * Stores the zone the controller drives and signals real changes only.
 */
#include "ui/browse/GameControllerManager.h"

GameControllerManager::GameControllerManager(QObject* parent) : QObject(parent) {}

void GameControllerManager::setFocusZone(FocusZone zone)
{
    if (zone == m_focusZone)
        return;
    // m_eventZone is left alone, so an event still being delivered keeps the zone it was sent in.
    m_focusZone = zone;
    emit focusZoneChanged(zone);
}
