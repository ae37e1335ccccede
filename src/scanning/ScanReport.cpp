#include "scanning/ScanReport.h"

std::optional<QString> ScanReport::issueSummary() const
{
    if (rootStatus != ScanRootStatus::ok)
        return QStringLiteral("root: ") + caseName(rootStatus);
    if (!unreliablePaths.isEmpty())
        return QString::number(unreliablePaths.size()) + QStringLiteral(" unreadable folder(s)");
    return std::nullopt;
}

std::optional<QString> ScanReport::renameNotice() const
{
    if (undecodableNames.isEmpty())
        return std::nullopt;
    return QString::number(undecodableNames.size()) +
           QStringLiteral(" name(s) not valid UTF-8 skipped: rename them (see the log)");
}
