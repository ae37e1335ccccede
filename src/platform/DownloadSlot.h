#pragma once

#include "platform/CancelToken.h"

#include <QObject>
#include <QPointer>

// The running transfer of one owner (an installer), so that its cancel operation can stop it.
// Used on the GUI thread only.
class DownloadSlot {
  public:
    // Records the owner's newest transfer (HttpTransfer's running transfer, gone once it ends) and
    // the token that stops it; one already held is replaced, not cancelled.
    void store(QObject* transfer, CancelToken cancel);
    // Stops the held transfer, if any is still running, and clears the slot.
    void cancel();
    QObject* current() const { return m_transfer; }

  private:
    QPointer<QObject> m_transfer;
    CancelToken m_cancel;
};
