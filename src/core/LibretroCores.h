#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>

// The libretro cores whose settings Zorvane writes, by short name ("mednafen_saturn"): the folder
// RetroArch keeps a core's options and overrides in, named after the core ("Beetle Saturn"), and
// whether a launch writes the game's own overrides there.
namespace LibretroCores {

struct Core {
    std::string_view name;
    std::string_view configFolder;
    bool gameOverrides;
};

inline constexpr std::array<Core, 14> table{{
    {"fbneo", "FinalBurn Neo", true},
    {"neocd", "NeoCD", true},
    {"genesis_plus_gx", "Genesis Plus GX", true},
    {"mednafen_pce", "Beetle PCE", true},
    {"pcsx_rearmed", "PCSX-ReARMed", true},
    {"mednafen_saturn", "Beetle Saturn", true},
    {"puae", "PUAE", true},
    {"puae2021", "PUAE 2021", true},
    {"snes9x", "Snes9x", true},
    {"flycast", "Flycast", true},
    {"ppsspp", "PPSSPP", true},
    {"azahar", "Azahar", true},
    {"dolphin", "dolphin-emu", true},
    {"mupen64plus_next", "Mupen64Plus-Next", false},
}};

// The configuration folder of a core named in the code; a name not in the table does not compile.
consteval QLatin1String configFolder(std::string_view name)
{
    for (const Core& core : table)
        if (core.name == name)
            return QLatin1String(core.configFolder.data(), static_cast<qsizetype>(core.configFolder.size()));
    throw "not a core of the table";
}

// The folder of a core's per-game overrides, by short name; none for a core without them.
std::optional<QString> gameOverrideFolder(const QString& name);

} // namespace LibretroCores
