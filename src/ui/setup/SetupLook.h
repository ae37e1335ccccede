#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QKeyEvent;
class QLabel;
class QPushButton;
class QWidget;

// The drawing helpers the first-run screens share: texts at a point size and weight in a colour,
// symbol images and filled buttons.
namespace SetupLook {
QColor white(qreal opacity);
QColor cyan(qreal opacity = 1.0);
// The fill of the screens' main buttons: a blue dark enough for white text (at least 4.5:1), which
// the brighter system blue left black.
QColor blue();
// A plain-text label, centred and wrapping.
QLabel* text(const QString& text, qreal pointSize, QFont::Weight weight, const QColor& colour);
void recolour(QLabel* label, const QColor& colour);
// A label showing a bundled symbol at that size.
QLabel* symbol(const QString& name, int size, const QColor& tint);
// The text colour a button filled with `fill` over the screens' dark backdrop shows for the wanted
// one: the wanted colour when it reads there, else one that does.
QColor buttonText(const QColor& fill, const QColor& wanted);
// A button filled with `fill` (a border in `border` when that is valid), text in the wanted
// colour as buttonText() gives it.
QPushButton* button(const QString& objectName, const QColor& fill, const QColor& textColour, int height,
                    const QColor& border = QColor());
// Return or Enter on a page presses its focused button, as in a dialog; true when it did.
bool pressFocusedButton(QWidget* page, QKeyEvent* event);
} // namespace SetupLook
