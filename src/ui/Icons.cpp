/*
 * Turns bundled SVG files into icons that draw themselves in a single colour. symbol() parses each
 * name's file once and hands the shared renderer to an icon engine, which draws at the size asked
 * for, recolours the shape and stores the result in the global pixmap cache. A label takes one
 * such pixmap when it is made and does not recolour later.
 */
#include "ui/Icons.h"

#include "core/AppLog.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <memory>

namespace {

QString resourcePath(const QString& name)
{
    return QStringLiteral(":/Symbols/") + name + QStringLiteral(".svg");
}

// Draws the symbol's shape in one colour at any size, so it stays sharp at every scale.
class SymbolEngine : public QIconEngine {
  public:
    SymbolEngine(QString name, std::shared_ptr<QSvgRenderer> renderer, QColor tint)
        : m_name(std::move(name)), m_renderer(std::move(renderer)), m_tint(std::move(tint))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Rendered in device pixels: a 16 px box at a ratio of 1.5 gets a 24 px image, which is
        // then drawn back into the 16 px box.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap image = render(rect.size() * ratio, mode, state);
        image.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return render(size, mode, state);
    }

    QIconEngine* clone() const override { return new SymbolEngine(m_name, m_renderer, m_tint); }

  private:
    // Each drawing is kept for the next paint of the same symbol, size and colour.
    QPixmap render(const QSize& size, QIcon::Mode mode, QIcon::State) const
    {
        // The palette is read at each drawing, so an icon without a tint follows a palette change.
        QColor colour = m_tint.isValid() ? m_tint : QGuiApplication::palette().color(QPalette::ButtonText);
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4);
        // The colour in the key includes its alpha, so the disabled drawing at 40 % opacity is
        // stored apart from the normal one.
        const QString key = QStringLiteral("symbol:%1:%2x%3:%4")
                                .arg(m_name)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(colour.rgba(), 8, 16);
        QPixmap image;
        if (QPixmapCache::find(key, &image))
            return image;
        image = QPixmap(size);
        image.fill(Qt::transparent);
        // A painter cannot open on a pixmap without area.
        if (size.isEmpty())
            return image;
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Keeps the drawing's proportions inside the requested box.
        const QSizeF drawing = m_renderer->viewBoxF().size().scaled(size, Qt::KeepAspectRatio);
        const QRectF target(
            QPointF((size.width() - drawing.width()) / 2, (size.height() - drawing.height()) / 2), drawing);
        m_renderer->render(&painter, target);
        // SourceIn keeps the alpha already drawn and replaces the colour, so the file's own
        // colours do not matter, only its coverage.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
        painter.end();
        QPixmapCache::insert(key, image);
        return image;
    }

    QString m_name;
    std::shared_ptr<QSvgRenderer> m_renderer;
    QColor m_tint;
};

} // namespace

namespace Icons {

bool exists(const QString& name)
{
    return QFile::exists(resourcePath(name));
}

QIcon symbol(const QString& name, const QColor& tint)
{
    // Each drawing is parsed once; every icon of that symbol draws with the same renderer.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    // A reference into the hash, so the assignment below stores the renderer; one that failed to
    // load stays too and is not read again, though each call logs a warning.
    std::shared_ptr<QSvgRenderer>& renderer = renderers[name];
    if (!renderer)
        renderer = std::make_shared<QSvgRenderer>(resourcePath(name));
    if (!renderer->isValid()) {
        AppLog::ui().warning(QStringLiteral("No symbol image named ") + name);
        return QIcon();
    }
    return QIcon(new SymbolEngine(name, renderer, tint));
}

} // namespace Icons

QLabel* Icons::label(const QString& name, const QColor& tint, int size, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setPixmap(symbol(name, tint).pixmap(QSize(size, size), icon->devicePixelRatioF()));
    icon->setFixedSize(size, size);
    icon->setAlignment(Qt::AlignCenter);
    return icon;
}
