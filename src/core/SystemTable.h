#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One system the scanner recognises, keyed by its canonical ROM folder name.
struct SystemEntry {
    QString folder;         // canonical folder name under the ROM root ("NeoGeoAES")
    QString system;         // display name, the value of Game::system ("Neo Geo")
    QString core;           // default libretro core of a newly scanned game
    QString developer;      // manufacturer, the developer placeholder of a newly scanned game
    QStringList aliases;    // other folder names the user may give the folder
    QStringList extensions; // file extensions the scanner accepts there (lower case, no period)
};

// The fixed table of the 29 systems and the name rules built on it. Everything here is
// read-only after first use and safe from any thread.
namespace SystemTable {

// The 29 systems in the order the ROM root is walked.
const QList<SystemEntry>& entries();
// The entry whose canonical folder name equals `folder` exactly.
const SystemEntry* entry(const QString& folder);

// The aliases of a canonical folder name (exact match; empty for anything else).
QStringList folderAliases(const QString& canonicalFolder);
// The display name of the system whose canonical name or an alias equals `folderName`
// ignoring letter case (blanks and hyphens count).
std::optional<QString> systemDisplayName(const QString& folderName);
// The canonical folder name for `folderName` by the same rule, or `folderName` unchanged.
QString canonicalFolderKey(const QString& folderName);
// True when `developer` says nothing real about `system` (a display name, matched exactly):
// blank, "Unknown", "Various" or the system's manufacturer, ignoring letter case.
bool isPlaceholderDeveloper(const QString& developer, const QString& system);

// Canonical folder name -> display name (29 pairs).
const QHash<QString, QString>& canonicalSystemDisplayNames();
// Display name -> manufacturer (28 pairs: OpenBOR has none).
const QHash<QString, QString>& scanPlaceholderDeveloper();

} // namespace SystemTable
