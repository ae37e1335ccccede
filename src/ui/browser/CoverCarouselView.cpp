/*
 * Runs at most one background cover search at a time and paints what it found. showCover notes the
 * wanted ROM and starts a worker, or only marks the request as pending while one is running. When
 * the worker ends, finished either starts over for the latest ROM or stores the path and image
 * that paintEvent draws. The worker uses copies and the shared listings, so the widget's own
 * fields are touched on the GUI thread alone.
 */
#include "ui/browser/CoverCarouselView.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"
#include "media/CoverResolver.h"
#include "ui/AssetImage.h"
#include "ui/Icons.h"
#include "ui/browser/CoverSearch.h"
#include "ui/browser/FolderListings.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr qreal coverRadius = 12;

} // namespace

CoverCarouselView::CoverCarouselView(LocalizationManager& localization,
                                     std::shared_ptr<FolderListings> listings, QWidget* parent)
    : QWidget(parent), m_localization(localization), m_listings(std::move(listings))
{
    setObjectName(QStringLiteral("coverView"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMinimumHeight(200);
    connect(&m_watcher, &QFutureWatcher<Found>::finished, this, &CoverCarouselView::finished);
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this,
            qOverload<>(&QWidget::update));
}

CoverCarouselView::~CoverCarouselView()
{
    // Blocks until a running search ends, so that none outlives the view.
    m_watcher.waitForFinished();
}

QSize CoverCarouselView::sizeHint() const
{
    return maximumCover;
}

QFont CoverCarouselView::captionFont() const
{
    QFont caption = font();
    // One point below the widget's font but at least 8: 13 gives 12. A font sized in pixels
    // reports -1 points and also ends at 8.
    caption.setPointSizeF(std::max<qreal>(caption.pointSizeF() - 1, 8));
    return caption;
}

void CoverCarouselView::showCover(const QString& romPath, const QString& system)
{
    m_romPath = romPath;
    m_system = system;
    ++m_request;
    if (m_watcher.isRunning()) {
        // One search at a time; the newest starts when the running one ends.
        m_pendingAgain = true;
        return;
    }
    const quint64 request = m_request;
    // Read once and copied into the worker, so one search keeps one root. An unset root becomes an
    // empty string, with which the search finds nothing.
    const QString root = AppPrefs::romRootPath().value_or(QString());
    const std::shared_ptr<FolderListings> listings = m_listings;
    m_watcher.setFuture(QtConcurrent::run([request, romPath, system, root, listings] {
        CoverSearch::Seams seams;
        seams.lister = FolderListings::through(listings);
        seams.exists = [](const QString& path) { return QFileInfo::exists(path); };
        seams.mediaCover = [romPath] { return CoverResolver::findCover(romPath); };
        const CoverSearch::Result result = CoverSearch::search(romPath, system, root, seams);
        if (!result.trace.isEmpty())
            consoleLine(result.trace);
        // The path is kept even if the image then fails to load; paintEvent tells a broken cover
        // from a missing one by that.
        Found found{request, result.kept, {}};
        // Decoded and scaled here to fit 720 x 940, twice the largest size drawn, so painting
        // stays cheap and dense screens still get detail.
        if (result.kept)
            if (std::optional<QImage> image = AssetImage::imageIfAvailable(*result.kept))
                found.image = image->scaled(maximumCover * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return found;
    }));
}

void CoverCarouselView::finished()
{
    const Found found = m_watcher.result();
    // However many ROMs were asked for meanwhile, one new search starts, for the last of them. The
    // old cover stays on show until it ends.
    if (m_pendingAgain) {
        m_pendingAgain = false;
        showCover(m_romPath, m_system);
        return;
    }
    if (found.request != m_request)
        return;
    m_coverPath = found.path;
    m_image = found.image;
    update();
}

void CoverCarouselView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF room(std::min<qreal>(width(), maximumCover.width()),
                      std::min<qreal>(height(), maximumCover.height()));
    if (m_coverPath) {
        if (m_image.isNull())
            return; // a cover that does not load leaves the area empty
        // Small images are enlarged too. A 300 x 600 image in a room of 360 x 470 becomes 235 x
        // 470.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(room, Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                            fitted);
        painter.setPen(Qt::NoPen);
        // The shadow is eight stacked translucent shapes: right at the cover's edge all eight
        // overlap, eight pixels out only the widest remains, so it fades outwards.
        for (int ring = 8; ring >= 1; --ring) {
            painter.setBrush(QColor(0, 0, 0, 10));
            painter.drawRoundedRect(target.adjusted(-ring, -ring, ring, ring), coverRadius + ring,
                                    coverRadius + ring);
        }
        // The clip is set after the shadow, which lies outside it and would be cut off.
        QPainterPath clip;
        clip.addRoundedRect(target, coverRadius, coverRadius);
        painter.setClipPath(clip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
        return;
    }
    const QRectF area(QPointF((width() - room.width()) / 2, (height() - room.height()) / 2), room);
    QColor fill = palette().color(QPalette::PlaceholderText);
    // Copied before the alpha is lowered, so the symbol and caption keep the full colour.
    const QColor secondary = fill;
    fill.setAlphaF(0.3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(area, coverRadius, coverRadius);
    const QIcon photo = Icons::symbol(QStringLiteral("photo"), secondary);
    const QRectF symbol(area.center().x() - 30, area.center().y() - 50, 60, 60);
    photo.paint(&painter, symbol.toRect());
    painter.setPen(secondary);
    painter.setFont(captionFont());
    painter.drawText(QRectF(area.left(), symbol.bottom() + 8, area.width(), 24), Qt::AlignCenter,
                     m_localization.localized(QStringLiteral("no_cover_available")));
}
