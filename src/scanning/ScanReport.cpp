/*
 * Words a scan's outcome for the user from the report's fields: the main issue, the unreadable
 * folders and the names to rename. Each method returns nullopt when it has nothing to tell.
 */
#include "scanning/ScanReport.h"

std::optional<QString> ScanReport::issueSummary() const
{
    // A bad root takes precedence; the folder count is then left out.
    if (rootStatus != ScanRootStatus::ok)
        return QStringLiteral("root: ") + caseName(rootStatus);
    if (!unreadableFolders.isEmpty())
        return QString::number(unreadableFolders.size()) + QStringLiteral(" unreadable folder(s)");
    return std::nullopt;
}

std::optional<QString> ScanReport::unreadableFolderList() const
{
    constexpr qsizetype named = 5;
    if (unreadableFolders.isEmpty())
        return std::nullopt;
    // The added slash keeps a root of /roms from matching /roms2/snes. An absent or empty root
    // gives an empty string, which the loop skips.
    const auto below = [](const std::optional<QString>& root) {
        return root && !root->isEmpty() ? *root + u'/' : QString();
    };
    const QStringList roots{below(rootPath), below(rootLocation)};
    QStringList names;
    for (QString path : unreadableFolders.first(std::min(named, unreadableFolders.size()))) {
        for (const QString& root : roots) {
            if (!root.isEmpty() && path.startsWith(root)) {
                path = path.mid(root.size());
                break;
            }
        }
        names.append(path);
    }
    QString list = names.join(QStringLiteral(", "));
    // Seven folders give five names and then (+2).
    if (unreadableFolders.size() > named)
        list += QStringLiteral(" … (+%1)").arg(unreadableFolders.size() - named);
    return list;
}

std::optional<QString> ScanReport::renameNotice() const
{
    if (undecodableNames.isEmpty())
        return std::nullopt;
    return QString::number(undecodableNames.size()) +
           QStringLiteral(" name(s) not valid UTF-8 skipped: rename them (see the log)");
}
