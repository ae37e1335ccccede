/*
 * Ties an install's temporary items to the life of one object, so that an exception or a cancel
 * removes them just as success does.
 */
#include "installing/InstallDownload.h"

#include "installing/BuildServer.h"
#include "installing/Downloader.h"
#include "platform/LocalFileSystem.h"

#include <QFile>

InstallDownload::~InstallDownload()
{
    // An empty path means that the step was never completed. The test keeps an empty path from
    // being handed to the removal.
    if (!m_work.isEmpty())
        LocalFileSystem::shared().removeItem(m_work);
    if (!m_archive.isEmpty())
        QFile::remove(m_archive);
}

QCoro::Task<> InstallDownload::fetch(QUrl url, DownloadSlot& slot, std::function<void(double)> onFraction,
                                     qint64 maxBytes)
{
    QCoro::Task<QString> downloading =
        Downloader::download(url, slot, std::move(onFraction), BuildServer::downloadOptions(maxBytes));
    // Assigned only after success; when the download throws, the path stays empty and the
    // destructor has no archive to remove.
    m_archive = co_await std::move(downloading);
}
