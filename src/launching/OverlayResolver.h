#pragma once

#include "launching/GameAliasManager.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Which overlay configuration (".cfg" below "Overlay" in the ROM root) a game gets at launch.
// Nothing is cached: every call reads the overlay tree again.
namespace OverlayResolver {

struct Eligibility {
    bool allowed = false;
    // Folder of "Overlay" holding the system's per-game files; none means the whole tree.
    std::optional<QString> gameSearchSubfolder;

    bool operator==(const Eligibility&) const = default;
};

// Lower-cased file base name -> absolute path of the ".cfg" file.
using OverlayIndex = QHash<QString, QString>;

// The names, as on disk, of the folders directly inside `folder` that belong to a system
// folder name, ignoring letter case and including the system's folder aliases.
using SystemFolderFinder = std::function<QStringList(const QString& folder, const QString& systemFolderName)>;

// The launch entry: the overlay for a ROM, or none. Reads the ROM root preference.
std::optional<QString> resolveOverlayPath(const QString& romPath, const QString& system,
                                          const QString& gameTitle,
                                          const SystemFolderFinder& findSystemFolders,
                                          const GameAliasManager& aliases = GameAliasManager::shared());

Eligibility overlayEligibility(const QString& system);

// Every ".cfg" below `folder` (hidden entries skipped, folder links not followed).
OverlayIndex overlayCfgIndex(const QString& folder);
OverlayIndex mergedOverlayCfgIndex(const QStringList& folders);

// The names a game's per-game overlay file may have, in order of preference: the title's
// variations when title and system are known, else the ROM name's letter-case forms; then the
// ROM name without separators.
QStringList overlayCandidateNames(const QString& romPath, const QString& system, const QString& gameTitle,
                                  const GameAliasManager& aliases);

// Shallower paths win; among equally deep ones the smaller path in code-point order.
bool overlayPathOutranks(const QString& path, const QString& other);

// The name without (…) and […] groups, lower-cased, letters, marks and digits only.
QString overlayMatchKey(const QString& name);

// The name without blanks, "_" and "-" when that differs from the name and is not empty.
QStringList joinedNameVariants(const QString& name);

// Match key -> path of the best-ranked file with that key.
using MatchKeyIndex = QHash<QString, QString>;
MatchKeyIndex matchKeyIndex(const OverlayIndex& index);

// First the candidates by exact (lower-cased) key, then by match key.
std::optional<QString> searchForOverlay(const QStringList& variations, const OverlayIndex& index);
// The same search over an index whose match keys were built once, for callers that search one
// index for many games.
std::optional<QString> searchForOverlay(const QStringList& variations, const OverlayIndex& index,
                                        const MatchKeyIndex& byMatchKey);

QString canonicalOverlaySystemName(const QString& system);

// The system's own overlay (megadrive.cfg, neogeo.cfg ...); CD systems fall back to their cartridge system.
std::optional<QString> systemLevelOverlayPath(const QString& system, const OverlayIndex& index);

// The Neo Geo overlay of the ROM root, for diagnostics.
std::optional<QString> resolveOverlayFallback(bool isCD);

} // namespace OverlayResolver
