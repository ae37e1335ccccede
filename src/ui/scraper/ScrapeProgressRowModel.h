#pragma once

#include "scraper/GameDownloadProgress.h"

#include <QAbstractListModel>
#include <QPointer>

class ScreenScraperViewModel;

// The rows of a run's progress list. Follows the view model's row signals: rows are added at the
// end and changed in place; only an emptied list resets the model.
class ScrapeProgressRowModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit ScrapeProgressRowModel(ScreenScraperViewModel& source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    // The title as display text.
    QVariant data(const QModelIndex& index, int role) const override;
    // The row's entry; none for a row the source no longer holds.
    const GameDownloadProgress* entry(int row) const;

  private:
    QPointer<ScreenScraperViewModel> m_source;
    int m_rows = 0;
};
