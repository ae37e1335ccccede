/*
 * Keeps the full text beside a bounded single line, and measures, cuts and draws only that line.
 * The cut is worked out anew from the current width at every paint, so a resize needs no stored
 * state.
 */
#include "ui/ElidedLabel.h"

#include "ui/ShownText.h"

#include <QPainter>

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Line breaks from outside would draw as boxes or break the line.
    m_line = ShownText::of(text);
    m_line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(m_line, Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(m_line), fontMetrics().height());
}

// Lets a layout squeeze the label down to the ellipsis alone, where sizeHint() asks for the whole
// line.
QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")), fontMetrics().height());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}
