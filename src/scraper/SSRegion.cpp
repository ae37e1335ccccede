/*
 * Looks up a region code in a fixed table to give its flag or English name, with a fallback for
 * codes not listed.
 */
#include "scraper/SSRegion.h"

#include <array>

namespace SSRegion {
namespace {

struct Region {
    const char16_t* code;
    const char16_t* flag;
    const char16_t* englishName;
};

constexpr std::array<Region, 4> regions{{
    {u"wor", u"\U0001F30D", u"World"},
    {u"us", u"\U0001F1FA\U0001F1F8", u"USA"},
    {u"eu", u"\U0001F1EA\U0001F1FA", u"Europe"},
    {u"jp", u"\U0001F1EF\U0001F1F5", u"Japan"},
}};

// The pointer refers to the static table, so it stays valid and must not be freed.
const Region* find(const QString& code)
{
    for (const Region& region : regions) {
        if (code == QStringView(region.code))
            return &region;
    }
    return nullptr;
}

} // namespace

QString flag(const QString& code)
{
    if (const Region* region = find(code))
        return QString::fromUtf16(region->flag);
    return QStringLiteral(u"\U0001F3F3\uFE0F");
}

QString englishName(const QString& code)
{
    if (const Region* region = find(code))
        return QString::fromUtf16(region->englishName);
    // An unlisted code still gives readable text: "fr" becomes "FR", and an empty code stays
    // empty.
    return code.toUpper();
}

} // namespace SSRegion
