/*
 * Draws a system's tile as a logo, or as the system's name while there is no logo, with a lift and
 * an accent shadow and border. setSelected and setHovered set targets for two animated values, and
 * each animation step asks for a repaint. Entering or leaving only emits hoverChanged; the look
 * changes when setHovered is called in answer. The font for the name comes from m_fits, which
 * prepareName can ask ahead of time without a tile.
 */
#include "ui/browser/ConsoleLogoButton.h"

#include "ui/Appearance.h"
#include "ui/LogoContrast.h"
#include "ui/browser/TileNameFits.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Room around the tile for its lift and shadow.
constexpr int tileMargin = 6;
// The least room on each side of a tile narrowed to its widget: half the border and the lift.
constexpr qreal tileInset = 3;
constexpr qreal cornerRadius = 8;
constexpr int hoverMs = 150;
constexpr int selectionMs = 200;

} // namespace

ConsoleLogoButton::ConsoleLogoButton(ConsoleType console, TileNameFits* fits, QWidget* parent)
    : QAbstractButton(parent), m_console(console), m_fits(fits ? *fits : TileNameFits::shared())
{
    setObjectName(QStringLiteral("consoleTile_") + console.rawValue());
    setToolTip(console.displayName());
    setText(console.displayName());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (QVariantAnimation* animation : {&m_lift, &m_emphasis}) {
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        connect(animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    // Both ends hold the resting look, so a first animated change has a valid current value to
    // start from.
    m_lift.setStartValue(1.0);
    m_lift.setEndValue(1.0);
    m_emphasis.setStartValue(0.0);
    m_emphasis.setEndValue(0.0);
    loadLogo();
}

void ConsoleLogoButton::animate(QVariantAnimation& animation, qreal to, int durationMs)
{
    // A change mid-way starts from what is drawn.
    const QVariant from = animation.currentValue();
    animation.stop();
    // With no duration both ends become the target, so the value reads as the target without the
    // animation being started.
    animation.setStartValue(durationMs > 0 ? from : QVariant(to));
    animation.setEndValue(to);
    animation.setDuration(durationMs);
    if (durationMs > 0)
        animation.start();
}

void ConsoleLogoButton::loadLogo()
{
    // The callback can outlive the tile; the guarded pointer turns null when the tile is
    // destroyed, and the late image is then ignored.
    QPointer<ConsoleLogoButton> self(this);
    const std::optional<QImage> logo = LogoContrast::image(
        m_console.logoImageName(), Appearance::isDark(palette()), [self](const QImage& fixed) {
            if (self) {
                self->m_logo = fixed;
                self->update();
            }
        });
    // With no image at hand m_logo is null, and paintEvent draws the name until the callback
    // brings one.
    m_logo = logo.value_or(QImage());
    update();
}

void ConsoleLogoButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // The logo is chosen for a dark or light palette, so a palette change needs it loaded again.
    if (event->type() == QEvent::PaletteChange)
        loadLogo();
}

void ConsoleLogoButton::setSelected(bool selected, bool animated)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    const int durationMs = animated ? selectionMs : 0;
    animate(m_emphasis, selected ? 1.0 : 0.0, durationMs);
    // Selection and hover share the one lift value, so each change aims it again at what scale()
    // now gives.
    animate(m_lift, scale(), durationMs);
    if (!animated)
        update();
}

void ConsoleLogoButton::setHovered(bool hovered)
{
    // The sidebar calls this on all its tiles at every hover change; without the check, unchanged
    // tiles would restart their animation.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    animate(m_lift, scale(), hoverMs);
}

QFont ConsoleLogoButton::nameFont(const QString& name, const QFont& base, qreal width)
{
    // Each size measured costs a font engine, so the fit starts from a guess made at full size.
    QFont font = base;
    font.setWeight(QFont::Black);
    // Half-point steps down from the full size; past the last step the text is drawn at half size.
    constexpr int lastStep = int(namePointSize);
    const auto sizeAt = [](int step) { return namePointSize - step * 0.5; };
    const auto fits = [&](int step) {
        font.setPointSizeF(sizeAt(step));
        return QFontMetricsF(font).horizontalAdvance(name) <= width;
    };
    font.setPointSizeF(namePointSize);
    const qreal fullAdvance = QFontMetricsF(font).horizontalAdvance(name);
    int step = 0;
    // A name with an advance of 125 in a width of 100 needs about a fifth less size, so the guess
    // is 0.4 * namePointSize half-point steps, rounded up.
    if (fullAdvance > width) {
        // The advance grows about in proportion to the size; the guess is corrected both ways.
        step = std::clamp(int(std::ceil((namePointSize - namePointSize * width / fullAdvance) / 0.5)), 1,
                          lastStep);
        // The first loop tries larger sizes and stops at step 1, as the full size has already
        // failed. The second tries smaller ones and leaves step at lastStep + 1 when none fits,
        // which selects the half size below.
        while (step > 1 && fits(step - 1))
            --step;
        while (step <= lastStep && !fits(step))
            ++step;
    }
    font.setPointSizeF(step <= lastStep ? sizeAt(step) : namePointSize / 2);
    return font;
}

