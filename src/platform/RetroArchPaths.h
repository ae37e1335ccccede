#pragma once

#include <QString>

// Where RetroArch keeps its files on Linux, and where its cores and executable may be.
// Computed on every call from the environment; nothing is cached.
namespace RetroArchPaths {
// RetroArch's own folder: $XDG_CONFIG_HOME/retroarch.
QString baseDir();
// Its settings file: baseDir() + "/retroarch.cfg".
QString settingsFile();
// Per-core options, overrides and remaps live below baseDir() + "/config".
QString configDir();
// baseDir() + "/shaders".
QString shadersDir();
// Cores installed for the user: baseDir() + "/cores".
QString coresDir();
// RetroArch's default system (BIOS) folder: baseDir() + "/system".
QString systemDir();
// The system folder of the Flatpak build of RetroArch.
QString flatpakSystemDir();
// Cores installed by the distribution's packages: /usr/lib/<multiarch>/libretro.
QString systemCoresDir();
// The RetroArch that Zorvane installs: its AppDir in the application-support folder.
QString installedAppDir();
// The entry point of that AppDir.
QString installedExecutable();
} // namespace RetroArchPaths
