#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The lines of an enrichment run, oldest first; each new line is one inserted row.
class WikidataEnrichLog : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void append(const QString& line);
    const QStringList& lines() const { return m_lines; }

  private:
    QStringList m_lines;
};
