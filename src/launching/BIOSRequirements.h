#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The BIOS files the cores need: which names a system expects, where they are looked for,
// where they are placed so that RetroArch finds them, and when a file counts as present.
//
// Files are placed in the BIOS folder ("BIOS" in the shared saves folder, RetroArch's
// system_directory) and counted there only under their exact expected names, since the cores
// look them up case-sensitively. In the other searched folders a file may be found ignoring
// letter case; it is then placed under the expected name.
namespace BIOSRequirements {
// Folders below the shared saves folder.
QString biosFolder();
QString neoCDFolder();
QString naomiFolder();
QString fbneoFolder();

// The names a system expects, in order (empty when it needs none). The ROM path and the core
// path decide for a few systems.
QStringList expectedBIOSFileNames(const QString& system, const std::optional<QString>& romPath,
                                  const std::optional<QString>& corePath);

// An arcade system that runs Neo Geo sets; the name in lower case.
bool isNeoGeoArcadeSystem(const QString& lowerName);

// The folders searched for a system's files, in order.
QStringList biosLocations(const QString& system);
// The BIOS folder and RetroArch's own system folders (native and Flatpak), in order.
QStringList biosSystemDirectories();
// The folder that receives a system's BIOS files.
QString biosImportDestination(const QString& system);

// A plausible BIOS file is a file of 1024 bytes or more; nothing else is checked.
bool isPlausibleBIOSFile(const QString& path);
// The plausible file for the name in the folder: the exact name, or in a folder outside the
// BIOS folder also a name that differs only in letter case (the exact name first, then the
// others in code-point order); nullopt when there is none.
std::optional<QString> findBIOSFile(const QString& name, const QString& folder);

// Any plausible ".bin" or ".rom" file (any letter case) anywhere below the Neo Geo CD folder.
bool hasNeoCDBIOS();
// Whether a launch of the system needs every expected file (Amiga CD32) rather than any one.
bool needsAllBIOSFiles(const QString& system);
// Every name is found in one of the folders (true for no names).
bool hasAllBIOSFiles(const QStringList& names, const QStringList& folders);
// At least one name is found in one of the folders (true for no names).
bool hasAnyBIOSFile(const QStringList& names, const QStringList& folders);

// How a placement copies and renames files; replaced in tests. Each returns false and sets the
// error text on failure.
struct FileOperations {
    std::function<bool(const QString& from, const QString& to, QString* error)> copy;
    std::function<bool(const QString& from, const QString& to, QString* error)> rename;
};
FileOperations defaultFileOperations();

// Places every expected name found in the folders into the system's destination folder, under
// its exact name, unless a plausible file is already there. A copy lands under a hidden name
// first and replaces the target only once complete, so a failure never loses the file in
// place. Failures are logged, never reported.
void copyBIOSIntoRetroArchSystemDirectory(const QStringList& names, const QStringList& folders,
                                          const QString& system,
                                          const FileOperations& operations = defaultFileOperations());
} // namespace BIOSRequirements
