/*
 * Gathers the paths, addresses and year that help pages fill in, as a snapshot taken at the time
 * of the call.
 */
#include "ui/help/HelpValues.h"

#include "core/AppPrefs.h"
#include "platform/AppPaths.h"
#include "platform/SharedSavesFolder.h"
#include "ui/help/ProjectInfo.h"

#include <QDate>
#include <QDir>

HelpValues HelpValues::current()
{
    const QString home = QDir::homePath();
    const ProjectInfo info = ProjectInfo::current();
    HelpValues values;
    values.library = abbreviated(AppPaths::documentsFolder() + QStringLiteral("/Library.json"), home);
    values.appSupport = abbreviated(AppPaths::appSupportPath(), home);
    values.sharedFolder = abbreviated(SharedSavesFolder::path(AppPrefs::sharedSavesPath()), home);
    values.website = info.website().toString();
    // The address is given only when it would also make a valid mail link, and is trimmed just as
    // the link is.
    values.email = info.emailLink().isEmpty() ? QString() : info.supportEmail.trimmed();
    values.year = QDate::currentDate().year();
    return values;
}

QString HelpValues::abbreviated(const QString& path, const QString& home)
{
    const QString clean = QDir::cleanPath(path);
    const QString root = QDir::cleanPath(home);
    // With a root of "/" every absolute path would count as inside the home folder, so nothing is
    // shortened.
    if (root.isEmpty() || root == QStringLiteral("/"))
        return clean;
    if (clean == root)
        return QStringLiteral("~");
    // The added slash makes the match end at a folder name: with home "/home/u", "/home/u/x"
    // becomes "~/x" but "/home/u2/x" stays whole.
    if (clean.startsWith(root + QLatin1Char('/')))
        return QStringLiteral("~") + clean.mid(root.size());
    return clean;
}
