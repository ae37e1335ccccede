#pragma once

#include <QString>

#include <array>

// The cores an arcade game may be given in the detail panel's picker, in the picker's order:
// the hint stored in the game's core and the fixed label shown for it.
namespace ArcadeCores {

struct Choice {
    const char* value;
    const char* label;
};

inline constexpr std::array<Choice, 11> choices{{
    {"fbneo", "FBNeo (predefinito)"},
    {"mame", "MAME (attuale)"},
    {"mame2010", "MAME 2010"},
    {"mame2003_plus", "MAME 2003-Plus"},
    {"mame2003", "MAME 2003"},
    {"mame2000", "MAME 2000"},
    {"fbalpha2012", "FB Alpha 2012"},
    {"fbalpha2012_cps1", "FB Alpha 2012 (CPS-1)"},
    {"fbalpha2012_cps2", "FB Alpha 2012 (CPS-2)"},
    {"fbalpha2012_cps3", "FB Alpha 2012 (CPS-3)"},
    {"fbalpha2012_neogeo", "FB Alpha 2012 (Neo Geo)"},
}};

// True when a system name, in any letter case, contains the arcade system's word.
bool isArcadeSystem(const QString& systemText);
// True for a value of the list.
bool isChoice(const QString& value);

} // namespace ArcadeCores
