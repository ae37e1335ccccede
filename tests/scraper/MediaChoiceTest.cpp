/*
 * Checks how one address per wanted media kind is picked from a game's media list, by type name,
 * region and the strict setting. Each row builds a game from short literals, asks for a set of
 * kinds and compares the resulting map, flattened to text, with the expected list. No network or
 * file is involved.
 */
#include "scraper/ScreenScraperMediaChoice.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using namespace ScreenScraperMediaChoice;
using Type = SSMediaType;

// Plain pointers let a table row spell out a media entry in braces; gameWith turns them into an
// SSMedia.
struct M {
    const char* type;
    const char* region; // nullptr: none
    const char* url;    // nullptr: none
};

SSGame gameWith(std::initializer_list<M> medias)
{
    SSGame game;
    // Gives the game a list even when no entry follows, which is a different state from the SSGame
    // without one used in the last check.
    game.medias = QList<SSMedia>{};
    for (const M& m : medias) {
        SSMedia media;
        media.type = QString::fromUtf8(m.type);
        // A null region or address leaves the field unset instead of setting it to an empty
        // string.
        if (m.region)
            media.region = QString::fromUtf8(m.region);
        if (m.url)
            media.url = QString::fromUtf8(m.url);
        game.medias->append(media);
    }
    return game;
}

// The chosen kinds and addresses, as "kind=url" in kind order.
QStringList chosen(const QMap<SSMediaType, QUrl>& urls)
{
    QStringList result;
    // A QMap iterates in key order, so the text comes out the same however the media or the wanted
    // kinds were listed. Expected lists with several entries must follow the order of the kinds.
    for (auto it = urls.cbegin(); it != urls.cend(); ++it)
        result.append(SSMediaTypes::rawValue(it.key()) + u'=' + it.value().toString());
    return result;
}

} // namespace

TEST(ScreenScraperMediaChoice, ChoosesOneAddressPerKind)
{
    struct Case {
        const char* name;
        SSGame game;
        QSet<Type> types;
        const char* region;
        bool strict;
        QStringList expected;
    };
    // The fanart row shows the region order: jp is preferred but absent, world is absent too, and
    // of the fallbacks jp, eu, us the first present is eu, so br and us lose although they are
    // listed earlier. In the capitals row "BOX-3D" and "Wheel-HD" match nothing, so the box falls
    // back to "box-2D" and the wheel gives no entry at all. A strict choice would rather return
    // nothing than a cover from outside the region's group.
    const std::vector<Case> cases{
        {"front of another region when not strict",
         gameWith({{"box-2D", "jp", "https://m/jp.png"}}),
         {Type::boxFront},
         "wor",
         false,
         {"box-2D=https://m/jp.png"}},
        {"no cover of another region when strict",
         gameWith({{"box-2D", "jp", "https://m/jp.png"}}),
         {Type::boxFront},
         "wor",
         true,
         {}},
        {"strict eu takes eu before fr",
         gameWith({{"box-3D", "us", "https://m/us"},
                   {"box-3D", "fr", "https://m/fr"},
                   {"box-3D", "eu", "https://m/eu"}}),
         {Type::box3D},
         "eu",
         true,
         {"box-3D=https://m/eu"}},
        {"strict eu never takes us",
         gameWith({{"box-3D", "us", "https://m/us"}}),
         {Type::box3D},
         "eu",
         true,
         {}},
        {"strict us takes ame",
         gameWith({{"ss", "eu", "https://m/eu"}, {"ss", "ame", "https://m/ame"}}),
         {Type::screenshot},
         "us",
         true,
         {"ss=https://m/ame"}},
        {"three-dimensional box wins, once",
         gameWith({{"box-2D", "wor", "https://m/2d"}, {"box-3D", "jp", "https://m/3d"}}),
         {Type::boxFront, Type::box3D},
         "wor",
         false,
         {"box-3D=https://m/3d"}},
        {"a front asked for may come as a three-dimensional box",
         gameWith({{"Box-3D", "wor", "https://m/3d"}}),
         {Type::boxFront},
         "wor",
         false,
         {"box-3D=https://m/3d"}},
        {"other capitals never match",
         gameWith({{"BOX-3D", "wor", "https://m/a"},
                   {"Wheel-HD", "wor", "https://m/b"},
                   {"box-2D", "wor", "https://m/c"}}),
         {Type::box3D, Type::wheel},
         "wor",
         false,
         {"box-2D=https://m/c"}},
        {"wheel-hd without url falls back to wheel",
         gameWith({{"wheel-hd", "wor", nullptr}, {"wheel", "wor", "https://m/wheel"}}),
         {Type::wheel},
         "wor",
         false,
         {"wheel-hd=https://m/wheel"}},
        {"an address that is no URL moves on",
         gameWith({{"manuel", "wor", "not a url"}, {"manual", "wor", "https://m/manual.pdf"}}),
         {Type::manual},
         "wor",
         false,
         {"manuel=https://m/manual.pdf"}},
        {"preferred region, then world, then jp eu us, then any",
         gameWith({{"fanart", "br", "https://m/br"},
                   {"fanart", "us", "https://m/us"},
                   {"fanart", "eu", "https://m/eu"}}),
         {Type::fanart},
         "jp",
         false,
         {"fanart=https://m/eu"}},
        {"any region, none included",
         gameWith({{"sstitle", nullptr, "https://m/t"}}),
         {Type::titleScreen},
         "eu",
         false,
         {"sstitle=https://m/t"}},
        {"several kinds",
         gameWith({{"video-normalized", "wor", "https://m/v.mp4"},
                   {"screenmarquee", "wor", "https://m/mq"},
                   {"support-2D", "eu", "https://m/cart"}}),
         {Type::video, Type::marquee, Type::cartridge, Type::fanart},
         "eu",
         false,
         {"video-normalized=https://m/v.mp4", "screenmarquee=https://m/mq", "support-2D=https://m/cart"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chosen(getMediaURLs(c.game, c.types, QString::fromUtf8(c.region), c.strict)), c.expected);
    }
    // A game that never had a media list must give an empty map, as one without a match does.
    EXPECT_TRUE(getMediaURLs(SSGame{}, {Type::boxFront}, QStringLiteral("wor"), false).isEmpty());
}
