#include "ui/RetiredWidgets.h"

#include <QLayout>
#include <QWidget>

void RetiredWidgets::retire(QWidget* widget)
{
    if (!widget)
        return;
    widget->blockSignals(true);
    for (QObject* child : widget->findChildren<QObject*>())
        child->blockSignals(true);
    // Hiding the widget with the keyboard would pass the keyboard on to the next widget in the
    // window; the list's owner gives it to the new widget it wants instead.
    QWidget* focused = widget->window()->focusWidget();
    if (focused && (focused == widget || widget->isAncestorOf(focused)))
        focused->clearFocus();
    widget->hide();
    // Not found by name among the widgets that replace it.
    widget->setObjectName(QString());
    widget->deleteLater();
}

void RetiredWidgets::retireItems(QLayout& layout, int keep)
{
    while (layout.count() > keep) {
        QLayoutItem* item = layout.takeAt(0);
        retire(item->widget());
        delete item;
    }
}
