#pragma once

#include <QString>

// How games of a ScreenScraper system are looked up: arcade ROM sets by their set name, cartridge
// consoles and the Amiga by name variants, disc images first by digest, then by a text search.
enum class SystemCategory { arcade, consoleCart, amiga, discBased };

// The category of a ScreenScraper system id (every id not listed is a cartridge console).
SystemCategory categorize(int systemID);

// The case name, for log lines.
QString systemCategoryName(SystemCategory category);
