#pragma once

#include "platform/LocalFileSystem.h"
#include "scanning/DirectoryEnumeration.h"
#include "scanning/ScanFolderStatus.h"

// Walks folder trees for the scan and tells an unreadable folder from an empty one.
namespace DirectoryScanner {

// Lists the regular files in the tree under `top` depth-first without recursion, following
// links to folders but each real folder once, so link cycles end; a link to a folder that holds
// `top` (the ROM root, "/") is not entered. Entries whose names are not valid UTF-8 are
// set apart, not entered. Never fails: listing errors become failures and shape the status.
DirectoryEnumeration enumerate(const QString& top, const FileSystem& files = LocalFileSystem::shared());

// Folder status of a failed listing's errno: only absent, permissionDenied, unavailable
// or ioError.
ScanFolderStatus classify(int errorNumber);

} // namespace DirectoryScanner
