#include "ui/ScrollSafeComboBox.h"

#include <QWheelEvent>

ScrollSafeComboBox::ScrollSafeComboBox(QWidget* parent) : QComboBox(parent)
{
    // The wheel alone does not take the focus.
    setFocusPolicy(Qt::StrongFocus);
}

void ScrollSafeComboBox::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}
