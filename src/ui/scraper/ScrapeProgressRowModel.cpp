/*
 * Mirrors the view model's progress list as a Qt list model. m_rows is the row count announced to
 * the views, kept apart from the source's own size so that it changes only between the begin and
 * end calls. The source's signals move it, and data reads through entry, which checks both counts.
 */
#include "ui/scraper/ScrapeProgressRowModel.h"

#include "scraper/ScreenScraperViewModel.h"

#include <algorithm>

ScrapeProgressRowModel::ScrapeProgressRowModel(ScreenScraperViewModel& source, QObject* parent)
    : QAbstractListModel(parent), m_source(&source), m_rows(int(source.gameProgress().size()))
{
    connect(&source, &ScreenScraperViewModel::gameProgressReset, this, [this] {
        beginResetModel();
        m_rows = m_source ? int(m_source->gameProgress().size()) : 0;
        endResetModel();
    });
    connect(&source, &ScreenScraperViewModel::gameProgressRowsInserted, this,
            [this](qsizetype first, qsizetype last) {
                // With 5 rows known, an insertion of 5 to 7 follows on and gives 8; one of 6 to 7
                // would leave a gap, so the model resets instead.
                if (first != m_rows || last < first) {
                    // Out of step: take the list as it stands.
                    beginResetModel();
                    m_rows = m_source ? int(m_source->gameProgress().size()) : 0;
                    endResetModel();
                    return;
                }
                beginInsertRows({}, int(first), int(last));
                m_rows = int(last) + 1;
                endInsertRows();
            });
    connect(&source, &ScreenScraperViewModel::gameProgressRowsChanged, this,
            [this](qsizetype first, qsizetype last) {
                if (first < 0 || last < first || first >= m_rows)
                    return;
                // The end is cut to the last announced row, since views must not be given an index
                // they have not been told of.
                emit dataChanged(index(int(first)), index(int(std::min<qsizetype>(last, m_rows - 1))));
            });
    connect(&source, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_rows = 0;
        endResetModel();
    });
}

int ScrapeProgressRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

const GameDownloadProgress* ScrapeProgressRowModel::entry(int row) const
{
    if (!m_source || row < 0 || row >= m_rows || row >= m_source->gameProgress().size())
        return nullptr;
    // This points into the source's list, so it must not be kept across a change of that list.
    return &m_source->gameProgress().at(row);
}

QVariant ScrapeProgressRowModel::data(const QModelIndex& index, int role) const
{
    const GameDownloadProgress* row = entry(index.row());
    if (!row || role != Qt::DisplayRole)
        return {};
    return row->game.titolo;
}
