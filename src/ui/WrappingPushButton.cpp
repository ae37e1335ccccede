/*
 * Lets a push button wrap its text while the style still draws the button itself. Sizes go through
 * around(), which has the style add its frame to the contents; textWidth() goes the other way,
 * from a button's width to the room left for text. heightForWidth() and paintEvent() break lines
 * with WrappingLabel::layOutLines(). The icon's room, iconRoom(), is taken off the width before
 * breaking and added back when placing the text.
 */
#include "ui/WrappingPushButton.h"

#include "ui/WrappingLabel.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Pixels between the icon and the text; counted only when there is an icon.
constexpr int iconGap = 4;

} // namespace

WrappingPushButton::WrappingPushButton(QWidget* parent) : QPushButton(parent)
{
    // Maximum makes the one-line hint the widest the button gets, while a layout may still narrow
    // it and so make the text wrap.
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingPushButton::iconRoom() const
{
    return icon().isNull() ? 0 : iconSize().width() + iconGap;
}

QSize WrappingPushButton::around(QSize contents) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    // The option carries the button's state, so the style can size for features such as a menu
    // arrow or a default frame.
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this);
}

int WrappingPushButton::textWidth(int width) const
{
    // The style's frame and margins: what it adds around contents wider than its least width.
    constexpr int wide = 1000;
    // If the style makes 1024 of 1000, its share is 24; a button 200 wide with a 16 pixel icon
    // then leaves 200 - 24 - 20 = 156 for text. Never below 1, so the layout has a width to work
    // with.
    return std::max(1, width - (around(QSize(wide, 0)).width() - wide) - iconRoom());
}

QSize WrappingPushButton::sizeHint() const
{
    // On one line, as a plain button would be.
    const QSize line = fontMetrics().size(Qt::TextSingleLine, text());
    return around(QSize(iconRoom() + line.width(), std::max(line.height(), iconSize().height())));
}

QSize WrappingPushButton::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // One wide letter beside the icon; narrower than that, the lines could not hold a character.
    return around(QSize(iconRoom() + metrics.horizontalAdvance(QLatin1Char('W')),
                        std::max(metrics.height(), iconSize().height())));
}

int WrappingPushButton::heightForWidth(int width) const
{
    QTextLayout layout(text());
    const QSizeF lines = WrappingLabel::layOutLines(layout, font(), textWidth(width));
    // A short text beside a tall icon takes the icon's height.
    const int height = std::max(int(std::ceil(lines.height())), iconSize().height());
    // Only the height is read back, so the contents' width can be 0.
    return around(QSize(0, height)).height();
}

void WrappingPushButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Only the bevel comes from the style: its label would put the text on a single line, so the
    // icon and text are drawn below.
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    QTextLayout layout(text());
    const QSizeF lines =
        WrappingLabel::layOutLines(layout, font(), std::max(1, contents.width() - iconRoom()));
    // The icon and the lines centred together.
    const int blockWidth = iconRoom() + int(std::ceil(lines.width()));
    // Contents 200 wide around a block of 150 start it 25 in; a block wider than the contents
    // starts at their left edge.
    const int left = contents.left() + std::max(0, (contents.width() - blockWidth) / 2);
    if (!icon().isNull()) {
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        const QRect iconBox(QPoint(left, contents.center().y() - iconSize().height() / 2), iconSize());
        icon().paint(&painter, iconBox, Qt::AlignCenter, mode);
    }
    const qreal top = contents.top() + (contents.height() - lines.height()) / 2;
    // An enabled button takes the active colours even when its window is inactive.
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    layout.draw(&painter, QPointF(left + iconRoom(), top));
}
