#include "scanning/ScanReport.h"

std::optional<QString> ScanReport::issueSummary() const
{
    if (rootStatus != ScanRootStatus::ok)
        return QStringLiteral("root: ") + caseName(rootStatus);
    if (!unreliablePaths.isEmpty())
        return QString::number(unreliablePaths.size()) + QStringLiteral(" unreadable folder(s)");
    return std::nullopt;
}
