/*
 * Paints the rows of a game progress list and works out their heights with the same code. layOut
 * runs in two modes: with a painter it draws, without one it adds up the heights the drawing would
 * use, and rowHeight and sizeHint rest on that. The text helpers take a position and hand back the
 * next y, so the text runs from top to bottom and a media line, error or hint that is absent takes
 * no room. searchButtonRect serves the painting, the text width and the click test, which keeps
 * the three in agreement. A drawn height that changes must change in the measuring branch too.
 */
#include "ui/scraper/ScrapeProgressDelegate.h"

#include "core/LocalizationManager.h"
#include "ui/Icons.h"
#include "ui/ShownText.h"
#include "ui/scraper/ScrapeProgressRowModel.h"
#include "ui/scraper/ScrapeProgressRules.h"

#include <QAbstractItemView>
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

// Works on the point size, so the base font must be one set in points: a font set in pixels
// reports -1 here. Bold is set either way, so a bold base comes out plain unless bold is asked
// for.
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
// Without a painter it only measures.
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
    // The line count comes from the same wrapping as the drawing, so both modes return the same
    // height: three lines of a font 15 pixels high give 45 either way.
    if (!painter)
        return int(spans.size()) * metrics.height();
    painter->setFont(font);
    for (int i = 0; i < spans.size(); ++i) {
        QString part = text.mid(spans[i].first, spans[i].second);
        // The last line takes all the text that is left, not just its own span, so elidedText sees
        // the overflow and adds the dots. If everything fitted, the rest is no more than that
        // line.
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
        // Adding spokes keeps the left side of % from going negative for steps 0 to 11. At step 0
        // spoke 0 gets 0.25 and spoke 11 gets 0.25 + 0.75 * 11 / 11 = 1. At step 1 spoke 0 is the
        // full one (12 + 0 - 1 = 11) and spoke 1 the faintest, so the pattern has moved on by one
        // spoke.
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

// The card behind a row: grey at 10 % under rounded corners, short of the gap to the next row.
QRect drawCard(QPainter* painter, const QRect& row)
{
    const QRect card = row.adjusted(0, 0, 0, -gapBetweenRows);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), 8, 8);
    QColor fill(Qt::gray);
    fill.setAlphaF(0.1);
    painter->fillPath(shape, fill);
    return card;
}

void drawStatusIcon(QPainter* painter, const QRect& box, const ScrapeProgressRules::StatusIcon& status,
                    int step, const QColor& secondary)
{
    using namespace ScrapeProgressRules;
    if (status.spinner)
        drawSpinner(painter, QRectF(box).adjusted(3.6, 3.6, -3.6, -3.6), step, secondary);
    else
        Icons::symbol(status.symbol, status.tint == Tint::secondary ? secondary : colour(status.tint))
            .paint(painter, box.adjusted(2, 2, -2, -2));
}

void drawSearchButton(QPainter* painter, const QStyleOptionViewItem& option, const QRect& button)
{
    QStyleOptionButton look;
    look.rect = button;
    look.text = buttonText;
    look.state = QStyle::State_Enabled | QStyle::State_Raised;
    look.palette = option.palette;
    look.fontMetrics = QFontMetrics(captionFont(option.font));
    // The style option carries metrics but no font, so the font has to be set on the painter that
    // the style draws the caption with.
    painter->setFont(captionFont(option.font));
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &look, painter, widget);
}

