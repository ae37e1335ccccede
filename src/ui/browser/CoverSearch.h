#pragma once

#include "platform/FolderIndex.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The cover of one ROM for the browser's centre pane: the media lookup's cover first, then the
// system group's cover folders under "Covers" in the ROM root, by the words of the group; the
// first candidate is kept.
namespace CoverSearch {

enum class Group { aes, cd, arcade };

// "cd" in the lower-cased system name wins over "arcade"; anything else is the AES group.
Group groupOf(const QString& system);
// Tests on a lower-cased file name with an image extension: its stem is the base, or the base
// followed by "_", "-" or a blank.
bool matchesBaseTokenized(const QString& lowerName, const QString& baseLower);
bool hasImageExtension(const QString& lowerName);

struct Seams {
    FolderIndex::Lister lister = FolderIndex::listFolder;
    std::function<bool(const QString& path)> exists;    // also true for a folder
    std::function<std::optional<QString>()> mediaCover; // the media lookup's answer
};

struct Result {
    QStringList candidates; // in order found, each path once
    std::optional<QString> kept;
    QString trace; // the console line; empty when the search never started
};

// `romRoot` empty: no ROM root, nothing is searched (never the working folder).
Result search(const QString& romPath, const QString& system, const QString& romRoot, const Seams& seams);

} // namespace CoverSearch
