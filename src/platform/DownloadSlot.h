#pragma once

#include "platform/CancelToken.h"

#include <QNetworkReply>
#include <QPointer>

// The running transfer of one owner (an installer), so that its cancel operation can stop it.
// Used on the GUI thread only.
class DownloadSlot {
  public:
    // Records the owner's newest transfer and the token that stops it; one already held is replaced,
    // not cancelled.
    void store(QNetworkReply* reply, CancelToken cancel);
    // Stops the held transfer, if any is still running, and clears the slot.
    void cancel();
    QNetworkReply* current() const { return m_reply; }

  private:
    QPointer<QNetworkReply> m_reply;
    CancelToken m_cancel;
};