// The title over the status, each on one elided line; returns where the next line starts.
int drawTitleAndStatus(QPainter* painter, const QStyleOptionViewItem& option,
                       const GameDownloadProgress& entry, QPoint at, int width)
{
    int y = at.y();
    const QFont title = titleFont(option.font);
    const QFontMetrics titleMetrics(title);
    const QFont caption = captionFont(option.font);
    const QFontMetrics captionMetrics(caption);
    // Has to add up to what the drawing below uses: the title and the status take a line each even
    // when their text is empty, with a gap after both.
    if (!painter)
        return y + titleMetrics.height() + lineGap + captionMetrics.height() + lineGap;
    painter->setFont(title);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(QRect(at.x(), y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(ShownText::of(entry.game.titolo), Qt::ElideRight, width));
    y += titleMetrics.height() + lineGap;

    painter->setFont(caption);
    painter->setPen(option.palette.color(QPalette::PlaceholderText));
    painter->drawText(
        QRect(at.x(), y, width, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        captionMetrics.elidedText(ScrapeProgressRules::statusText(entry.status), Qt::ElideRight, width));
    return y + captionMetrics.height() + lineGap;
}

// The icons of the media downloaded, then the names of those that failed, on a line only when
// there are any; returns where the next line starts.
int drawMediaLine(QPainter* painter, const QFont& small, const GameDownloadProgress& entry, QPoint at,
                  int width, const LocalizationManager& localization)
{
    using namespace ScrapeProgressRules;
    const QFontMetrics smallMetrics(small);
    const int side = smallMetrics.height();
    const int x = at.x();
    const int y = at.y();
    const QList<MediaIcon> icons = mediaIcons(entry);
    const QString failed = failedMediaNames(entry);
    if (icons.isEmpty() && failed.isEmpty())
        return y;
    if (!painter)
        return y + side + lineGap;
    int iconX = x;
    for (const MediaIcon& icon : icons) {
        Icons::symbol(icon.symbol, colour(icon.tint)).paint(painter, QRect(iconX, y, side, side));
        iconX += side + 4;
    }
    if (!failed.isEmpty()) {
        painter->setFont(small);
        painter->setPen(colour(Tint::orange));
        // Text after icons is moved 4 pixels further. With a side of 12 and two icons, iconX ends
        // at x + 32 and the text starts at x + 36, 8 pixels past the second icon's edge at x + 28.
        const int from = iconX == x ? x : iconX + 4;
        const int room = std::max(0, x + width - from);
        const QString text = localization.localized(QStringLiteral("ss_progress_media_failed"), {failed});
        painter->drawText(QRect(from, y, room, side), Qt::AlignLeft | Qt::AlignVCenter,
                          smallMetrics.elidedText(text, Qt::ElideRight, room));
    }
    return y + side + lineGap;
}

// The error, then the hint of a game to search by hand in the lines the error leaves; returns where
// the text ends.
int drawErrorAndHint(QPainter* painter, const QFont& small, const GameDownloadProgress& entry, QPoint at,
                     int width, bool offersSearch, const QColor& secondary)
{
    using namespace ScrapeProgressRules;
    const int side = QFontMetrics(small).height();
    int y = at.y();
    // The error and the hint share three lines. With a search on offer the error gets one line and
    // leaves two for the hint; without an error the hint has all three. When no search is offered
    // the error may take two.
    int lines = 3;
    if (entry.error && !entry.error->isEmpty()) {
        if (painter)
            painter->setPen(colour(Tint::red));
        const int used =
            drawWrapped(painter, *entry.error, small, QPoint(at.x(), y), width, offersSearch ? 1 : 2);
        y += used;
        lines -= used / side;
    }
    if (offersSearch && lines > 0) {
        if (painter)
            painter->setPen(secondary);
        y += drawWrapped(painter, manualSearchHint, small, QPoint(at.x(), y), width, lines);
    }
    return y;
}

} // namespace

ScrapeProgressDelegate::ScrapeProgressDelegate(const LocalizationManager& localization, QObject* parent)
    : QStyledItemDelegate(parent), m_localization(localization)
{
}

// Lays the entry out in a rectangle of no height, which works because the text height depends on
// the width and not on the row's own height. The icon and the button stand beside the text, so
// they set a minimum: an entry with 20 pixels of text and no button gives 2 * 8 + 24 + 8 = 48.
int ScrapeProgressDelegate::rowHeight(const GameDownloadProgress& entry, const QFont& font, int width) const
{
    QStyleOptionViewItem option;
    option.font = font;
    option.rect = QRect(0, 0, width, 0);
    const int text = layOut(nullptr, option, entry);
    int least = iconBox;
    if (ScrapeProgressRules::offersManualSearch(entry))
        least = std::max(least, searchButtonRect(option.rect, font).height());
    return 2 * padding + std::max(text, least) + gapBetweenRows;
}

QSize ScrapeProgressDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    int width = option.rect.width();
    // Text wraps, so the height cannot be found without a width. An empty rectangle falls back to
    // the viewport's width, and without a usable view to 600.
    if (width <= 0)
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
            width = view->viewport()->width();
    if (width <= 0)
        width = 600;
    const auto* model = qobject_cast<const ScrapeProgressRowModel*>(index.model());
    const GameDownloadProgress* entry = model ? model->entry(index.row()) : nullptr;
    if (!entry)
        return {width, 0};
    return {width, rowHeight(*entry, option.font, width)};
}

// Takes the whole row, gap included, and centres the button on the card. In a row from 0 to 399 a
// button 120 wide starts at 399 - 8 - 120 = 271.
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
    // layOut changes the pen and the font, which would otherwise carry over to whatever the view
    // paints next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    layOut(painter, option, *entry);
    painter->restore();
}

int ScrapeProgressDelegate::layOut(QPainter* painter, const QStyleOptionViewItem& option,
                                   const GameDownloadProgress& entry) const
{
    const QColor secondary = option.palette.color(QPalette::PlaceholderText);
    const QRect card = painter ? drawCard(painter, option.rect) : option.rect;
    const QRect inner = card.adjusted(padding, padding, -padding, -padding);
    const QRect iconRect(inner.left(), card.center().y() - iconBox / 2, iconBox, iconBox);
    if (painter)
        drawStatusIcon(painter, iconRect, ScrapeProgressRules::statusIcon(entry.status), m_step, secondary);

    const bool offersSearch = ScrapeProgressRules::offersManualSearch(entry);
    int right = inner.right();
    if (offersSearch) {
        const QRect button = searchButtonRect(option.rect, option.font);
        if (painter)
            drawSearchButton(painter, option, button);
        right = button.left() - spacing;
    }

    // right() is the last pixel inside the icon box, hence the + 1. In a row 400 wide the icon
    // covers 8 to 31 and the text starts at 44. It gets 391 - 44 = 347 pixels, or 259 - 44 = 215
    // beside a button that starts at 271.
    const int x = iconRect.right() + 1 + spacing;
    const int width = std::max(0, right - x);
    int y = drawTitleAndStatus(painter, option, entry, QPoint(x, inner.top()), width);
    const QFont small = smallFont(option.font);
    y = drawMediaLine(painter, small, entry, QPoint(x, y), width, m_localization);
    // The title and media helpers return a y with a gap already added, drawErrorAndHint one
    // without. An unchanged y therefore means that a gap came last.
    const int beforeNotes = y;
    y = drawErrorAndHint(painter, small, entry, QPoint(x, y), width, offersSearch, secondary);
    // The gap under the last line is not content.
    if (y == beforeNotes)
        y -= lineGap;
    return y - inner.top();
}

bool ScrapeProgressDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                         const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // The button is painted and not a widget, so a click is found by testing the release position
    // against the rectangle it was painted in. Events that do not match go on to the base class.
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
