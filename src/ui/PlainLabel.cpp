/*
 * Builds a label without a parent, so the caller has to give it an owner.
 */
#include "ui/PlainLabel.h"

#include <QLabel>

QLabel* plainLabel(const QString& text, qreal scale, bool bold, bool secondary)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    // A palette role, not a fixed colour, so it follows the palette.
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}
