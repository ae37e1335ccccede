#pragma once

#include "services/UpdateAlerts.h"

#include <QPointer>
#include <QWidget>

// The update alerts as message boxes, window-modal over `window` (application-modal without one).
class QtUpdateAlerts : public UpdateAlerts {
  public:
    explicit QtUpdateAlerts(QWidget* window = nullptr) : m_window(window) {}

    QCoro::Task<int> show(UpdateAlert alert) override;

  private:
    QPointer<QWidget> m_window;
};
