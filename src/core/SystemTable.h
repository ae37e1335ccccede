#pragma once

#include "core/ConsoleType.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Everything the program knows about one of the 29 systems, keyed by its canonical ROM folder
// name. The rules of the scanner, the systems catalogue, the media lookup, the metadata
// catalogue, the BIOS placement and the overlays all read it here.
struct SystemEntry {
    ConsoleType::Value type; // its case in the systems catalogue
    QString id;              // the raw value of that case ("neogeo")
    QString folder;          // canonical folder name under the ROM root ("NeoGeoAES")
    QString system;          // display name, the value of Game::system ("Neo Geo")
    QString logo;            // name of the logo image asset
    QString core;            // default libretro core of a newly scanned game
    QString developer;       // manufacturer, the developer placeholder of a newly scanned game
    bool hasMaker;           // false when `developer` names no manufacturer (OpenBOR's homebrew)
    QStringList aliases;     // other folder names the user may give the folder
    QStringList extensions;  // file extensions the scanner accepts there (lower case, no period)

    // Sub-folders of "Covers" tried for a ROM of the system, in order, and those of "Thumbs" and
    // "Manuals"; empty when only the name of the folder holding the ROM is tried.
    QStringList coverFolders;
    QStringList thumbFolders;
    // Aliases that, when they name the folder holding the ROM, are tried before the other names.
    QStringList mediaAliasesFirst;

    QString catalogueFile;  // metadata catalogue file, without ".json"; empty for none
    int catalogueLoadOrder; // place of that file in the load order; 0 when no such file ships

    QStringList bios; // BIOS file names a launch looks for, in order; empty for none

    QString overlayFolder;           // the system's folder in "Overlay"; empty for none
    QStringList overlayExtraFolders; // paths below "Overlay" configured right after that folder
    int overlayOrder;                // place of the folder in the overlay configuration pass; 0 for none
    QString overlayFile;             // base name of the system's own overlay ("saturn" for saturn.cfg)

    int coreSystemOrder; // place among the 11 first systems, whose folders show that ROMs are set up; 0 for
                         // others

    // The names each rule that tells a system from a text knows it by, lower case. A "words"
    // column is matched when the text contains the name, a "names" column when the text equals
    // it; each rule keeps its own reading of the text and its own order of the systems.
    QStringList launchWords; // the BIOS choice and the core of a disc image
    QStringList launchNames;
    QStringList coreWords; // the core chosen from the system name, and the cores fixed over any other
    QStringList coreNames;
    QStringList overlayWords;       // which folder of "Overlay" holds a game's own overlays
    QStringList overlayFileWords;   // which system overlay file a name stands for (no blanks, "-", "_")
    QStringList overlayFileCdWords; // ... when "cd" is in the name too
    QStringList overlayFileNames;
    QStringList catalogueWords; // which metadata catalogue file a name reads (no blanks, "-", "_")
    QStringList catalogueNames;
    QString aliasKey;               // the system's key in the game aliases file; empty for none
    QStringList aliasSynonyms;      // names (no blanks) that stand for that key
    int screenScraperId;            // the system's id at ScreenScraper; 0 for none
    QStringList screenScraperNames; // names (no blanks, "-", "_") that give that id
    QStringList wikidataWords;      // which platform keywords an online lookup filters by
    QStringList wikidataNames;
    QStringList wikidataKeywords;
    QStringList coverWords; // which cover folder group of the game browser a name belongs to
};

// The fixed table of the 29 systems and the name rules built on it. Everything here is
// read-only after first use and safe from any thread.
namespace SystemTable {

// The 29 systems in the order the ROM root is walked.
const QList<SystemEntry>& entries();
// The entry whose canonical folder name equals `folder` exactly.
const SystemEntry* entry(const QString& folder);
// The entry of a real system of the catalogue (not favorites or recentlyPlayed).
const SystemEntry& of(ConsoleType type);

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
// Display name -> manufacturer, for the systems that have one (28 pairs: OpenBOR has none).
const QHash<QString, QString>& scanPlaceholderDeveloper();

// The systems that have a place in an order column (catalogueLoadOrder, overlayOrder,
// coreSystemOrder), in that order.
QList<const SystemEntry*> inOrderOf(int SystemEntry::*order);
// The canonical folders of the 11 first systems, in their order.
const QStringList& coreSystemFolders();

} // namespace SystemTable
