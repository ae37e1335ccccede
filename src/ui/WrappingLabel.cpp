/*
 * Draws wrapped plain text and tells layouts how tall it gets at a given width. heightForWidth()
 * and paintEvent() both break the text with layOutLines(), in the same font and inside the same
 * margins, so the height asked for matches the lines painted. setText() keeps the caller's text
 * for text() and a converted copy, m_shown, for measuring and painting. A change of text or font
 * calls updateGeometry(), because the size hints depend on both.
 */
#include "ui/WrappingLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// The widest a label asks to be before it wraps, in average characters.
constexpr int preferredCharacters = 60;

} // namespace

WrappingLabel::WrappingLabel(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag layouts would not ask heightForWidth(), and wrapped lines would get only
    // the hint's height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappingLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_shown = text;
    // Pairs go first, or each would leave a stray carriage return. QTextLayout breaks a line at
    // the line separator, not at a newline character.
    m_shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    updateGeometry();
    update();
}

// The layout must already hold its text; on return it also holds the placed lines, ready to draw.
QSizeF WrappingLabel::layOutLines(QTextLayout& layout, const QFont& font, qreal width)
{
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font);
    QSizeF size;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width comes first: it decides how much text the line takes, and so its height and
        // where the next line starts.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, size.height()));
        size.setHeight(size.height() + line.height());
        // The natural width is that of the text itself, so short lines report less than the width
        // they were given.
        size.setWidth(std::max(size.width(), line.naturalTextWidth()));
    }
    layout.endLayout();
    return size;
}

int WrappingLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    QTextLayout layout(m_shown);
    // At least 1, for a box narrower than its own margins.
    const qreal lines =
        layOutLines(layout, font(), std::max(1, width - margins.left() - margins.right())).height();
    // Rounded up, so a fraction of a pixel does not cut the last line.
    return int(std::ceil(lines)) + margins.top() + margins.bottom();
}

QSize WrappingLabel::sizeHint() const
{
    // As wide as its longest line, up to a comfortable measure.
    const QFontMetricsF metrics(font());
    // Measured line by line, since explicit breaks start new lines. With an average character 7
    // pixels wide the cap is 420, and longer lines wrap.
    qreal natural = 0;
    for (const QString& line : m_shown.split(QChar::LineSeparator))
        natural = std::max(natural, metrics.horizontalAdvance(line));
    const QMargins margins = contentsMargins();
    const int width =
        std::min(int(std::ceil(natural)), fontMetrics().averageCharWidth() * preferredCharacters) +
        margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const
{
    // Room for a character a line, whatever the width.
    const QMargins margins = contentsMargins();
    const QFontMetrics metrics = fontMetrics();
    // The height is for one line only; the real need at a given width comes from heightForWidth().
    return {metrics.horizontalAdvance(QLatin1Char('W')) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

void WrappingLabel::paintEvent(QPaintEvent*)
{
    const QRect box = contentsRect();
    QTextLayout layout(m_shown);
    // Lays the text out again at the current width, as no layout is kept between paints.
    layOutLines(layout, font(), box.width());
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, box.topLeft());
}

void WrappingLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The hints are measured in the font, so a new one makes them stale.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}
