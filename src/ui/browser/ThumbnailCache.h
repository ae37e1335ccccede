#pragma once

#include "ui/browser/FolderListings.h"

#include <QCache>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The game list's pictures: each ROM folder is listed once (in the shared listings, dropped when
// the library changes or media is installed); pictures are found and decoded off the GUI thread at the row's
// size, newest request first, and kept within a byte budget. A ROM without a picture is remembered as a miss.
class ThumbnailCache : public QObject {
    Q_OBJECT
  public:
    using MediaThumb = std::function<std::optional<QString>(const QString& romPath)>;

    explicit ThumbnailCache(std::shared_ptr<FolderListings> listings, MediaThumb mediaThumb = {},
                            QObject* parent = nullptr);
    ~ThumbnailCache() override;

    struct Picture {
        bool known = false; // false: being looked for
        QImage image;       // null: no picture, the row shows its card
    };
    // What a row of `size` shows now; asks for the picture when it is not known yet.
    Picture picture(const QString& romPath, const QSize& size, bool darkBackground);

    // Every listing and picture (the library changed).
    void invalidateAll();
    // The folder listing and the pictures of one ROM (media was installed for it).
    void invalidateROM(const QString& romPath);

  signals:
    void pictureReady(const QString& romPath);

  private:
    struct Request {
        QString romPath;
        QSize size;
        bool dark = false;
        QString key;
    };
    static QString keyOf(const QString& romPath, const QSize& size, bool dark);
    static QImage load(const Request& request, const std::shared_ptr<FolderListings>& listings,
                       const MediaThumb& mediaThumb);
    void startNext();
    void finished();

    std::shared_ptr<FolderListings> m_listings;
    MediaThumb m_mediaThumb;
    QCache<QString, QImage> m_pictures;
    QList<Request> m_pending;
    std::optional<Request> m_running;
    quint64 m_generation = 0;
    quint64 m_runningGeneration = 0;
    QFutureWatcher<QImage> m_watcher;
};
