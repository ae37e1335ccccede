/*
 * Paints a bundled SVG, or a symbol in its place, inside a rounded frame. setImageName decides
 * which: it either loads a renderer or leaves it null, and pictureRect and paintEvent both go by
 * that pointer.
 */
#include "ui/help/PadGuidePicture.h"

#include "ui/Icons.h"

#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace {

QString picturePath(const QString& name)
{
    return QStringLiteral(":/PadGuide/") + name + QStringLiteral(".svg");
}

} // namespace

PadGuidePicture::PadGuidePicture(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(120, 80);
    // The effect works on what the widget has painted, so the shadow follows the rounded frame and
    // not the widget's rectangle.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 84));
    setGraphicsEffect(shadow);
}

// Defined here because destroying the unique_ptr needs the complete QSvgRenderer type, which the
// header only declares.
PadGuidePicture::~PadGuidePicture() = default;

void PadGuidePicture::setImageName(const QString& name)
{
    // The same name is skipped only once there is something to show. A new widget already has an
    // empty name, so a first call with an empty one must still go on to fetch the symbol.
    if (name == m_name && (m_renderer || !m_fallback.isNull()))
        return;
    m_name = name;
    m_renderer.reset();
    if (!name.isEmpty() && QFile::exists(picturePath(name))) {
        auto renderer = std::make_unique<QSvgRenderer>(picturePath(name));
        // A file that exists but can't be parsed leaves the renderer null, just like a missing
        // one.
        if (renderer->isValid())
            m_renderer = std::move(renderer);
    }
    if (!m_renderer && m_fallback.isNull())
        m_fallback = Icons::symbol(QStringLiteral("photo"));
    update();
}

QRectF PadGuidePicture::pictureRect() const
{
    // The symbol counts as a square. In a widget of 208 by 108 the room is 200 by 100, so the
    // square becomes 100 by 100 and starts at (54, 2).
    const QSizeF natural = m_renderer ? m_renderer->viewBoxF().size() : QSizeF(1, 1);
    // Room for the shadow below the picture.
    const QRectF room = QRectF(rect()).adjusted(4, 2, -4, -6);
    const QSizeF fitted = natural.scaled(room.size(), Qt::KeepAspectRatio);
    return QRectF(room.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

void PadGuidePicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF target = pictureRect();
    QPainterPath frame;
    frame.addRoundedRect(target, 10, 10);
    // Clips everything painted below, which is what rounds the corners of the picture itself.
    painter.setClipPath(frame);
    if (m_renderer) {
        m_renderer->render(&painter, target);
        return;
    }
    painter.fillRect(target, palette().color(QPalette::AlternateBase));
    const qreal side = std::min(target.width(), target.height()) / 3;
    const QRectF symbol(target.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    m_fallback.paint(&painter, symbol.toAlignedRect());
}
