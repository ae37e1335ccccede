#include "scanning/ScanReport.h"

std::optional<QString> ScanReport::issueSummary() const
{
    if (rootStatus != ScanRootStatus::ok)
        return QStringLiteral("root: ") + caseName(rootStatus);
    if (!unreliablePaths.isEmpty())
        return QString::number(unreliablePaths.size()) + QStringLiteral(" unreadable folder(s)");
    return std::nullopt;
}

std::optional<QString> ScanReport::unreadableFolderList() const
{
    constexpr qsizetype named = 5;
    if (unreliablePaths.isEmpty())
        return std::nullopt;
    const QString below = rootPath && !rootPath->isEmpty() ? *rootPath + u'/' : QString();
    QStringList names;
    for (const QString& path : unreliablePaths.first(std::min(named, unreliablePaths.size())))
        names.append(!below.isEmpty() && path.startsWith(below) ? path.mid(below.size()) : path);
    QString list = names.join(QStringLiteral(", "));
    if (unreliablePaths.size() > named)
        list += QStringLiteral(" … (+%1)").arg(unreliablePaths.size() - named);
    return list;
}

std::optional<QString> ScanReport::renameNotice() const
{
    if (undecodableNames.isEmpty())
        return std::nullopt;
    return QString::number(undecodableNames.size()) +
           QStringLiteral(" name(s) not valid UTF-8 skipped: rename them (see the log)");
}
