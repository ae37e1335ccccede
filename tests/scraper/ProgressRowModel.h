#pragma once

#include "scraper/ScreenScraperViewModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QPair>
#include <QStringList>

// A list model over a view model's progress rows that learns of changes only through the row
// signals, as the progress list would: it keeps its own copy of each row's text, so a change that
// was not signalled shows as a stale row.
class ProgressRowModel : public QAbstractListModel {
  public:
    explicit ProgressRowModel(ScreenScraperViewModel& source) : m_source(source)
    {
        connect(&source, &ScreenScraperViewModel::gameProgressReset, this, [this] {
            beginResetModel();
            m_shown.clear();
            ++resets;
            endResetModel();
        });
        connect(&source, &ScreenScraperViewModel::gameProgressRowsInserted, this,
                [this](qsizetype first, qsizetype last) {
                    beginInsertRows({}, int(first), int(last));
                    for (qsizetype row = first; row <= last; ++row)
                        m_shown.insert(row, text(m_source.gameProgress().at(row)));
                    endInsertRows();
                    inserted.append({first, last});
                });
        connect(&source, &ScreenScraperViewModel::gameProgressRowsChanged, this,
                [this](qsizetype first, qsizetype last) {
                    for (qsizetype row = first; row <= last; ++row)
                        m_shown[row] = text(m_source.gameProgress().at(row));
                    changed.append({first, last});
                    emit dataChanged(index(int(first)), index(int(last)));
                });
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_shown.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || index.row() >= m_shown.size())
            return {};
        return m_shown.at(index.row());
    }

    const QStringList& shownRows() const { return m_shown; }
    // What the view model holds, in the same form.
    QStringList sourceRows() const
    {
        QStringList rows;
        for (const GameDownloadProgress& entry : m_source.gameProgress())
            rows.append(text(entry));
        return rows;
    }

    int resets = 0;
    QList<QPair<qsizetype, qsizetype>> inserted;
    QList<QPair<qsizetype, qsizetype>> changed;

  private:
    static QString text(const GameDownloadProgress& entry)
    {
        return entry.game.titolo + u'|' + QString::number(int(entry.status.kind())) + u'|' +
               entry.error.value_or(QString());
    }

    ScreenScraperViewModel& m_source;
    QStringList m_shown;
};
