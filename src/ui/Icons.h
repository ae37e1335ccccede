#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QLabel;
class QWidget;

// The bundled symbol images, named as the design names them ("house.fill",
// "xmark.circle.fill"). Each is drawn in one colour: the given tint, else the palette's text
// colour of the moment it is drawn.
namespace Icons {
QIcon symbol(const QString& name, const QColor& tint = QColor());
// Whether a symbol of that name is bundled.
bool exists(const QString& name);
// A label showing the symbol at that size, centred.
QLabel* label(const QString& name, const QColor& tint, int size, QWidget* parent = nullptr);
} // namespace Icons
