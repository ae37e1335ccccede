#include "ui/Icons.h"

#include "core/AppLog.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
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
    SymbolEngine(std::shared_ptr<QSvgRenderer> renderer, QColor tint)
        : m_renderer(std::move(renderer)), m_tint(std::move(tint))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap image = render(rect.size() * ratio, mode, state);
        image.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return render(size, mode, state);
    }

    QIconEngine* clone() const override { return new SymbolEngine(m_renderer, m_tint); }

  private:
    QPixmap render(const QSize& size, QIcon::Mode mode, QIcon::State) const
    {
        QPixmap image(size);
        image.fill(Qt::transparent);
        if (size.isEmpty())
            return image;
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Keeps the drawing's proportions inside the requested box.
        const QSizeF drawing = m_renderer->viewBoxF().size().scaled(size, Qt::KeepAspectRatio);
        const QRectF target(
            QPointF((size.width() - drawing.width()) / 2, (size.height() - drawing.height()) / 2), drawing);
        m_renderer->render(&painter, target);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QColor colour = m_tint.isValid() ? m_tint : QGuiApplication::palette().color(QPalette::ButtonText);
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4);
        painter.fillRect(image.rect(), colour);
        return image;
    }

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
    auto renderer = std::make_shared<QSvgRenderer>(resourcePath(name));
    if (!renderer->isValid()) {
        AppLog::ui().warning(QStringLiteral("No symbol image named ") + name);
        return QIcon();
    }
    return QIcon(new SymbolEngine(std::move(renderer), tint));
}

} // namespace Icons
