#pragma once

#include "scanning/ScanFolderStatus.h"
#include "scanning/ScanRootStatus.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// How healthy one scan was. Folder paths are spelled like the ROM paths stored in
// Game::rom, so they compare with them by equality and as a prefix followed by "/".
struct ScanReport {
    std::optional<QString> rootPath;
    ScanRootStatus rootStatus = ScanRootStatus::ok;
    QHash<QString, ScanFolderStatus> folderStatuses;
    QStringList unreliablePaths; // folders whose contents could not be read completely
    QStringList vanishedFolders; // folders that disappeared
    // ROMs and folders skipped because their names are not valid UTF-8, bytes escaped. They
    // never stop pruning: no game can have such a path.
    QStringList undecodableNames;

    // One short line for the final scan message; nullopt when the scan was complete.
    std::optional<QString> issueSummary() const;
    // The folders that could not be read completely, below the root where they lie there, the
    // first few by name and the rest counted; nullopt when there are none.
    std::optional<QString> unreadableFolderList() const;
    // What the user should do about skipped names; nullopt when there are none.
    std::optional<QString> renameNotice() const;
};
