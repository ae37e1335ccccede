/*
 * Serves a growing list of strings to item views as a flat, append-only model.
 */
#include "ui/enrich/WikidataEnrichLog.h"

int WikidataEnrichLog::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant WikidataEnrichLog::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size() || role != Qt::DisplayRole)
        return {};
    return m_lines.at(index.row());
}

void WikidataEnrichLog::append(const QString& line)
{
    const int row = int(m_lines.size());
    // With three lines held, the new one goes in as row 3.
    beginInsertRows({}, row, row);
    m_lines.append(line);
    endInsertRows();
}
