#pragma once

#include <QString>

#include <optional>

class FileSystem;

// The mount point that held the configured shared folder when it was last available, kept in a
// small file so that it outlives a restart: a share mounted on a folder of its own leaves that
// folder behind, empty, when it is unmounted, and only this tells the two apart.
namespace SharedFolderMount {

// The file in the application-support folder.
QString defaultFile();

// The mount point recorded for `folder` in `file`; nullopt when none is recorded for that folder.
std::optional<QString> recalled(const QString& folder, const QString& file, const FileSystem& files);

// Records `mountPoint` as holding `folder`; the file is written only when that changes.
void remember(const QString& folder, const QString& mountPoint, const QString& file, FileSystem& files);

} // namespace SharedFolderMount
