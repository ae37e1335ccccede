#pragma once

#include "installing/WorkFolder.h"
#include "platform/DownloadSlot.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>

// An install's archive from the build server and the fresh work folder it is unpacked in. Both are
// removed when this goes, the work folder first. Lives in the frame of the install; GUI thread.
class InstallDownload {
  public:
    InstallDownload() = default;
    ~InstallDownload();
    InstallDownload(const InstallDownload&) = delete;
    InstallDownload& operator=(const InstallDownload&) = delete;

    // Downloads `url` through `slot` with the build server's options and at most `maxBytes`;
    // `onFraction` gets the part received. Throws what Downloader::download throws.
    QCoro::Task<> fetch(QUrl url, DownloadSlot& slot, std::function<void(double)> onFraction,
                        qint64 maxBytes);

    // Makes the work folder of `kind` (see WorkFolder); throws `Error` with the reason when it
    // cannot be made.
    template <typename Error> void makeWorkFolder(const QString& kind)
    {
        const WorkFolder folder = WorkFolder::create(kind);
        if (!folder.ok())
            throw Error(folder.error);
        m_work = folder.path;
    }

    const QString& archive() const { return m_archive; }
    const QString& work() const { return m_work; }

  private:
    QString m_archive;
    QString m_work;
};
