#pragma once

#include <QListView>

// The progress list. Rows are as high as what they show. A report touches rows all over a long
// list; the plain list view would lay out every row after each one. Here a changed row whose
// height stays needs no new layout: only the part of a changed range on screen is drawn again.
class ScrapeProgressListView : public QListView {
    Q_OBJECT
  public:
    using QListView::QListView;

    void doItemsLayout() override;

  protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

  private:
    int laidOutHeight(int row) const;

    // A new layout is asked for and not yet made.
    bool m_layoutDue = false;
};
