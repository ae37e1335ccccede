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
    std::optional<QString> rootLocation; // the root with links resolved
    ScanRootStatus rootStatus = ScanRootStatus::ok;
    QHash<QString, ScanFolderStatus> folderStatuses;
    QStringList unreliablePaths; // folders whose contents could not be read completely
    // The same folders where they lie (links resolved), each once: what the user is told about.
    QStringList unreadableFolders;
    QStringList vanishedFolders; // folders that disappeared
    // ROMs and folders skipped because their names are not valid UTF-8, bytes escaped. They
    // never stop pruning: no game can have such a path.
    QStringList undecodableNames;

    // One short line for the final scan message; nullopt when the scan was complete.
    std::optional<QString> issueSummary() const;
    // The folders that could not be read completely, below the root where they lie there (either
    // spelling of it), the first few by name and the rest counted; nullopt when there are none.
    std::optional<QString> unreadableFolderList() const;
    // What the user should do about skipped names; nullopt when there are none.
    std::optional<QString> renameNotice() const;
};
