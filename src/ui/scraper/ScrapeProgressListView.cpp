/*
 * Keeps a list up to date after row changes without a new layout as long as the rows keep their
 * heights. A change arrives in dataChanged, which compares size hints with the heights of the last
 * layout; the first mismatch sets m_layoutDue and schedules a layout. Until doItemsLayout clears
 * that flag, further changes are neither measured nor drawn.
 */
#include "ui/scraper/ScrapeProgressListView.h"

#include <QAccessible>

#include <algorithm>

void ScrapeProgressListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                         const QList<int>& roles)
{
    // With assistive technology active the base class must run, because it also sends the
    // accessibility event for the change.
    if (QAccessible::isActive()) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    if (!m_layoutDue) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
            const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
            if (itemDelegateForIndex(index)->sizeHint(option, index).height() != laidOutHeight(row)) {
                m_layoutDue = true;
                scheduleDelayedItemsLayout();
                break;
            }
        }
    }
    // A new layout draws everything again.
    if (m_layoutDue || !isVisible())
        return;
    const QModelIndex firstShown = indexAt(QPoint(0, 0));
    if (!firstShown.isValid()) {
        viewport()->update();
        return;
    }
    const QModelIndex lastShown = indexAt(QPoint(0, viewport()->height() - 1));
    const int first = std::max(topLeft.row(), firstShown.row());
    // No index at the bottom edge means the rows end above it, so the last row of the model bounds
    // the range.
    const int last =
        std::min(bottomRight.row(), lastShown.isValid() ? lastShown.row() : model()->rowCount() - 1);
    if (first > last)
        return;
    const QRect top = visualRect(model()->index(first, modelColumn(), rootIndex()));
    const QRect bottom = visualRect(model()->index(last, modelColumn(), rootIndex()));
    viewport()->update(top.united(bottom));
}

void ScrapeProgressListView::doItemsLayout()
{
    m_layoutDue = false;
    QListView::doItemsLayout();
}

int ScrapeProgressListView::laidOutHeight(int row) const
{
    // The size of a rectangle is the row's size now; the row's place is from the last layout.
    const int top = rectForIndex(model()->index(row, modelColumn(), rootIndex())).top();
    // With row tops at 120 and 164 the height is 44; the last row has no successor and is measured
    // against the end of the contents.
    const QModelIndex next = model()->index(row + 1, modelColumn(), rootIndex());
    return (next.isValid() ? rectForIndex(next).top() : contentsSize().height()) - top;
}
