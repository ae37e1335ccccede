#include "platform/DownloadSlot.h"

#include <QNetworkReply>

namespace {
const char* const cancelledProperty = "zorvaneCancelledByOwner";
}

void DownloadSlot::store(QNetworkReply* reply)
{
    m_reply = reply;
}

void DownloadSlot::cancel()
{
    if (QNetworkReply* reply = m_reply; reply && reply->isRunning()) {
        reply->setProperty(cancelledProperty, true);
        reply->abort();
    }
    m_reply = nullptr;
}

bool DownloadSlot::wasCancelled(const QNetworkReply* reply)
{
    return reply->property(cancelledProperty).toBool();
}
