/*
 * Holds the transfer weakly: once its object is destroyed, cancel() leaves the token alone.
 */
#include "platform/DownloadSlot.h"

void DownloadSlot::store(QObject* transfer, CancelToken cancel)
{
    m_transfer = transfer;
    m_cancel = std::move(cancel);
}

void DownloadSlot::cancel()
{
    if (m_transfer)
        m_cancel.cancel();
    m_transfer = nullptr;
}
