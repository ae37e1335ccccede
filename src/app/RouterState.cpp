/*
 * Each setter copies the stored inputs, changes its fields and passes the copy to update(), which
 * signals only when the resulting route differs. The route is never stored: routeFor() derives it
 * from the inputs in a fixed order of precedence.
 */
#include "app/RouterState.h"

RouterState::RouterState(QObject* parent) : QObject(parent) {}

RouterState::Route RouterState::routeFor(const Inputs& inputs)
{
    // Tests whether the optional is empty, not its value: a stored false goes on to the checks
    // below.
    if (!inputs.isFirstLaunch)
        return Route::deciding;
    if (inputs.needsConfiguration)
        return Route::configuration;
    // A frontend with nothing to list would be an empty window: the welcome screen says why.
    if (inputs.isInFrontend && inputs.frontendHasSystems)
        return Route::frontend;
    return Route::welcome;
}

void RouterState::update(const Inputs& inputs)
{
    const Route before = route();
    m_inputs = inputs;
    if (route() != before)
        emit routeChanged(route());
}

void RouterState::needConfiguration()
{
    Inputs next = m_inputs;
    next.needsConfiguration = true;
    next.isFirstLaunch = false;
    // Set before update(), so that a listener of routeChanged already reads the flag as true.
    m_showingInitialConfiguration = true;
    update(next);
}

void RouterState::libraryReady()
{
    Inputs next = m_inputs;
    next.needsConfiguration = false;
    next.isFirstLaunch = false;
    update(next);
}

void RouterState::setInFrontend(bool inFrontend)
{
    Inputs next = m_inputs;
    next.isInFrontend = inFrontend;
    update(next);
}

void RouterState::setFrontendHasSystems(bool hasSystems)
{
    Inputs next = m_inputs;
    next.frontendHasSystems = hasSystems;
    update(next);
}

void RouterState::setShowingInitialConfiguration(bool showing)
{
    // Only true to false counts as closing; a repeated false emits nothing.
    const bool closed = m_showingInitialConfiguration && !showing;
    m_showingInitialConfiguration = showing;
    if (!closed)
        return;
    emit configurationClosed();
    libraryReady();
}
