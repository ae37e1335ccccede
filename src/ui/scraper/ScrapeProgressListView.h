#pragma once

#include <QListView>

// The progress list. Its rows all have one height, so a changed row needs no new layout: only
// the part of a changed range on screen is drawn again. A report touches rows all over a long
// list; the plain list view would lay out every row after each one.
class ScrapeProgressListView : public QListView {
    Q_OBJECT
  public:
    using QListView::QListView;

  protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
};
