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

    // One short line for the final scan message; nullopt when the scan was complete.
    std::optional<QString> issueSummary() const;
};
