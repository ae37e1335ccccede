#pragma once

#include "platform/FileManager.h"
#include "scanning/DirectoryEnumeration.h"
#include "scanning/ScanFolderStatus.h"

#include <functional>

// Walks folder trees for the scan and tells an unreadable folder from an empty one.
namespace DirectoryScanner {

// Lists one folder; takes the place of the file manager's listing when given.
using Lister = std::function<FileManager::Listing(const QString& folder)>;

// Lists the tree under `top` depth-first without recursion, following links to folders
// but each real folder once, so link cycles end. Never fails: listing errors become
// failures and shape the status.
DirectoryEnumeration enumerate(const QString& top,
                               const FileManager& fileManager = FileManager::defaultManager(),
                               const Lister& lister = {});

// Folder status of a failed listing's errno: only absent, permissionDenied, unavailable
// or ioError.
ScanFolderStatus classify(int errorNumber);

} // namespace DirectoryScanner
