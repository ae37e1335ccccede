/*
 * Maps media kinds to the service's names and back by searching one small table, which also
 * supplies the list of all kinds.
 */
#include "scraper/SSMediaType.h"

#include <array>
#include <utility>

namespace SSMediaTypes {
namespace {

// The rows follow the enum's declaration order, which allCases() passes on. A new kind needs a row
// here and a larger array size; without the row it has no raw value and is not listed.
constexpr std::array<std::pair<SSMediaType, const char16_t*>, 10> rawValues{{
    {SSMediaType::boxFront, u"box-2D"},
    {SSMediaType::box3D, u"box-3D"},
    {SSMediaType::wheel, u"wheel-hd"},
    {SSMediaType::video, u"video-normalized"},
    {SSMediaType::screenshot, u"ss"},
    {SSMediaType::titleScreen, u"sstitle"},
    {SSMediaType::fanart, u"fanart"},
    {SSMediaType::marquee, u"screenmarquee"},
    {SSMediaType::cartridge, u"support-2D"},
    {SSMediaType::manual, u"manuel"},
}};

} // namespace

QString rawValue(SSMediaType type)
{
    for (const auto& [candidate, raw] : rawValues) {
        if (candidate == type)
            return QString::fromUtf16(raw);
    }
    return {};
}

std::optional<SSMediaType> fromRawValue(const QString& rawValue)
{
    for (const auto& [type, raw] : rawValues) {
        if (rawValue == QStringView(raw))
            return type;
    }
    return std::nullopt;
}

const QList<SSMediaType>& allCases()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QList<SSMediaType> cases = [] {
        QList<SSMediaType> list;
        for (const auto& entry : rawValues)
            list.append(entry.first);
        return list;
    }();
    return cases;
}

} // namespace SSMediaTypes
