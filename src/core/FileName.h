#pragma once

#include <QString>
#include <QStringView>

// How a path's last component divides into a base name and an extension: the extension is what
// follows the component's last period. A period that starts the name begins no extension
// (".cue" has none); a name ending in a period has an empty one ("a." is "a" and "").
namespace FileName {
// The index in `path` of the period that starts the extension; -1 when there is none.
qsizetype extensionDot(QStringView path);
// The extension as written; empty when there is none.
QString extension(QStringView path);
// The extension in lower case.
QString lowerExtension(QStringView path);
// The whole path without the extension and its period.
QString withoutExtension(QStringView path);
// The last component without the extension and its period.
QString baseName(QStringView path);
// The last component up to its last period, a leading one included: empty for ".zip", else the
// base name. The name RetroArch gives a game's files, and the one media files are named after.
QString nameBeforeLastPeriod(QStringView path);

// The most bytes a name in a folder takes on Linux file systems.
constexpr qsizetype maximumNameBytes = 255;
// What keeps a name from naming an item in a folder, whichever the folder: a NUL character (the
// system would read the name only up to it), or more than maximumNameBytes bytes in UTF-8.
enum class Unfit { none, nul, tooLong };
Unfit unfitName(QStringView name);
// The bytes the name takes in UTF-8.
qsizetype nameBytes(QStringView name);
} // namespace FileName
