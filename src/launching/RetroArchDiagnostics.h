#pragma once

#include "launching/CoreResolver.h"

#include <QString>

// The short report of what the launcher finds, for the RetroArch diagnostics window: the engine,
// four sample cores and the two Neo Geo fallback overlays, one per line.
namespace RetroArchDiagnostics {
QString diagnostics(const QStringList& executableCandidates = CoreResolver::retroArchExecutableCandidates(),
                    const CoreResolver::CoreFolders& coreFolders = CoreResolver::currentCoreFolders());
} // namespace RetroArchDiagnostics