QStringList ConsoleLogoButton::nameLines(const QString& name, const QFont& font, qreal width)
{
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(name) <= width)
        return {name};
    QStringList lines;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Words fill a line greedily. A single word wider than the room still gets a line of its
        // own, unbroken.
        const QString longer = lines.isEmpty() ? word : lines.last() + QLatin1Char(' ') + word;
        if (!lines.isEmpty() && metrics.horizontalAdvance(longer) <= width)
            lines.last() = longer;
        else
            lines.append(word);
    }
    return lines;
}

namespace {

// The width of the tile drawn in a widget `widgetWidth` wide.
qreal tileWidthIn(qreal widgetWidth)
{
    // A widget 100 wide leaves at most 94 for the tile; one narrower than 6 gives 0 rather than a
    // negative width.
    return std::max<qreal>(std::min<qreal>(ConsoleLogoButton::tileSize.width(), widgetWidth - 2 * tileInset),
                           0);
}

} // namespace

std::optional<QFont> ConsoleLogoButton::shownNameFont()
{
    return m_fits.font(text(), font(), tileRect().width() - 2 * namePadding, this);
}

void ConsoleLogoButton::prepareName(ConsoleType console, TileNameFits& fits, int widgetWidth)
{
    // The text and inner width must match what shownNameFont asks for, or the prepared fit is of
    // no use to the tile. With no widget to ask, the base font is the application's font for this
    // class.
    fits.font(console.displayName(), QApplication::font("ConsoleLogoButton"),
              tileWidthIn(widgetWidth) - 2 * namePadding, nullptr);
}

QRectF ConsoleLogoButton::tileRect() const
{
    const qreal w = tileWidthIn(width());
    return {QPointF((width() - w) / 2.0, (height() - tileSize.height()) / 2.0), QSizeF(w, tileSize.height())};
}

QSize ConsoleLogoButton::sizeHint() const
{
    return tileSize + QSize(2 * tileMargin, 2 * tileMargin);
}

void ConsoleLogoButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = tileRect();
    // Moving the centre to the origin and back makes the tile grow evenly on all sides instead of
    // away from the top left corner.
    painter.translate(tile.center());
    painter.scale(shownScale(), shownScale());
    painter.translate(-tile.center());

    const qreal shownEmphasis = emphasis();
    const QColor accent = palette().color(QPalette::Highlight);
    QPainterPath clip;
    clip.addRoundedRect(tile, cornerRadius, cornerRadius);
    if (shownEmphasis > 0) {
        // A soft accent shadow, 2 points down, around the tile but never over it.
        painter.save();
        QPainterPath outside;
        outside.addRect(QRectF(rect()).adjusted(-tileMargin, -tileMargin, tileMargin, tileMargin));
        painter.setClipPath(outside.subtracted(clip));
        painter.setPen(Qt::NoPen);
        // The rings overlap, so the shade builds up towards the tile. At full emphasis ring 8 adds
        // an alpha of 0.009 and ring 1 adds 0.072.
        for (int ring = 8; ring >= 1; ring -= 1) {
            QColor shade = accent;
            shade.setAlphaF(shownEmphasis * 0.6 * 0.12 * (9 - ring) / 8.0);
            painter.setBrush(shade);
            painter.drawRoundedRect(tile.translated(0, 2).adjusted(-ring, -ring, ring, ring),
                                    cornerRadius + ring, cornerRadius + ring);
        }
        painter.restore();
    }

    painter.save();
    painter.setClipPath(clip);
    if (!m_logo.isNull()) {
        // The logo grows or shrinks until one side meets the tile's, so its proportions hold and
        // the other side may leave a gap.
        const QSizeF fitted = QSizeF(m_logo.size()).scaled(tile.size(), Qt::KeepAspectRatio);
        const QRectF target(tile.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_logo);
        painter.restore();
    } else {
        // When m_fits gives no font, this pass draws no name.
        if (const std::optional<QFont> nameType = shownNameFont()) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.setFont(*nameType);
            const QRectF room = tile.adjusted(namePadding, 0, -namePadding, 0);
            painter.drawText(room, Qt::AlignCenter,
                             nameLines(text(), *nameType, room.width()).join(QLatin1Char('\n')));
        }
        painter.restore();
    }

    // The border comes after the clip is restored: its 3-wide pen is centred on the tile's edge,
    // and the clip would cut off the outer half.
    if (shownEmphasis > 0) {
        QColor border = accent;
        border.setAlphaF(shownEmphasis);
        painter.setPen(QPen(border, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tile, cornerRadius, cornerRadius);
    }
}

void ConsoleLogoButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    emit hoverChanged(true);
}

void ConsoleLogoButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    emit hoverChanged(false);
}
