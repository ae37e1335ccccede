#pragma once

#include "platform/FolderIndex.h"

#include <QString>

#include <functional>
#include <optional>

// The thumbnail that belongs to exactly one ROM: a picture beside it named "<rom>_thumb.<ext>",
// else the thumbnail media lookup's answer when its name names the same game.
namespace ThumbnailLookup {

// Both names lower-cased: the candidate is the base, the base and "_thumb", or the base followed
// by "_thumb", a blank, "_", "-" or "(" (never by a digit or a letter).
bool isStrictlySameGame(const QString& candidate, const QString& base);

// `listing` is the ROM folder's (nullopt when it cannot be listed); `mediaThumb` asks the media
// lookup, only when no picture lies beside the ROM.
std::optional<QString> resolveStrictThumbForROM(const QString& romPath,
                                                const std::optional<QList<FolderIndex::Entry>>& listing,
                                                const std::function<std::optional<QString>()>& mediaThumb);

} // namespace ThumbnailLookup
