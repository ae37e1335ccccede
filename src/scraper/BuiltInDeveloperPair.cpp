/*
 * Supplies the developer credentials compiled into the program, unless a test has put a
 * replacement in their place. All three functions go through one static record.
 */
#include "scraper/BuiltInDeveloperPair.h"

#ifndef ZORVANE_SCREENSCRAPER_DEVID
#define ZORVANE_SCREENSCRAPER_DEVID ""
#endif
#ifndef ZORVANE_SCREENSCRAPER_DEVPASSWORD
#define ZORVANE_SCREENSCRAPER_DEVPASSWORD ""
#endif

namespace BuiltInDeveloperPair {
namespace {

struct Replacement {
    // Kept apart from the pair so that a test can replace the built pair with none: active is then
    // true and the pair empty.
    bool active = false;
    std::optional<ScreenScraperCredentials> pair;
};

Replacement& replacement()
{
    static Replacement value;
    return value;
}

} // namespace

std::optional<ScreenScraperCredentials> value()
{
    if (replacement().active)
        return replacement().pair;
    const QString id = QString::fromUtf8(ZORVANE_SCREENSCRAPER_DEVID);
    const QString password = QString::fromUtf8(ZORVANE_SCREENSCRAPER_DEVPASSWORD);
    // Half a pair counts as none.
    if (id.isEmpty() || password.isEmpty())
        return std::nullopt;
    return ScreenScraperCredentials{id, password};
}

void replaceForTesting(const std::optional<ScreenScraperCredentials>& pair)
{
    replacement() = Replacement{true, pair};
}

void resetForTesting()
{
    replacement() = Replacement{};
}

} // namespace BuiltInDeveloperPair
