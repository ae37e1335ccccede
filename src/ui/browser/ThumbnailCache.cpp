/*
 * Loads row pictures in the background, one at a time, and keeps them within a memory budget.
 * `picture` answers from the cache, or queues a request and returns an empty answer. `startNext`
 * hands the newest request to a worker, which runs the static `load` and touches no member;
 * `finished` then stores the result, signals it and starts the next. Invalidating raises the
 * generation number, so a load begun earlier is thrown away when it ends.
 */
#include "ui/browser/ThumbnailCache.h"

#include "media/CoverResolver.h"
#include "ui/LogoContrast.h"
#include "ui/browser/ThumbnailLookup.h"

#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Some 240 row pictures at a pixel ratio of 1, 60 at 2: many screens of rows, without the
// list growing the program by a picture for every row scrolled past.
constexpr int pictureBudgetBytes = 16 * 1024 * 1024;
// Rows scrolled far past are asked for again when they come back.
constexpr qsizetype maxPending = 64;

} // namespace

ThumbnailCache::ThumbnailCache(std::shared_ptr<FolderListings> listings, MediaThumb mediaThumb,
                               QObject* parent)
    : QObject(parent), m_listings(std::move(listings)), m_mediaThumb(std::move(mediaThumb)),
      m_pictures(pictureBudgetBytes / 1024)
{
    if (!m_mediaThumb)
        m_mediaThumb = [](const QString& romPath) { return CoverResolver::findThumb(romPath); };
    connect(&m_watcher, &QFutureWatcher<QImage>::finished, this, &ThumbnailCache::finished);
}

ThumbnailCache::~ThumbnailCache()
{
    // Keeps a running load from outliving the cache.
    m_watcher.waitForFinished();
}

QString ThumbnailCache::keyOf(const QString& romPath, const QSize& size, bool dark)
{
    // Gives, for example, `120x80d|/roms/a.zip`. The path is added after the `arg` calls, so a
    // percent sign in it stays as it is.
    return QStringLiteral("%1x%2%3|").arg(size.width()).arg(size.height()).arg(dark ? 'd' : 'l') + romPath;
}

ThumbnailCache::Picture ThumbnailCache::picture(const QString& romPath, const QSize& size,
                                                bool darkBackground)
{
    const QString key = keyOf(romPath, size, darkBackground);
    if (const QImage* known = m_pictures.object(key))
        return {true, *known};
    if (m_running && m_running->key == key)
        return {};
    // A repeated request moves to the end, where `startNext` takes from, instead of queuing twice.
    m_pending.removeIf([&key](const Request& request) { return request.key == key; });
    m_pending.append(Request{romPath, size, darkBackground, key});
    if (m_pending.size() > maxPending)
        m_pending.removeFirst();
    startNext();
    return {};
}

void ThumbnailCache::invalidateAll()
{
    m_listings->clear();
    m_pictures.clear();
    m_pending.clear();
    ++m_generation;
}

void ThumbnailCache::invalidateROM(const QString& romPath)
{
    m_listings->drop(QFileInfo(romPath).path());
    CoverResolver::invalidateCache(romPath);
    // Finds the ROM's pictures of every size and background; the bar keeps a longer path with the
    // same ending from matching.
    const QString suffix = QLatin1Char('|') + romPath;
    for (const QString& key : m_pictures.keys())
        if (key.endsWith(suffix))
            m_pictures.remove(key);
    ++m_generation;
    emit pictureReady(romPath);
}

QImage ThumbnailCache::load(const Request& request, const std::shared_ptr<FolderListings>& listings,
                            const MediaThumb& mediaThumb)
{
    const QString folder = QFileInfo(request.romPath).path();
    const std::optional<QString> path = ThumbnailLookup::resolveStrictThumbForROM(
        request.romPath, listings->listing(folder), [&] { return mediaThumb(request.romPath); });
    if (!path)
        return {};
    QImageReader reader(*path);
    const QSize full = reader.size();
    // Decodes straight to the row's size: 600x300 asked for at 100x100 becomes 100x50. A picture
    // whose size is not known beforehand is read in full.
    if (full.isValid() && !request.size.isEmpty())
        reader.setScaledSize(full.scaled(request.size, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (request.dark)
        if (std::optional<QImage> fixed = LogoContrast::lightenedIfDark(image))
            image = *fixed;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void ThumbnailCache::startNext()
{
    if (m_running || m_pending.isEmpty())
        return;
    // The newest request first: the rows on screen now.
    m_running = m_pending.takeLast();
    m_runningGeneration = m_generation;
    m_watcher.setFuture(QtConcurrent::run(&ThumbnailCache::load, *m_running, m_listings, m_mediaThumb));
}

void ThumbnailCache::finished()
{
    const Request done = *m_running;
    // Cleared first, because `startNext` does nothing while a request is set.
    m_running.reset();
    if (m_runningGeneration == m_generation) {
        const QImage image = m_watcher.result();
        // The cost is in KiB like the budget: 200x100 pixels at 4 bytes cost 78. A picture not
        // found is kept as a null image at cost 1, so it is not looked up again while the entry
        // lasts.
        m_pictures.insert(done.key, new QImage(image), int(std::max<qint64>(1, image.sizeInBytes() / 1024)));
        emit pictureReady(done.romPath);
    }
    startNext();
}
