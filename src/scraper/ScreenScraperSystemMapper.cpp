#include "scraper/ScreenScraperSystemMapper.h"

#include <array>
#include <string_view>

namespace ScreenScraperSystemMapper {
namespace {

struct SystemAliases {
    int id;
    std::array<std::u16string_view, 5> aliases; // normalised; unused places are empty
};

// In lookup order; the first row holding the normalised name gives the id.
constexpr std::array<SystemAliases, 35> systems{{
    {142, {u"neogeo", u"neogeoaes"}},
    {70, {u"neogeocd"}},
    {75, {u"arcade", u"mame"}},
    {1, {u"megadrive", u"genesis", u"segagenesis", u"segamegadrive"}},
    {2, {u"mastersystem", u"segamastersystem", u"sms"}},
    {22, {u"saturn", u"segasaturn"}},
    {23, {u"dreamcast", u"segadreamcast"}},
    {56, {u"naomi", u"seganaomi"}},
    {230, {u"naomi2", u"seganaomi2"}},
    {20, {u"segacd", u"megacd"}},
    {19, {u"sega32x", u"32x"}},
    {21, {u"gamegear", u"gg", u"gghandheld"}},
    {4, {u"snes", u"supernintendo", u"superfamicom"}},
    {9, {u"gameboy", u"gb"}},
    {10, {u"gameboycolor", u"gbc"}},
    {12, {u"gameboyadvance", u"gba"}},
    {3, {u"nes", u"nintendo", u"nintendoentertainmentsystem"}},
    {106, {u"famicom", u"famicomdisksystem", u"fds"}},
    {14, {u"n64", u"nintendo64"}},
    {13, {u"gamecube", u"gc", u"ngc"}},
    {17, {u"3ds", u"nintendo3ds", u"n3ds"}},
    {57, {u"psx", u"playstation", u"ps1", u"psone", u"playstation1"}},
    {58, {u"ps2", u"playstation2"}},
    {61, {u"psp", u"playstationportable", u"sonypsp"}},
    {31, {u"pcengine", u"turbografx", u"turbografx16"}},
    {114, {u"pcenginecd", u"turbografxcd"}},
    {64, {u"amiga", u"amiga500", u"amiga1200"}},
    {130, {u"amigacd32", u"cd32"}},
    {27, {u"jaguar", u"atarijaguar"}},
    {29, {u"3do", u"threedo", u"3dointeractivemultiplayer", u"panasonic3do"}},
    {28, {u"lynx", u"atarilynx"}},
    {25, {u"ngp", u"neogeopocket"}},
    {82, {u"ngpc", u"neogeopocketcolor"}},
    {45, {u"wonderswan"}},
    {46, {u"wonderswancolor"}},
}};

QString normalised(const QString& name)
{
    QString text = name.toLower();
    text.remove(u' ');
    text.remove(u'-');
    text.remove(u'_');
    return text;
}

} // namespace

std::optional<int> systemID(const QString& name)
{
    const QString key = normalised(name);
    if (key.isEmpty())
        return std::nullopt;
    const std::u16string_view wanted(reinterpret_cast<const char16_t*>(key.utf16()), size_t(key.size()));
    for (const SystemAliases& system : systems) {
        for (const std::u16string_view alias : system.aliases) {
            if (!alias.empty() && alias == wanted)
                return system.id;
        }
    }
    return std::nullopt;
}

} // namespace ScreenScraperSystemMapper
