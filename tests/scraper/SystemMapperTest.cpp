/*
 * Pins down how system names turn into numeric ids, first with a table of spellings and unknown
 * names, then with a sweep over the console types.
 */
#include "core/ConsoleType.h"
#include "scraper/ScreenScraperSystemMapper.h"

#include <gtest/gtest.h>

TEST(ScreenScraperSystemMapper, NamesInAnySpellingFindTheirId)
{
    // Case, blanks, hyphens and underscores don't count: three spellings of Neo Geo AES all give
    // 142. A name made only of separators finds nothing, like the empty one.
    const std::vector<std::pair<const char*, std::optional<int>>> cases{
        {"Neo-Geo_AES", 142},
        {"NEO GEO AES", 142},
        {"neogeoaes", 142},
        {"Sega Genesis", 1},
        {"PlayStation 1", 57},
        {"Game Boy Color", 10},
        {"famicom", 106},
        {"nes", 3},
        {"3DO", 29},
        {"Nintendo 3DS", 17},
        {"WonderSwan Color", 46},
        {"megadrive2", std::nullopt},
        {"openbor", std::nullopt},
        {"favorites", std::nullopt},
        {"", std::nullopt},
        {" - _", std::nullopt},
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(ScreenScraperSystemMapper::systemID(QString::fromUtf8(name)), id) << name;
}

TEST(ScreenScraperSystemMapper, EveryRealSystemHasAnIdButOpenBOR)
{
    for (const ConsoleType console : ConsoleType::allCases()) {
        // Three types are exempt. A type added to allCases() fails here until it has an id or
        // joins them.
        const bool expected = console != ConsoleType::favorites && console != ConsoleType::recentlyPlayed &&
                              console != ConsoleType::openbor;
        EXPECT_EQ(ScreenScraperSystemMapper::systemID(console.rawValue()).has_value(), expected)
            << console.rawValue().toStdString();
    }
}
