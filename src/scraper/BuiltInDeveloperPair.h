#pragma once

#include "scraper/ScreenScraperCredentials.h"

#include <optional>

// The developer pair given to the build (CMake cache variables ZORVANE_SCREENSCRAPER_DEVID and
// ZORVANE_SCREENSCRAPER_DEVPASSWORD); none unless both are set. It is never written anywhere.
namespace BuiltInDeveloperPair {

std::optional<ScreenScraperCredentials> value();

// Puts another pair in place of the built one (tests); resetForTesting() restores the built one.
void replaceForTesting(const std::optional<ScreenScraperCredentials>& pair);
void resetForTesting();

} // namespace BuiltInDeveloperPair
