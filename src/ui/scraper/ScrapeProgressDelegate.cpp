#include "ui/scraper/ScrapeProgressDelegate.h"

#include "core/LocalizationManager.h"
#include "ui/Icons.h"
#include "ui/ShownText.h"
#include "ui/scraper/ScrapeProgressRowModel.h"
#include "ui/scraper/ScrapeProgressRules.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <algorithm>

namespace {

constexpr int padding = 8;
constexpr int spacing = 12;
constexpr int iconBox = 24;
constexpr int lineGap = 4;
constexpr int gapBetweenRows = 8;
const QString buttonText = QStringLiteral("Search Manually");

QFont scaled(QFont font, qreal factor, bool bold = false)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}
QFont titleFont(const QFont& base)
{
    return scaled(base, 0.95, true);
}
QFont captionFont(const QFont& base)
{
    return scaled(base, 0.85);
}
QFont smallFont(const QFont& base)
{
    return scaled(base, 0.8);
}

// Draws `text` wrapped into at most `lines` lines of `width`, the last one elided; returns the height used.
int drawWrapped(QPainter* painter, const QString& whole, const QFont& font, QPoint origin, int width,
                int lines)
{
    const QString text = ShownText::of(whole);
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int y = 0;
    int drawn = 0;
    QList<QPair<int, int>> spans;
    while (drawn < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        spans.append({line.textStart(), line.textLength()});
        ++drawn;
    }
    layout.endLayout();
    painter->setFont(font);
    for (int i = 0; i < spans.size(); ++i) {
        QString part = text.mid(spans[i].first, spans[i].second);
        if (i == spans.size() - 1)
            part = metrics.elidedText(text.mid(spans[i].first).simplified(), Qt::ElideRight, width);
        painter->drawText(QRect(origin.x(), origin.y() + y, width, metrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, part.trimmed());
        y += metrics.height();
    }
    return y;
}

void drawSpinner(QPainter* painter, const QRectF& box, int step, const QColor& base)
{
    constexpr int spokes = 12;
    const qreal side = std::min(box.width(), box.height());
    painter->save();
    painter->translate(box.center());
    QPen pen;
    pen.setWidthF(side / 10);
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < spokes; ++i) {
        QColor spoke = base;
        spoke.setAlphaF(0.25 + 0.75 * ((spokes + i - step) % spokes) / qreal(spokes - 1));
        pen.setColor(spoke);
        painter->setPen(pen);
        painter->save();
        painter->rotate(i * 360.0 / spokes);
        painter->drawLine(QPointF(0, side * 0.22), QPointF(0, side * 0.45));
        painter->restore();
    }
    painter->restore();
}

} // namespace

ScrapeProgressDelegate::ScrapeProgressDelegate(const LocalizationManager& localization, QObject* parent)
    : QStyledItemDelegate(parent), m_localization(localization)
{
}

int ScrapeProgressDelegate::rowHeight(const QFont& font) const
{
    const int title = QFontMetrics(titleFont(font)).height();
    const int caption = QFontMetrics(captionFont(font)).height();
    const int small = QFontMetrics(smallFont(font)).height();
    // Title, status, media line, then three small lines for the error and the hint.
    return 2 * padding + title + caption + small + 3 * small + 3 * lineGap + gapBetweenRows;
}

QSize ScrapeProgressDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width() > 0 ? option.rect.width() : 600, rowHeight(option.font)};
}

QRect ScrapeProgressDelegate::searchButtonRect(const QRect& row, const QFont& font) const
{
    const QFontMetrics metrics(captionFont(font));
    const QSize size(metrics.horizontalAdvance(buttonText) + 20, metrics.height() + 10);
    const QRect card = row.adjusted(0, 0, 0, -gapBetweenRows);
    return QRect(QPoint(card.right() - padding - size.width(), card.center().y() - size.height() / 2), size);
}

void ScrapeProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ScrapeProgressRowModel*>(index.model());
    const GameDownloadProgress* entry = model ? model->entry(index.row()) : nullptr;
    if (!entry)
        return;
    using namespace ScrapeProgressRules;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = option.palette;
    const QColor secondary = palette.color(QPalette::PlaceholderText);
    const QRect card = option.rect.adjusted(0, 0, 0, -gapBetweenRows);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), 8, 8);
    QColor fill(Qt::gray);
    fill.setAlphaF(0.1);
    painter->fillPath(shape, fill);

    const QRect inner = card.adjusted(padding, padding, -padding, -padding);
    const StatusIcon status = statusIcon(entry->status);
    const QRect iconRect(inner.left(), card.center().y() - iconBox / 2, iconBox, iconBox);
    if (status.spinner)
        drawSpinner(painter, QRectF(iconRect).adjusted(3.6, 3.6, -3.6, -3.6), m_step, secondary);
    else
        Icons::symbol(status.symbol, status.tint == Tint::secondary ? secondary : colour(status.tint))
            .paint(painter, iconRect.adjusted(2, 2, -2, -2));

    const bool offersSearch = offersManualSearch(*entry);
    int right = inner.right();
    if (offersSearch) {
        const QRect button = searchButtonRect(option.rect, option.font);
        QStyleOptionButton look;
        look.rect = button;
        look.text = buttonText;
        look.state = QStyle::State_Enabled | QStyle::State_Raised;
        look.palette = palette;
        look.fontMetrics = QFontMetrics(captionFont(option.font));
        painter->setFont(captionFont(option.font));
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &look, painter, widget);
        right = button.left() - spacing;
    }

    const int x = iconRect.right() + 1 + spacing;
    const int width = std::max(0, right - x);
    int y = inner.top();
    const QFont title = titleFont(option.font);
    painter->setFont(title);
    painter->setPen(palette.color(QPalette::Text));
    const QFontMetrics titleMetrics(title);
    painter->drawText(QRect(x, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(ShownText::of(entry->game.titolo), Qt::ElideRight, width));
    y += titleMetrics.height() + lineGap;

    const QFont caption = captionFont(option.font);
    const QFontMetrics captionMetrics(caption);
    painter->setFont(caption);
    painter->setPen(secondary);
    painter->drawText(QRect(x, y, width, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      captionMetrics.elidedText(statusText(entry->status), Qt::ElideRight, width));
    y += captionMetrics.height() + lineGap;

    const QFont small = smallFont(option.font);
    const QFontMetrics smallMetrics(small);
    const int side = smallMetrics.height();
    int iconX = x;
    for (const MediaIcon& icon : mediaIcons(*entry)) {
        Icons::symbol(icon.symbol, colour(icon.tint)).paint(painter, QRect(iconX, y, side, side));
        iconX += side + 4;
    }
    if (const QString failed = failedMediaNames(*entry); !failed.isEmpty()) {
        painter->setFont(small);
        painter->setPen(colour(Tint::orange));
        const int from = iconX == x ? x : iconX + 4;
        const int room = std::max(0, x + width - from);
        const QString text = m_localization.localized(QStringLiteral("ss_progress_media_failed"), {failed});
        painter->drawText(QRect(from, y, room, side), Qt::AlignLeft | Qt::AlignVCenter,
                          smallMetrics.elidedText(text, Qt::ElideRight, room));
    }
    y += side + lineGap;

    int lines = 3;
    if (entry->error && !entry->error->isEmpty()) {
        painter->setPen(colour(Tint::red));
        const int used =
            drawWrapped(painter, *entry->error, small, QPoint(x, y), width, offersSearch ? 1 : 2);
        y += used;
        lines -= used / side;
    }
    if (offersSearch && lines > 0) {
        painter->setPen(secondary);
        drawWrapped(painter, manualSearchHint, small, QPoint(x, y), width, lines);
    }
    painter->restore();
}

bool ScrapeProgressDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                         const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* rows = qobject_cast<const ScrapeProgressRowModel*>(model);
        const GameDownloadProgress* entry = rows ? rows->entry(index.row()) : nullptr;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (entry && mouse->button() == Qt::LeftButton && ScrapeProgressRules::offersManualSearch(*entry) &&
            searchButtonRect(option.rect, option.font).contains(mouse->position().toPoint())) {
            emit searchManuallyClicked(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
