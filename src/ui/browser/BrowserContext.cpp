/*
 * Stores the two search inputs and announces each change after storing it, so a handler reading
 * the getter sees the new value.
 */
#include "ui/browser/BrowserContext.h"

BrowserContext::BrowserContext(QObject* parent) : QObject(parent) {}

void BrowserContext::setGlobalSearchQuery(const QString& query)
{
    if (query == m_globalSearchQuery)
        return;
    m_globalSearchQuery = query;
    emit globalSearchQueryChanged(query);
}

void BrowserContext::setAISearchGameIDs(const GameIDs& ids)
{
    // An absent list and an empty one compare unequal, so going from one to the other signals.
    if (ids == m_aiSearchGameIDs)
        return;
    m_aiSearchGameIDs = ids;
    emit aiSearchGameIDsChanged();
}
