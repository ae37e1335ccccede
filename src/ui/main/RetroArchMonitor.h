#pragma once

#include "core/AppEventBus.h"
#include "ui/main/RetroArchWatch.h"

#include <QObject>
#include <QTimer>

// The application's watch over a running game, independent of the main window: from a game's
// start (while its RetroArch runs) until RetroArch's end, every two seconds, and once whenever
// the application becomes active.
class RetroArchMonitor : public QObject {
    Q_OBJECT
  public:
    explicit RetroArchMonitor(RetroArchWatch::Session session = RetroArchWatch::Session::real(),
                              std::chrono::milliseconds interval = RetroArchWatch::applicationInterval,
                              QObject* parent = nullptr);

    bool isMonitoring() const { return m_timer.isActive(); }
    // One check now (the application became active).
    void checkNow();

  private:
    void gameWillLaunch();
    void tick();

    RetroArchWatch::Session m_session;
    QTimer m_timer;
    ObservationToken m_launching;
    ObservationToken m_terminated;
};
