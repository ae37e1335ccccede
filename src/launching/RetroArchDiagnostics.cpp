/*
 * Runs the launcher's own lookups for the engine, sample cores and fallback overlays, and puts
 * each result after a fixed label in one text.
 */
#include "launching/RetroArchDiagnostics.h"

#include "launching/OverlayResolver.h"

#include <QStringList>

namespace RetroArchDiagnostics {

QString diagnostics(const QStringList& executableCandidates, const CoreResolver::CoreFolders& coreFolders)
{
    // A lookup that finds nothing yields a placeholder instead of dropping its line, so the report
    // keeps its seven entries in a fixed order whatever is installed.
    const QString notFound = QStringLiteral("<not found>");
    const QString none = QStringLiteral("<none>");
    // The sample ROMs need not exist: only their extensions take part in the core choice.
    const auto core = [&](const char* hint, const char* rom, const char* system) {
        // Every sample name ends in an extension that goes with its hint, such as "/tmp/dummy.sfc"
        // for snes9x.
        return CoreResolver::resolveCorePath(QString::fromLatin1(hint), QString::fromLatin1(rom),
                                             QString::fromLatin1(system), coreFolders)
            .value_or(notFound);
    };
    const QStringList lines = {
        QStringLiteral("RetroArch: ") +
            CoreResolver::resolveRetroArchExecutable(executableCandidates).value_or(notFound),
        QStringLiteral("fbneo core: ") + core("fbneo", "/tmp/dummy.zip", "Neo Geo"),
        QStringLiteral("neocd core: ") + core("neocd", "/tmp/dummy.chd", "Neo Geo CD"),
        QStringLiteral("snes9x core: ") + core("snes9x", "/tmp/dummy.sfc", "SNES"),
        QStringLiteral("nestopia core: ") + core("nestopia", "/tmp/dummy.nes", "NES"),
        QStringLiteral("overlay AES: ") + OverlayResolver::resolveOverlayFallback(false).value_or(none),
        QStringLiteral("overlay CD: ") + OverlayResolver::resolveOverlayFallback(true).value_or(none),
    };
    // The separator goes only between entries, so the text has no trailing newline.
    return lines.join(u'\n');
}
} // namespace RetroArchDiagnostics
