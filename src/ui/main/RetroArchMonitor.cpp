#include "ui/main/RetroArchMonitor.h"

#include "core/AppEvents.h"

RetroArchMonitor::RetroArchMonitor(RetroArchWatch::Session session, std::chrono::milliseconds interval,
                                   QObject* parent)
    : QObject(parent), m_session(std::move(session))
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &RetroArchMonitor::tick);
    m_launching =
        AppEventBus::observe(AppEvent::gameWillLaunch, [this](const QVariantMap&) { gameWillLaunch(); });
    m_terminated =
        AppEventBus::observe(AppEvent::retroArchDidTerminate, [this](const QVariantMap&) { m_timer.stop(); });
}

void RetroArchMonitor::checkNow()
{
    RetroArchWatch::check(m_session, RetroArchWatch::Variant::application);
}

void RetroArchMonitor::gameWillLaunch()
{
    if (m_session.trackedProcess() != RetroArchSession::Tracked::running)
        return;
    // One timer: a new start replaces the running one.
    m_timer.start();
}

void RetroArchMonitor::tick()
{
    RetroArchWatch::check(m_session, RetroArchWatch::Variant::application);
    // A forced clean-up brings no termination event: with nothing tracked, nothing is left to watch.
    if (m_session.trackedProcess() == RetroArchSession::Tracked::none)
        m_timer.stop();
}
