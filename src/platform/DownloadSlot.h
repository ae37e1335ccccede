#pragma once

#include <QNetworkReply>
#include <QPointer>

// The running transfer of one owner (an installer), so that its cancel operation can stop it.
// Used on the GUI thread only.
class DownloadSlot {
  public:
    // Records the owner's newest transfer; one already held is replaced, not cancelled.
    void store(QNetworkReply* reply);
    // Stops the held transfer, if any is still running, and clears the slot.
    void cancel();
    QNetworkReply* current() const { return m_reply; }

    // Whether a slot's cancel operation stopped this transfer.
    static bool wasCancelled(const QNetworkReply* reply);

  private:
    QPointer<QNetworkReply> m_reply;
};
