#pragma once

#include <QString>

// Where Zorvane keeps its files on Linux (XDG folders).
namespace AppPaths {
// $XDG_DATA_HOME/Zorvane; not created here.
QString appSupportPath();
// $XDG_CONFIG_HOME/Zorvane/Zorvane.conf
QString settingsFilePath();
// Documents/Zorvane
QString documentsFolder();
// $XDG_CACHE_HOME/Zorvane: files the program can make again; not created here.
QString cacheFolder();
// $XDG_CACHE_HOME/Zorvane/tmp: parent of fresh work folders (downloads, extractions).
QString workFolderParent();
} // namespace AppPaths
