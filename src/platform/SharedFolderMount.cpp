/*
 * Keeps a single folder and mount point pair in a text file. remember() replaces the pair, and
 * recalled() answers only for the folder recorded.
 */
#include "platform/SharedFolderMount.h"

#include "platform/AppPaths.h"
#include "platform/FileSystem.h"

#include <QFileInfo>

namespace SharedFolderMount {
namespace {

// Two lines: the folder, then its mount point.
QStringList linesOf(const QString& file, const FileSystem& files)
{
    const FileResult<QByteArray> text = files.readAll(file);
    if (!text.ok())
        return {};
    // The closing newline yields a third, empty part: "/mnt/nas/saves", "/mnt/nas", "". Hence
    // recalled() asks for at least two lines, not exactly two.
    return QString::fromUtf8(*text).split(u'\n');
}

} // namespace

QString defaultFile()
{
    return AppPaths::appSupportPath() + QStringLiteral("/SharedFolderMount.txt");
}

std::optional<QString> recalled(const QString& folder, const QString& file, const FileSystem& files)
{
    const QStringList lines = linesOf(file, files);
    if (lines.size() < 2 || lines[0] != folder || lines[1].isEmpty())
        return std::nullopt;
    return lines[1];
}

void remember(const QString& folder, const QString& mountPoint, const QString& file, FileSystem& files)
{
    // With no matching record, recalled() gives nullopt, which equals no string, so the pair is
    // written.
    if (recalled(folder, file, files) == mountPoint)
        return;
    // Best effort: without it, only fstab tells an unmounted share.
    if (files.createFolder(QFileInfo(file).path()).ok())
        files.writeAtomically(file, (folder + u'\n' + mountPoint + u'\n').toUtf8());
}

} // namespace SharedFolderMount
