#include "platform/DownloadSlot.h"

#include <QNetworkReply>

void DownloadSlot::store(QNetworkReply* reply, CancelToken cancel)
{
    m_reply = reply;
    m_cancel = std::move(cancel);
}

void DownloadSlot::cancel()
{
    if (QNetworkReply* reply = m_reply; reply && reply->isRunning())
        m_cancel.cancel();
    m_reply = nullptr;
}
