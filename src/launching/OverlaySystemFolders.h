#pragma once

#include <QString>
#include <QStringList>

// Finds the overlay folders that stand for a system folder name, as the overlay generator and
// diagnostics need them (an `OverlayResolver::SystemFolderFinder`).
namespace OverlaySystemFolders {

// The names, in code-point order, of the directories directly inside `folder` whose name equals
// `systemFolderName` or one of the system table's folder aliases of it, ignoring letter case.
// Empty when the folder cannot be listed or nothing matches.
QStringList find(const QString& folder, const QString& systemFolderName);

} // namespace OverlaySystemFolders
