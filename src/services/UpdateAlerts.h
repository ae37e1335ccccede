#pragma once

#include "services/UpdateAlert.h"

#include <QCoroTask>

// Shows the update check's alerts. The application shows window-modal message boxes; tests record.
class UpdateAlerts {
  public:
    UpdateAlerts() = default;
    UpdateAlerts(const UpdateAlerts&) = delete;
    UpdateAlerts& operator=(const UpdateAlerts&) = delete;
    virtual ~UpdateAlerts() = default;

    // Completes once the user has closed the alert, with the index of the button chosen (-1 for none).
    // Texts are plain text, never markup. Runs on the GUI thread.
    virtual QCoro::Task<int> show(UpdateAlert alert) = 0;
};
