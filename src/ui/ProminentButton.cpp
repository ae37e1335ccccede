/*
 * Recolours a button from its own palette. The colours are copied when called, so a later accent
 * change needs another call.
 */
#include "ui/ProminentButton.h"

#include "ui/TextContrast.h"

#include <QPushButton>

void makeProminent(QPushButton* button)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
    // Black or white, whichever reads on the accent.
    palette.setColor(QPalette::ButtonText, TextContrast::textOn(palette.color(QPalette::Highlight)));
    button->setPalette(palette);
    button->setDefault(true);
}
