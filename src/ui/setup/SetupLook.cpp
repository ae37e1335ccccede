/*
 * Makes labels and buttons whose look is fixed in code. Labels get their colour through the
 * palette and buttons through a style sheet, so recolour() suits labels only. button() runs its
 * text colour through buttonText(), and its disabled look is derived from the same fill. The
 * widgets come back without a parent, so the caller's layout or parent has to take them over.
 */
#include "ui/setup/SetupLook.h"

#include "ui/Icons.h"
#include "ui/TextContrast.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace SetupLook {

namespace {
QString rgba(const QColor& c)
{
    // Style sheets take alpha as 0 to 255 here: white(0.4) becomes rgba(255, 255, 255, 102).
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
} // namespace

QColor white(qreal opacity)
{
    QColor colour(Qt::white);
    colour.setAlphaF(float(opacity));
    return colour;
}

QColor cyan(qreal opacity)
{
    QColor colour(0x32, 0xd2, 0xf0);
    colour.setAlphaF(float(opacity));
    return colour;
}

QColor blue()
{
    return QColor(0, 99, 219);
}

QLabel* text(const QString& text, qreal pointSize, QFont::Weight weight, const QColor& colour)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    // The size asked for is scaled by three quarters: 20 gives a font of 15 points.
    font.setPointSizeF(pointSize * 0.75);
    font.setWeight(weight);
    label->setFont(font);
    recolour(label, colour);
    return label;
}

void recolour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel* symbol(const QString& name, int size, const QColor& tint)
{
    auto* label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(Icons::symbol(name, tint).pixmap(size, size));
    return label;
}

QColor buttonText(const QColor& fill, const QColor& wanted)
{
    // A translucent fill is blended over black first, since the text is read against the result
    // and not against the bare fill colour.
    return TextContrast::readable(wanted, TextContrast::over(fill, Qt::black));
}

QPushButton* button(const QString& objectName, const QColor& fill, const QColor& textColour, int height,
                    const QColor& border)
{
    auto* b = new QPushButton;
    b->setObjectName(objectName);
    // Otherwise a dialog could pick this button to answer Enter while the focus is elsewhere.
    b->setAutoDefault(false);
    b->setMinimumHeight(height);
    b->setCursor(Qt::PointingHandCursor);
    QColor disabled = fill;
    // The disabled fill keeps the share of its own opacity: white(0.12) fades to 0.048.
    disabled.setAlphaF(fill.alphaF() * 0.4f);
    b->setStyleSheet(
        QStringLiteral("QPushButton#%1 { background-color: %2; color: %3; border: %4; "
                       "border-radius: 10px; padding: 4px 16px; font-weight: 600; }"
                       "QPushButton#%1:disabled { background-color: %5; color: %6; }")
            .arg(objectName, rgba(fill), rgba(buttonText(fill, textColour)),
                 border.isValid() ? QStringLiteral("1px solid ") + rgba(border) : QStringLiteral("none"),
                 rgba(disabled), rgba(white(0.4))));
    return b;
}

bool pressFocusedButton(QWidget* page, QKeyEvent* event)
{
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries KeypadModifier, so that one is masked out; Shift+Return
    // still fails the test.
    if (!returnKey || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(page->focusWidget());
    // focusWidget() remembers the page's last focused child even when the focus is elsewhere, so
    // hasFocus() has to confirm it.
    if (!button || !button->hasFocus() || !page->isAncestorOf(button) || !button->isEnabled())
        return false;
    event->accept();
    button->click();
    return true;
}

} // namespace SetupLook
