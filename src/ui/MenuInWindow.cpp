/*
 * Catches the Show event of a menu through an event filter and moves the menu inside the anchor's
 * window. One filter object serves the menu and its submenus, while PopoverPlacement works out the
 * positions.
 */
#include "ui/MenuInWindow.h"

#include "ui/PopoverPlacement.h"

#include <QEvent>
#include <QMenu>

MenuInWindow::MenuInWindow(QMenu& menu, QWidget& anchor) : QObject(&menu), m_menu(menu), m_anchor(&anchor) {}

void MenuInWindow::keep(QMenu& menu, QWidget& anchor)
{
    // Owned by the menu through its QObject parent. Submenus added after this call get no filter.
    auto* keeper = new MenuInWindow(menu, anchor);
    menu.installEventFilter(keeper);
    for (QMenu* submenu : menu.findChildren<QMenu*>())
        submenu->installEventFilter(keeper);
}

bool MenuInWindow::eventFilter(QObject* watched, QEvent* event)
{
    auto* shown = qobject_cast<QMenu*>(watched);
    if (event->type() != QEvent::Show || !shown || !m_anchor)
        return QObject::eventFilter(watched, event);
    // Placed by Qt on the screen by now; moved within the window before it is drawn.
    const QRect bounds = PopoverPlacement::windowBounds(*m_anchor);
    // The main menu is placed from the anchor; a submenu starts from where Qt put it.
    if (shown == &m_menu)
        shown->move(PopoverPlacement::menuAt(
            shown->size(), QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size()), bounds));
    else
        shown->move(PopoverPlacement::submenuAt(shown->size(), shown->pos(), m_menu.geometry(), bounds));
    return QObject::eventFilter(watched, event);
}
