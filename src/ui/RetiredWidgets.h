#pragma once

#include <QList>

#include <utility>

class QLayout;
class QWidget;

// Widgets taken out of a list that is made again (tiles, rows, badges). A widget under the
// pointer, with the keyboard or in the middle of an animation sends events and signals while it
// goes: hidden and deleted on the spot, those reach code that still walks the old list, and a
// list made again from one of the widget's own handlers would delete it under that handler.
namespace RetiredWidgets {

// Silences `widget` and its children, takes it off the screen without handing the keyboard to
// the next widget, drops its name, and deletes it once control is back in the event loop.
void retire(QWidget* widget);

// Empties `widgets` first, so nothing reached while they go sees the old list, then retires each.
template <typename Widget> void retireAll(QList<Widget*>& widgets)
{
    const QList<Widget*> old = std::exchange(widgets, {});
    for (Widget* widget : old)
        retire(widget);
}

// Takes the items of `layout` from the front until `keep` are left, retiring their widgets.
void retireItems(QLayout& layout, int keep = 0);

} // namespace RetiredWidgets
