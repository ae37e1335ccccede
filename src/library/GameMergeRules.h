#pragma once

#include "core/Game.h"

// Field-by-field rules for when a freshly scanned record meets a record the user
// already owns. Pure functions: the arguments are never changed.

// True when any of the user-editable metadata fields differ (title, original title,
// description, genre, theme, origin, studio, developer, publisher, modes, release
// date, year, rating, press score). Ratings in stars, notes, media and statistics
// are not compared.
bool editableMetadataDiffers(const Game& game, const Game& other);

// `kept` with the user data of `other` folded in where `kept` lacks it; when `other`
// was edited by the user and `kept` was not, `other`'s edits win (never its title).
Game fillingMissingUserData(const Game& kept, const Game& other);

// The scanned record `scanned` carrying over what the user owns in the library record
// `old`: ratings, note, source, flags, statistics, canonical title, the chosen core
// and, when `old` was edited by the user, its edited metadata.
Game preservingUserData(const Game& scanned, const Game& old);

// Helpers shared by the library rules.
namespace GameText {
// Empty after trimming white space and new lines.
bool isBlank(const QString& text);
bool isBlank(const std::optional<QString>& text);
// Trims spaces and tabs only (new lines are kept).
QString trimmedOfBlanks(const QString& text);
} // namespace GameText
