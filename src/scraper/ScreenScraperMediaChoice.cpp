/*
 * Picks, for each kind of media asked for, one address out of the list a game carries.
 * getMediaURLs walks the requested kinds and hands each kind's list of accepted names to
 * firstAddress, which asks findBestMedia for the best region of one name at a time. The order of
 * the constant arrays is therefore the order of preference: names are the outer choice, regions
 * the inner one. Nothing is kept between calls.
 */
#include "scraper/ScreenScraperMediaChoice.h"

#include <array>
#include <span>

namespace ScreenScraperMediaChoice {
namespace {

using Names = std::span<const char16_t* const>;

// The order matters: an earlier name wins even when a later one fits the region better. Not strict
// and preferring "eu", a "wheel-hd" for "jp" is taken before a "wheel" for "eu".
constexpr std::array<const char16_t*, 6> wheelNames{u"wheel-hd",    u"wheel",         u"wheel-carbon",
                                                    u"wheel-steel", u"screenmarquee", u"marquee"};
constexpr std::array<const char16_t*, 4> videoNames{u"video-normalized", u"video", u"video-normalized-eu",
                                                    u"video-normalized-us"};
constexpr std::array<const char16_t*, 2> screenshotNames{u"ss", u"screenshot"};
constexpr std::array<const char16_t*, 3> titleScreenNames{u"sstitle", u"ss-title", u"title-screenshot"};
constexpr std::array<const char16_t*, 2> fanartNames{u"fanart", u"fan-art"};
constexpr std::array<const char16_t*, 3> marqueeNames{u"screenmarquee", u"marquee", u"screen-marquee"};
constexpr std::array<const char16_t*, 3> cartridgeNames{u"support-2D", u"support-2d", u"cartridge"};
constexpr std::array<const char16_t*, 2> manualNames{u"manuel", u"manual"};
constexpr std::array<const char16_t*, 3> box3DNames{u"box-3D", u"box-3d", u"Box-3D"};
constexpr std::array<const char16_t*, 5> boxFrontNames{u"box-2D", u"box-2d", u"Box-2D", u"boxfront",
                                                       u"cover"};

// The regions a strict search for "eu" accepts, tried from the left: with only "fr" and "it" on
// offer, "it" is taken.
constexpr std::array<const char16_t*, 14> strictEuropeRegions{
    u"eu", u"it", u"uk", u"fr", u"de", u"sp", u"nl", u"pt", u"se", u"dk", u"fi", u"no", u"gr", u"pl"};
constexpr std::array<const char16_t*, 2> strictAmericaRegions{u"us", u"ame"};
// Tried after the preferred region and "wor" when the search is not strict.
constexpr std::array<const char16_t*, 3> fallbackRegions{u"jp", u"eu", u"us"};

// The accepted names of a kind other than the cover, in the order tried.
Names acceptedNames(SSMediaType type)
{
    switch (type) {
    case SSMediaType::wheel:
        return wheelNames;
    case SSMediaType::video:
        return videoNames;
    case SSMediaType::screenshot:
        return screenshotNames;
    case SSMediaType::titleScreen:
        return titleScreenNames;
    case SSMediaType::fanart:
        return fanartNames;
    case SSMediaType::marquee:
        return marqueeNames;
    case SSMediaType::cartridge:
        return cartridgeNames;
    case SSMediaType::manual:
        return manualNames;
    // getMediaURLs handles covers itself because they draw on two name lists, so an empty list
    // here means that no name is tried.
    case SSMediaType::boxFront:
    case SSMediaType::box3D:
        break;
    }
    return {};
}

bool matches(const SSMedia& media, const QString& type, QStringView region)
{
    // Media without a region never match here, not even an empty preferred region; only the last
    // loop of findBestMedia can return them.
    return media.type == type && media.region && *media.region == region;
}

std::optional<SSMedia> firstMatching(const QList<SSMedia>& medias, const QString& type, QStringView region)
{
    // List order breaks ties: of two media with the same name and region, the first is taken.
    for (const SSMedia& media : medias) {
        if (matches(media, type, region))
            return media;
    }
    return std::nullopt;
}

// An absolute address with a host; whether it may be fetched is the download's decision.
std::optional<QUrl> usableUrl(const std::optional<SSMedia>& media)
{
    if (!media || !media->url || media->url->isEmpty())
        return std::nullopt;
    // Strict parsing makes a malformed address invalid instead of letting the URL class repair it,
    // so the next name gets its turn.
    const QUrl url(*media->url, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// The first name that gives an address.
std::optional<QUrl> firstAddress(const QList<SSMedia>& medias, Names names, const QString& region,
                                 bool strict)
{
    // Each name gets one candidate. When that one has no usable address, the search moves on to
    // the next name, not to another region of the same name.
    for (const char16_t* name : names) {
        if (const auto url = usableUrl(findBestMedia(medias, QString::fromUtf16(name), region, strict)))
            return url;
    }
    return std::nullopt;
}

} // namespace

std::optional<SSMedia> findBestMedia(const QList<SSMedia>& medias, const QString& type,
                                     const QString& preferredRegion, bool strict)
{
    if (strict) {
        // The parameter is generic because the two region arrays differ in length and so in type.
        const auto search = [&](auto regions) -> std::optional<SSMedia> {
            for (const char16_t* region : regions) {
                if (auto media = firstMatching(medias, type, QStringView(region)))
                    return media;
            }
            return std::nullopt;
        };
        if (preferredRegion == u"eu")
            return search(strictEuropeRegions);
        if (preferredRegion == u"us")
            return search(strictAmericaRegions);
        // Strict with another region has no group of relatives: "fr" accepts "fr" alone, although
        // a strict "eu" would accept "fr" as well.
        return firstMatching(medias, type, preferredRegion);
    }
    if (auto media = firstMatching(medias, type, preferredRegion))
        return media;
    if (auto media = firstMatching(medias, type, u"wor"))
        return media;
    for (const char16_t* region : fallbackRegions) {
        // Already tried above, so a second pass over the list could not find anything.
        if (preferredRegion == QStringView(region))
            continue;
        if (auto media = firstMatching(medias, type, QStringView(region)))
            return media;
    }
    // Last resort, reached by media of regions outside the lists and by media that name no region.
    for (const SSMedia& media : medias) {
        if (media.type == type)
            return media;
    }
    return std::nullopt;
}

QMap<SSMediaType, QUrl> getMediaURLs(const SSGame& game, const QSet<SSMediaType>& mediaTypes,
                                     const QString& preferredRegion, bool strict)
{
    QMap<SSMediaType, QUrl> urls;
    // A game without a media list gives an empty map, the same answer as a list in which nothing
    // fits.
    if (!game.medias)
        return urls;
    const QList<SSMedia>& medias = *game.medias;
    // The set has no fixed order, so the result must not depend on which kind comes first. The two
    // cover kinds run the same code for that reason.
    for (const SSMediaType type : mediaTypes) {
        if (type == SSMediaType::boxFront || type == SSMediaType::box3D) {
            // When both cover kinds are requested, the second is skipped once the first has given
            // an address; otherwise both could end up in the map.
            if (urls.contains(SSMediaType::boxFront) || urls.contains(SSMediaType::box3D))
                continue;
            // The key tells which box was found, not which was requested: asking for boxFront when
            // the game has a "box-3D" gives an entry under box3D. Callers must look for both keys.
            if (const auto url = firstAddress(medias, box3DNames, preferredRegion, strict))
                urls.insert(SSMediaType::box3D, *url);
            else if (const auto front = firstAddress(medias, boxFrontNames, preferredRegion, strict))
                urls.insert(SSMediaType::boxFront, *front);
            continue;
        }
        // A kind with no usable address gets no entry, so a missing key means there is nothing to
        // download.
        if (const auto url = firstAddress(medias, acceptedNames(type), preferredRegion, strict))
            urls.insert(type, *url);
    }
    return urls;
}

} // namespace ScreenScraperMediaChoice
