#pragma once

#include "core/Game.h"

#include <QList>
#include <QString>

#include <functional>

// A copy of the library kept in the ROM root ("Zorvane/Library.json") so the ROM
// folder carries its curated metadata to another machine. Paths in it are relative
// to the root; play statistics, favourites, completion and notes stay behind.
namespace PortableLibrary {

// Writes the copy of the games whose ROMs lie under `root`. With no such game nothing
// is written and an older copy stays; a copy that holds the same text already is not
// rewritten. Failures are logged, never reported. A new text is put in place only once
// `mayReplace`, when given, answers true; it may wait for that answer, and on false the text
// is dropped and the older copy stays.
void exportLibrary(const QList<Game>& games, const QString& root,
                   const std::function<bool()>& mayReplace = {});

// Reads the copy back with absolute paths, keeping only the games whose ROM file
// exists. Stored paths that are absolute, start with "~" or climb out with ".." are
// refused. Empty when there is no usable copy.
QList<Game> load(const QString& root);

} // namespace PortableLibrary
