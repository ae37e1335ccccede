/*
 * Builds, reads, lists and ages files on the real disk for tests. Errors are not reported, so a
 * failed write shows only when the result is inspected.
 */
#include "support/FileTree.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

namespace FileTree {

void write(const QString& path, const QByteArray& content)
{
    // QFile does not create missing folders, so the open below would fail without this.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList names(const QString& folder)
{
    // Without Hidden and System, Qt leaves out dot files and broken links.
    QStringList result =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    result.sort();
    return result;
}

QStringList files(const QString& folder)
{
    QStringList result;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir root(folder);
    while (it.hasNext())
        result.append(root.relativeFilePath(it.next()));
    // The iterator promises no order; sorting lets tests compare whole lists.
    result.sort();
    return result;
}

void makeOlder(const QString& path, qint64 seconds)
{
    // Whole seconds: at time 1000, an age of 60 gives 940, used for both access and modification
    // time.
    const qint64 when = QDateTime::currentSecsSinceEpoch() - seconds;
    const timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace FileTree
