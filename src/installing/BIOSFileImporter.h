#pragma once

#include "platform/LocalFileSystem.h"
#include "platform/OpenPanel.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Files the user picked, filed under the BIOS names a system still lacks and installed into its
// BIOS folder through the staged installer. Synchronous; keeps no state.
namespace BIOSFileImporter {

struct Result {
    QSet<QString> filled;                // the names written into the destination, as on disk
    std::optional<QString> errorMessage; // the last failure of the batch
};

// Each picked file, in order, takes the first still-missing name equal to its own ignoring letter
// case, else the first still-missing name; once every missing name is taken, further files keep
// their own names unless an item of that name already exists. A file that is not a plausible
// BIOS file is refused. A failure skips that file and the batch goes on; all failures come back
// in the result, never as exceptions. Nothing is done when nothing was picked or nothing is missing.
Result importPickedFiles(const QStringList& pickedPaths, const QString& destination,
                         const QStringList& stillMissing, FileSystem& files = LocalFileSystem::shared());

// Asks through `panel` for any number of files and imports them as above; nullopt when the dialog
// was cancelled.
std::optional<Result> pickAndImport(OpenPanel& panel, const QString& destination,
                                    const QStringList& stillMissing);

} // namespace BIOSFileImporter
