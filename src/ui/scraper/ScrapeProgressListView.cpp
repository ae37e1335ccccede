#include "ui/scraper/ScrapeProgressListView.h"

#include <QAccessible>

#include <algorithm>

void ScrapeProgressListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                         const QList<int>& roles)
{
    if (!uniformItemSizes() || QAccessible::isActive()) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    if (!topLeft.isValid() || !bottomRight.isValid() || !isVisible())
        return;
    const QModelIndex firstShown = indexAt(QPoint(0, 0));
    if (!firstShown.isValid()) {
        viewport()->update();
        return;
    }
    const QModelIndex lastShown = indexAt(QPoint(0, viewport()->height() - 1));
    const int first = std::max(topLeft.row(), firstShown.row());
    const int last =
        std::min(bottomRight.row(), lastShown.isValid() ? lastShown.row() : model()->rowCount() - 1);
    if (first > last)
        return;
    const QRect top = visualRect(model()->index(first, modelColumn(), rootIndex()));
    const QRect bottom = visualRect(model()->index(last, modelColumn(), rootIndex()));
    viewport()->update(top.united(bottom));
}
