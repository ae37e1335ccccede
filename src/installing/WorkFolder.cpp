/*
 * Creates a uniquely named folder for one install and reports failure in the returned error text
 * instead of throwing.
 */
#include "installing/WorkFolder.h"

#include "platform/AppPaths.h"
#include "platform/LocalFileSystem.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

WorkFolder WorkFolder::create(const QString& kind)
{
    const QString parent = AppPaths::workFolderParent();
    if (const FileResult<> made = LocalFileSystem::shared().createFolder(parent); !made.ok())
        return {{},
                QStringLiteral("Cannot create ") + parent + QStringLiteral(": ") +
                    made.error().description()};
    const QString path = parent + QStringLiteral("/Zorvane-") + kind + u'-' +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // mkdir fails when the path already exists, so success means the folder is new, and it is
    // private from the moment it appears.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0) {
        // Saved first, because building the message may change errno.
        const int error = errno;
        return {{},
                QStringLiteral("Cannot create ") + path + QStringLiteral(": ") +
                    QString::fromStdString(std::generic_category().message(error))};
    }
    return {path, {}};
}
