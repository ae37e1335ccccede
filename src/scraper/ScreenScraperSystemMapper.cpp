/*
 * Turns a system's name into the service's number for it. The name is reduced to a bare key, which
 * is looked up among the entries of the system table and then in the short list here, so the table
 * wins when both know it.
 */
#include "scraper/ScreenScraperSystemMapper.h"

#include "core/SystemTable.h"

#include <array>
#include <string_view>

namespace ScreenScraperSystemMapper {
namespace {

struct SystemAliases {
    int id;
    std::array<std::u16string_view, 3> aliases; // normalised; unused places are empty
};

// Systems the program does not scan, tried after those of the system table.
constexpr std::array<SystemAliases, 7> otherSystems{{
    {21, {u"gamegear", u"gg", u"gghandheld"}},
    {58, {u"ps2", u"playstation2"}},
    {28, {u"lynx", u"atarilynx"}},
    {25, {u"ngp", u"neogeopocket"}},
    {82, {u"ngpc", u"neogeopocketcolor"}},
    {45, {u"wonderswan"}},
    {46, {u"wonderswancolor"}},
}};

// "Game-Gear", "game_gear" and "Game Gear" all become "gamegear"; aliases must be written in that
// form to match.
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
    for (const SystemEntry& system : SystemTable::entries()) {
        if (system.screenScraperNames.contains(key))
            return system.screenScraperId;
    }
    // The view borrows key's buffer without copying it, so key has to outlive the loop.
    const std::u16string_view wanted(reinterpret_cast<const char16_t*>(key.utf16()), size_t(key.size()));
    for (const SystemAliases& system : otherSystems) {
        for (const std::u16string_view alias : system.aliases) {
            if (!alias.empty() && alias == wanted)
                return system.id;
        }
    }
    return std::nullopt;
}

} // namespace ScreenScraperSystemMapper
