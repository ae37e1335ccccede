/*
 * Draws one row of the game list and tells the view how large it is. paint asks the thumbnail
 * cache for the row's picture at its size in device pixels; if one comes back it is drawn fitted
 * and centred, otherwise titleLines breaks the title for a card that fills the row's padded area.
 * The accent outline comes last and follows whichever frame was used, so picture and card share
 * the selection look.
 */
#include "ui/browser/GameRowDelegate.h"

#include "ui/Appearance.h"
#include "ui/ShownText.h"
#include "ui/browser/GameListModel.h"
#include "ui/browser/ThumbnailCache.h"

#include <QFontMetricsF>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

constexpr qreal cornerRadius = 8;
constexpr qreal rowRadius = 10;
constexpr int verticalPadding = 4;
constexpr int horizontalPadding = 6;

} // namespace

GameRowDelegate::GameRowDelegate(ThumbnailCache& thumbnails, QObject* parent)
    : QStyledItemDelegate(parent), m_thumbnails(thumbnails)
{
}

QSize GameRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // As wide as the list's viewport (beside its vertical bar), less the spacing on each side.
    int width = option.rect.width();
    if (const auto* list = qobject_cast<const QListView*>(option.widget))
        width = std::max(list->viewport()->width() - 2 * list->spacing(), 0);
    // 120 for the picture plus 4 above and below makes 128; paint takes the same padding off
    // again.
    return {width, pictureHeight + 2 * verticalPadding};
}

QFont GameRowDelegate::titleFont(const QFont& listFont)
{
    QFont font = listFont;
    // One point below the list's font, but at least 8: 13 gives 12. A font sized in pixels reports
    // -1 and so gets 8.
    font.setPointSizeF(std::max<qreal>(font.pointSizeF() - 1, 8));
    font.setWeight(QFont::DemiBold);
    return font;
}

QStringList GameRowDelegate::titleLines(const QString& title, const QFont& font, qreal width)
{
    const QString text = ShownText::of(title);
    QTextLayout layout(text, font);
    QTextOption wrap(Qt::AlignHCenter);
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The second line takes all the text that is left, not just what would wrap into it, so
        // that the ellipsis shows when something was cut; then the layout stops.
        if (lines.size() == 1) {
            lines.append(QFontMetricsF(font).elidedText(text.mid(line.textStart()).simplified(),
                                                        Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

void GameRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const QColor accent = option.palette.color(QPalette::Highlight);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(option.rect);
    if (selected) {
        QColor tint = accent;
        tint.setAlphaF(0.12);
        painter->setPen(Qt::NoPen);
        painter->setBrush(tint);
        painter->drawRoundedRect(row, rowRadius, rowRadius);
    }
    // The tint is already drawn, so hovering fades just what follows: the picture or card and the
    // outline.
    if (option.state & QStyle::State_MouseOver)
        painter->setOpacity(0.88);

    const QRectF area =
        row.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const ThumbnailCache::Picture picture =
        m_thumbnails.picture(index.data(GameListModel::romPathRole).toString(),
                             (area.size() * ratio).toSize(), Appearance::isDark(option.palette));
    QRectF frame = area;
    if (picture.known && !picture.image.isNull()) {
        // From device pixels back to logical ones, then to the largest size that fits: at ratio 2
        // a 480 by 240 image becomes 240 by 120, and in a 300 by 120 area it keeps that size with
        // 30 free on each side.
        const QSizeF fitted = (QSizeF(picture.image.size()) / ratio).scaled(area.size(), Qt::KeepAspectRatio);
        frame = QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter->setPen(Qt::NoPen);
        // Three nested translucent shapes make a soft shadow: the strip next to the frame is
        // covered by all three and is darkest, the outer edge by one.
        for (int ring = 3; ring >= 1; --ring) {
            painter->setBrush(QColor(0, 0, 0, 28));
            painter->drawRoundedRect(frame.adjusted(-ring, -ring, ring, ring), cornerRadius + ring,
                                     cornerRadius + ring);
        }
        QPainterPath clip;
        clip.addRoundedRect(frame, cornerRadius, cornerRadius);
        // The inner save confines the clip to the picture; left in place, it would cut off the
        // outer half of the selection outline.
        painter->save();
        painter->setClipPath(clip);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(frame, picture.image);
        painter->restore();
    } else {
        QColor card = option.palette.color(QPalette::WindowText);
        card.setAlphaF(0.15);
        painter->setPen(Qt::NoPen);
        painter->setBrush(card);
        painter->drawRoundedRect(frame, cornerRadius, cornerRadius);
        const QFont font = titleFont(option.font);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::WindowText));
        const QRectF text = frame.adjusted(8, 8, -8, -8);
        const QStringList lines = titleLines(index.data(Qt::DisplayRole).toString(), font, text.width());
        const qreal lineHeight = QFontMetricsF(font).lineSpacing();
        // Centres the block of lines: two lines of 16 around a middle of 64 start at 48.
        qreal y = text.center().y() - lineHeight * qreal(lines.size()) / 2;
        for (const QString& line : lines) {
            painter->drawText(QRectF(text.left(), y, text.width(), lineHeight), Qt::AlignCenter, line);
            y += lineHeight;
        }
    }
    if (selected) {
        painter->setPen(QPen(accent, 3));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(frame, cornerRadius, cornerRadius);
    }
    painter->restore();
}
