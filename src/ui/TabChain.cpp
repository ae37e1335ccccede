/*
 * Finds the next control for Tab in a list the caller has put in order, then focuses it. next()
 * locates the current stop and walks from there with wrap-around; enter() does the focusing and
 * scrolling.
 */
#include "ui/TabChain.h"

#include <QScrollArea>
#include <QWidget>

namespace TabChain {

namespace {

bool takesTab(const QWidget* stop)
{
    return stop && stop->isVisible() && stop->isEnabled() && (stop->focusPolicy() & Qt::TabFocus);
}

bool holds(const QWidget* stop, const QWidget* focus)
{
    return stop && focus && (stop == focus || stop->isAncestorOf(focus));
}

// Where the walk starts: the index it steps from, before the first step.
qsizetype startOf(const QList<QWidget*>& stops, const QWidget* focus, bool forward)
{
    const qsizetype count = stops.size();
    // Checked first, so a stop containing the focus wins over stops inside the focused widget.
    for (qsizetype i = 0; i < count; ++i)
        if (holds(stops[i], focus))
            return i;
    // The caller steps once before looking: with the first inner stop at 2, forward starts from 1
    // and lands on 2, backward starts from 2 and lands on 1.
    for (qsizetype i = 0; i < count; ++i)
        if (focus && stops[i] && focus->isAncestorOf(stops[i]))
            return forward ? i - 1 : i;
    return forward ? -1 : count;
}

} // namespace

QWidget* next(const QList<QWidget*>& stops, const QWidget* focus, bool forward)
{
    const qsizetype count = stops.size();
    const qsizetype step = forward ? 1 : -1;
    qsizetype at = startOf(stops, focus, forward);
    // The last try is the starting stop itself, so a lone usable stop is returned again. An empty
    // list never reaches the modulo.
    for (qsizetype tried = 0; tried < count; ++tried) {
        at = ((at + step) % count + count) % count;
        if (takesTab(stops[at]))
            return stops[at];
    }
    return nullptr;
}

// `stop` must not be null, which next() can return.
void enter(QWidget* stop, bool forward)
{
    stop->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget* around = stop->parentWidget(); around; around = around->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(around))
            area->ensureWidgetVisible(stop);
}

} // namespace TabChain
