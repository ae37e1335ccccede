/*
 * Holds the systems as a compile-time table of literal rows and serves them as Qt values. The
 * compiler checks the rows first: one row per console type, order columns without gaps, lower-case
 * names, and no shared synonyms. The first call of entries() turns each row into a SystemEntry,
 * and the lookups hand out pointers and references into that constant list. entry() and
 * folderAliases() want the exact canonical folder, while systemDisplayName() and
 * canonicalFolderKey() also take aliases in any letter case. The derived hashes and lists are each
 * built once from entries().
 */
#include "core/SystemTable.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>
#include <string_view>

namespace SystemTable {
namespace {

using Text = std::string_view;

// Up to eight names, enough for the longest list of the table.
class Names {
  public:
    // A column that a row leaves out is an empty list, for which begin() equals end().
    constexpr Names() = default;
    // Copies the views out of the list, whose backing array does not outlive the call. The
    // characters themselves are string literals, which last for the whole run, so nothing here
    // owns text.
    constexpr Names(std::initializer_list<Text> names)
    {
        for (Text name : names)
            m_names.at(m_size++) = name; // a longer list fails to compile here
    }
    constexpr const Text* begin() const { return m_names.data(); }
    // Ends after the names given, not after the eight slots, so a loop never meets the blank views
    // that fill the rest of the array.
    constexpr const Text* end() const { return m_names.data() + m_size; }

  private:
    // The bios list of the threedo row fills all eight slots; a ninth name there needs a larger
    // array.
    std::array<Text, 8> m_names{};
    std::size_t m_size = 0;
};

// One row as the table is written; the columns are those of SystemEntry. Two media columns have
// defaults: the cover folders are the canonical folder and its aliases unless given, and the
// thumbnail folders are the cover folders unless given.
struct Row {
    // The rows set these fields with designated initialisers, which C++ accepts only in
    // declaration order. Moving a field here means moving it in each row that sets it.
    ConsoleType::Value type;
    Text id;
    // The canonical folder name. entry() compares it exactly, matchFolderName() in any letter
    // case, and it comes first in the default cover folders.
    Text folder;
    // The display name, and also the key of scanPlaceholderDeveloper(). It often differs from the
    // folder: folder "NeoGeoAES" has the system "Neo Geo", so the two cannot stand in for each
    // other in a lookup.
    Text system;
    Text logo;
    Text core;
    Text developer;
    // False keeps the row out of scanPlaceholderDeveloper(). The arcade row keeps true although
    // its developer is "Various", which makes no difference to isPlaceholderDeveloper(): that word
    // is recognised there for each system.
    bool hasMaker = true;
    // Other folder names for the same system, matched in any letter case. An alias given to two
    // rows would go to the earlier one. Rows without their own coverFolders also use the aliases
    // as cover folders, so a new alias there adds a folder to them.
    Names aliases = {};
    // Written in lower case and without the leading dot in each row; entryOf() keeps the order.
    Names extensions = {};
    // Optional, because a list left out and an empty list differ. The snes row leaves it out and
    // gets "SNES" and "Super Nintendo"; the openbor row gives Names{} and gets no cover folder at
    // all, not even "OpenBOR".
    std::optional<Names> coverFolders = std::nullopt;
    // Given only where thumbnails need another list than covers, as in the neogeo row, which puts
    // "NeoGeo" in front. Left out, it follows coverFolders, including an empty one.
    std::optional<Names> thumbFolders = std::nullopt;
    Names mediaAliasesFirst = {};
    Text catalogueFile = {};
    // The place in the load order, from 1. A row may have a catalogue file and still stay at 0, as
    // psp, nintendo3ds and gamecube do; such a row is left out by inOrderOf().
    int catalogueLoadOrder = 0;
    // File names keep their exact letter case, as in "bios_CD_U.bin", so this column is not among
    // those checked for lower case.
    Names bios = {};
    // Written out rather than taken from the folder column, since the two can differ: the sega32x
    // row has the folder "Sega32X" and the overlay folder "Sega 32X". It must be set together with
    // overlayOrder.
    Text overlayFolder = {};
    // Entries may be paths with a subfolder, such as "PC-Engine/_Originali". They need no place of
    // their own in overlayOrder.
    Names overlayExtraFolders = {};
    // Independent of the row order: pcengine has place 1 though it stands well down the table.
    // Adding a system takes the next free number; removing one means renumbering those above it,
    // or the check below fails.
    int overlayOrder = 0;
    // May be set without an overlay folder, as in the dreamcast and gameboy rows; the check on
    // overlayFolder does not look at it.
    Text overlayFile = {};
    // Decides both which systems coreSystemFolders() lists and in what order. Zero leaves the
    // system out of that list.
    int coreSystemOrder = 0;
    // From here down, the Names columns must be in lower case. The check names its columns one by
    // one, so a new column of this kind has to be added to the list in nameColumnsAreLowerCase()
    // as well.
    Names launchWords = {};
    Names launchNames = {};
    Names coreWords = {};
    Names coreNames = {};
    // Rows may share a word here: naomi and naomi2 both have "naomi". The check against shared
    // names would therefore fail on this column, and a search through it must reckon with more
    // than one matching row.
    Names overlayWords = {};
    // Each row writes these words without spaces or hyphens, such as "neogeo", while overlayWords
    // also holds "neo geo" and "neo-geo". A new word has to follow the form of its own column.
    Names overlayFileWords = {};
    // The two rows that fill this repeat names of their sister system: "pcengine" and "turbografx"
    // are also overlay file words of pcengine, and "neo" is an overlay file name of neogeo. These
    // names alone do not tell the two systems apart.
    Names overlayFileCdWords = {};
    Names overlayFileNames = {};
    // Without spaces or hyphens in each row, even where catalogueFile has them: the neogeo row has
    // the file "neo-geo" and the word "neogeo".
    Names catalogueWords = {};
    Names catalogueNames = {};
    // Not always the id: the threedo row has the key "3do". A key may stand without synonyms, as
    // in the amiga row, but synonyms need a key.
    Text aliasKey = {};
    // May repeat the row's own key, as neogeocd does, but no name of another row's list.
    Names aliasSynonyms = {};
    // Zero means that the system has no id; the names column must then be empty too, as in the
    // openbor row.
    int screenScraperId = 0;
    Names screenScraperNames = {};
    Names wikidataWords = {};
    Names wikidataNames = {};
    Names wikidataKeywords = {};
    Names coverWords = {};
};

// In the order the ROM root is walked.
constexpr Row rows[] = {
    {.type = ConsoleType::neogeo,
     .id = "neogeo",
     .folder = "NeoGeoAES",
     .system = "Neo Geo",
     .logo = "SNK Neo Geo AES",
     .core = "fbneo",
     .developer = "SNK",
     .aliases = {"Neo Geo AES", "SNK Neo Geo AES"},
     .extensions = {"zip", "7z"},
     .coverFolders = Names{"NeoGeoAES", "SNK Neo Geo AES", "Neo Geo AES"},
     .thumbFolders = Names{"NeoGeo", "NeoGeoAES", "SNK Neo Geo AES", "Neo Geo AES"},
     .catalogueFile = "neo-geo",
     .catalogueLoadOrder = 9,
     .bios = {"neogeo.zip"},
     .overlayFile = "neogeo",
     .coreSystemOrder = 1,
     .launchWords = {"neogeo", "neo geo"},
     .coreWords = {"neo"},
     .overlayWords = {"neogeo", "neo geo", "neo-geo"},
     .overlayFileWords = {"neogeo"},
     .overlayFileNames = {"neo"},
     .catalogueWords = {"neogeo"},
     .screenScraperId = 142,
     .screenScraperNames = {"neogeo", "neogeoaes"},
     .wikidataWords = {"neo geo", "neogeo"},
     .wikidataKeywords = {"neogeo"}},
    {.type = ConsoleType::neogeocd,
     .id = "neogeocd",
     .folder = "NeoGeoCD",
     .system = "Neo Geo CD",
     .logo = "SNK Neo Geo CD",
     .core = "neocd",
     .developer = "SNK",
     .aliases = {"Neo Geo CD", "SNK Neo Geo CD", "SNK NeoGeo CD"},
     .extensions = {"chd"},
     .coverFolders = Names{"NeoGeoCD", "SNK Neo Geo CD", "SNK NeoGeo CD", "SNK NeoGeoCD"},
     .thumbFolders = Names{"NeoGeo", "NeoGeoCD", "SNK Neo Geo CD", "SNK NeoGeo CD", "SNK NeoGeoCD"},
     .catalogueFile = "neo-geo-cd",
     .catalogueLoadOrder = 10,
     .overlayFolder = "NeoGeoCD",
     .overlayOrder = 7,
     .overlayFile = "neogeocd",
     .coreSystemOrder = 2,
     .launchWords = {"neo"},
     .overlayFileWords = {"neogeocd"},
     .overlayFileCdWords = {"neo"},
     .catalogueWords = {"neogeocd"},
     .aliasKey = "neogeocd",
     .aliasSynonyms = {"neogeocd", "neocd"},
     .screenScraperId = 70,
     .screenScraperNames = {"neogeocd"},
     .wikidataWords = {"neo geo cd", "neogeocd"},
     .wikidataKeywords = {"neogeocd"},
     .coverWords = {"cd"}},
    {.type = ConsoleType::arcade,
     .id = "arcade",
     .folder = "Arcade",
     .system = "Arcade",
     .logo = "arcade",
     .core = "fbneo",
     .developer = "Various",
     .extensions = {"zip", "7z"},
     .catalogueFile = "arcade",
     .catalogueLoadOrder = 3,
     .overlayFile = "arcade",
     .coreSystemOrder = 3,
     .launchWords = {"arcade"},
     .overlayWords = {"arcade"},
     .overlayFileWords = {"arcade"},
     .catalogueNames = {"arcade"},
     .screenScraperId = 75,
     .screenScraperNames = {"arcade", "mame"},
     .wikidataWords = {"arcade"},
     .wikidataKeywords = {"arcade"},
     .coverWords = {"arcade"}},
    {.type = ConsoleType::amiga,
     .id = "amiga",
     .folder = "Amiga",
     .system = "Amiga",
     .logo = "Commodore Amiga",
     .core = "puae2021",
     .developer = "Various",
     .aliases = {"Commodore Amiga"},
     .extensions = {"lha", "hdf", "adf"},
     .catalogueFile = "amiga",
     .catalogueLoadOrder = 2,
     .bios = {"kick34005.A500", "kick40063.A600", "kick40068.A1200", "kick40068.A4000"},
     .overlayFolder = "Amiga",
     .overlayOrder = 8,
     .overlayFile = "amiga",
     .coreSystemOrder = 4,
     .launchWords = {"amiga"},
     .coreWords = {"amiga"},
     .overlayWords = {"amiga"},
     .overlayFileWords = {"amiga"},
     .catalogueNames = {"amiga"},
     .aliasKey = "amiga",
     .screenScraperId = 64,
     .screenScraperNames = {"amiga", "amiga500", "amiga1200"},
     .wikidataWords = {"amiga"},
     .wikidataKeywords = {"amiga"}},
    {.type = ConsoleType::amigacd32,
     .id = "amigacd32",
     .folder = "AmigaCD32",
     .system = "Amiga CD32",
     .logo = "Commodore Amiga CD32",
     .core = "puae",
     .developer = "Commodore",
     .aliases = {"Amiga CD32", "CD32", "Commodore Amiga CD32"},
     .extensions = {"chd"},
     .coverFolders = Names{"AmigaCD32", "Amiga CD32", "CD32"},
     .bios = {"kick40060.CD32", "kick40060.CD32.ext"},
     .launchWords = {"cd32"},
     .coreWords = {"amiga cd32", "cd32"},
     .screenScraperId = 130,
     .screenScraperNames = {"amigacd32", "cd32"}},
    {.type = ConsoleType::saturn,
     .id = "saturn",
     .folder = "Saturn",
     .system = "Saturn",
     .logo = "Sega Saturn",
     .core = "yabause",
     .developer = "Sega",
     .aliases = {"Sega Saturn"},
     .extensions = {"chd", "cue", "bin"},
     .catalogueFile = "saturn",
     .catalogueLoadOrder = 14,
     .bios = {"sega_101.bin", "mpr-17933.bin"},
     .overlayFolder = "Saturn",
     .overlayOrder = 4,
     .overlayFile = "saturn",
     .coreSystemOrder = 7,
     .launchWords = {"saturn"},
     .coreWords = {"saturn"},
     .overlayWords = {"saturn"},
     .overlayFileWords = {"saturn"},
     .catalogueNames = {"saturn"},
     .aliasKey = "saturn",
     .screenScraperId = 22,
     .screenScraperNames = {"saturn", "segasaturn"},
     .wikidataWords = {"saturn"},
     .wikidataKeywords = {"saturn"}},
    {.type = ConsoleType::psx,
     .id = "psx",
     .folder = "PSX",
     .system = "PSX",
     .logo = "Sony Playstation",
     .core = "pcsx_rearmed",
     .developer = "Sony",
     .aliases = {"Playstation", "Sony Playstation"},
     .extensions = {"chd", "cue", "bin"},
     .coverFolders = Names{"PSX", "Sony Playstation", "Playstation"},
     .catalogueFile = "psx",
     .catalogueLoadOrder = 13,
     .bios = {"scph5500.bin", "scph5501.bin", "scph5502.bin"},
     .overlayFolder = "PSX",
     .overlayOrder = 3,
     .overlayFile = "psx",
     .coreSystemOrder = 8,
     .launchWords = {"psx", "playstation", "ps1"},
     .coreWords = {"psx", "playstation"},
     .coreNames = {"ps1"},
     .overlayWords = {"psx", "playstation", "ps1"},
     .overlayFileWords = {"playstation"},
     .overlayFileNames = {"psx", "ps1"},
     .catalogueWords = {"playstation"},
     .catalogueNames = {"psx"},
     .aliasKey = "psx",
     .aliasSynonyms = {"playstation", "ps1", "psone"},
     .screenScraperId = 57,
     .screenScraperNames = {"psx", "playstation", "ps1", "psone", "playstation1"},
     .wikidataWords = {"playstation"},
     .wikidataNames = {"psx", "ps1"},
     .wikidataKeywords = {"playstation"}},
    {.type = ConsoleType::snes,
     .id = "snes",
     .folder = "SNES",
     .system = "SNES",
     .logo = "Super Famicom",
     .core = "snes9x",
     .developer = "Nintendo",
     .aliases = {"Super Nintendo"},
     .extensions = {"sfc", "smc", "zip"},
     .catalogueFile = "snes",
     .catalogueLoadOrder = 17,
     .overlayFolder = "SNES",
     .overlayOrder = 5,
     .overlayFile = "snes",
     .coreSystemOrder = 5,
     .coreWords = {"snes", "super nintendo"},
     .overlayWords = {"snes", "super nintendo"},
     .overlayFileWords = {"snes", "supernintendo"},
     .overlayFileNames = {"supernes"},
     .catalogueWords = {"supernintendo"},
     .catalogueNames = {"snes"},
     .aliasKey = "snes",
     .screenScraperId = 4,
     .screenScraperNames = {"snes", "supernintendo", "superfamicom"},
     .wikidataWords = {"snes", "super nintendo"},
     .wikidataKeywords = {"supernintendo", "superfamicom", "snes"}},
    {.type = ConsoleType::megadrive,
     .id = "megadrive",
     .folder = "Megadrive",
     .system = "Megadrive",
     .logo = "Sega Mega Drive",
     .core = "genesis_plus_gx",
     .developer = "Sega",
     .aliases = {"Sega Megadrive", "Genesis", "Sega Genesis"},
     .extensions = {"md", "smd", "gen", "bin", "zip"},
     .coverFolders = Names{"Megadrive", "Sega Megadrive"},
     .catalogueFile = "megadrive",
     .catalogueLoadOrder = 8,
     .overlayFolder = "Megadrive",
     .overlayOrder = 9,
     .overlayFile = "megadrive",
     .coreSystemOrder = 6,
     .coreWords = {"genesis", "mega drive", "megadrive"},
     .coreNames = {"md"},
     .overlayWords = {"megadrive", "genesis"},
     .overlayFileWords = {"megadrive", "genesis"},
     .catalogueWords = {"megadrive", "genesis"},
     .aliasKey = "megadrive",
     .aliasSynonyms = {"genesys", "genesis"},
     .screenScraperId = 1,
     .screenScraperNames = {"megadrive", "genesis", "segagenesis", "segamegadrive"},
     .wikidataWords = {"megadrive", "mega drive", "genesis"},
     .wikidataKeywords = {"megadrive", "genesis"}},
    {.type = ConsoleType::dreamcast,
     .id = "dreamcast",
     .folder = "Dreamcast",
     .system = "Dreamcast",
     .logo = "Sega Dreamcast",
     .core = "flycast",
     .developer = "Sega",
     .aliases = {"Sega Dreamcast"},
     .extensions = {"chd", "cdi", "gdi"},
     .catalogueFile = "dreamcast",
     .catalogueLoadOrder = 4,
     .overlayFile = "dreamcast",
     .coreSystemOrder = 9,
     .launchWords = {"dreamcast"},
     .launchNames = {"dc"},
     .coreWords = {"dreamcast"},
     .coreNames = {"dc"},
     .overlayFileWords = {"dreamcast"},
     .overlayFileNames = {"dc"},
     .catalogueNames = {"dreamcast"},
     .aliasKey = "dreamcast",
     .screenScraperId = 23,
     .screenScraperNames = {"dreamcast", "segadreamcast"},
     .wikidataWords = {"dreamcast"},
     .wikidataKeywords = {"dreamcast"}},
    {.type = ConsoleType::naomi,
     .id = "naomi",
     .folder = "NAOMI",
     .system = "NAOMI",
     .logo = "Sega NAOMI",
     .core = "flycast",
     .developer = "Sega",
     .aliases = {"Sega NAOMI", "Naomi"},
     .extensions = {"zip", "7z", "lst", "dat", "bin", "chd"},
     .bios = {"naomi.zip"},
     .overlayFolder = "NAOMI",
     .overlayOrder = 16,
     .overlayFile = "naomi",
     .launchWords = {"naomi"},
     .coreWords = {"naomi", "atomiswave"},
     .overlayWords = {"naomi"},
     .overlayFileWords = {"naomi"},
     .screenScraperId = 56,
     .screenScraperNames = {"naomi", "seganaomi"}},
    {.type = ConsoleType::naomi2,
     .id = "naomi2",
     .folder = "NAOMI2",
     .system = "NAOMI 2",
     .logo = "Sega NAOMI 2",
     .core = "flycast",
     .developer = "Sega",
     .aliases = {"Sega NAOMI 2", "NAOMI 2", "Naomi 2", "Naomi2"},
     .extensions = {"chd", "zip", "7z"},
     .coverFolders = Names{"NAOMI2", "Sega NAOMI 2", "NAOMI 2", "Naomi2"},
     .overlayFolder = "NAOMI2",
     .overlayOrder = 17,
     .overlayFile = "naomi2",
     .overlayWords = {"naomi"},
     .overlayFileWords = {"naomi2"},
     .screenScraperId = 230,
     .screenScraperNames = {"naomi2", "seganaomi2"}},
    {.type = ConsoleType::pcengine,
     .id = "pcengine",
     .folder = "PC-Engine",
     .system = "PC-Engine",
     .logo = "pcengine",
     .core = "mednafen_pce",
     .developer = "NEC",
     .aliases = {"NEC PC-Engine", "PCEngine", "TurboGrafx", "TurboGrafx-16", "TurboGrafx16"},
     .extensions = {"pce", "zip"},
     .coverFolders = Names{"PC-Engine", "NEC PC-Engine", "PCEngine"},
     .catalogueFile = "pc-engine",
     .catalogueLoadOrder = 11,
     .overlayFolder = "PC-Engine",
     .overlayExtraFolders = {"PC-Engine/_Originali"},
     .overlayOrder = 1,
     .overlayFile = "pcengine",
     .coreSystemOrder = 10,
     .launchWords = {"pc-engine", "pcengine", "turbografx"},
     .launchNames = {"pce", "tg16"},
     .overlayWords = {"pcengine", "pc-engine", "pc engine", "turbografx"},
     .overlayFileWords = {"pcengine", "turbografx"},
     .overlayFileNames = {"pce", "tg16"},
     .catalogueWords = {"pcengine", "turbografx"},
     .aliasKey = "pcengine",
     .aliasSynonyms = {"pcengine", "pc-engine", "turbografx", "turbografx16", "tg16"},
     .screenScraperId = 31,
     .screenScraperNames = {"pcengine", "turbografx", "turbografx16"},
     .wikidataWords = {"pc-engine", "pc engine", "turbografx"},
     .wikidataKeywords = {"pcengine", "turbografx16"}},
    {.type = ConsoleType::pcenginecd,
     .id = "pcenginecd",
     .folder = "PC-EngineCD",
     .system = "PC-Engine CD",
     .logo = "pcenginecd",
     .core = "mednafen_pce",
     .developer = "NEC",
     .aliases = {"NEC PC-Engine CD", "NEC PC-EngineCD", "PC-Engine CD", "TurboGrafx CD", "TurboGrafxCD"},
     .extensions = {"chd", "bin", "cue"},
     .coverFolders = Names{"PC-EngineCD", "NEC PC-Engine CD", "NEC PC-EngineCD", "PC-Engine CD"},
     .thumbFolders = Names{"PC-Engine", "NEC PC-Engine CD", "NEC PC-EngineCD", "PC-EngineCD", "PC-Engine CD"},
     .catalogueFile = "pc-enginecd",
     .catalogueLoadOrder = 12,
     .bios = {"syscard3.pce", "syscard2.pce", "syscard1.pce", "gexpress.pce"},
     .overlayFolder = "PC-EngineCD",
     .overlayOrder = 2,
     .overlayFile = "pcenginecd",
     .coreSystemOrder = 11,
     .overlayFileWords = {"pcenginecd"},
     .overlayFileCdWords = {"pcengine", "turbografx"},
     .catalogueWords = {"pcenginecd"},
     .screenScraperId = 114,
     .screenScraperNames = {"pcenginecd", "turbografxcd"}},
    {.type = ConsoleType::segacd,
     .id = "segacd",
     .folder = "SegaCD",
     .system = "Sega CD",
     .logo = "Sega CD",
     .core = "genesis_plus_gx",
     .developer = "Sega",
     .aliases = {"Sega CD"},
     .extensions = {"chd"},
     .catalogueFile = "segacd",
     .catalogueLoadOrder = 16,
     .bios = {"bios_CD_U.bin", "bios_CD_E.bin", "bios_CD_J.bin"},
     .overlayFolder = "SegaCD",
     .overlayOrder = 6,
     .overlayFile = "segacd",
     .launchWords = {"sega cd", "segacd"},
     .coreWords = {"sega cd", "segacd"},
     .overlayWords = {"segacd", "sega cd"},
     .overlayFileWords = {"segacd"},
     .catalogueWords = {"segacd"},
     .aliasKey = "segacd",
     .aliasSynonyms = {"segacd", "sega-cd", "segcd", "scd"},
     .screenScraperId = 20,
     .screenScraperNames = {"segacd", "megacd"},
     .wikidataWords = {"sega cd", "segacd"},
     .wikidataKeywords = {"segacd", "megacd"}},
    {.type = ConsoleType::gameboy,
     .id = "gameboy",
     .folder = "GameBoy",
     .system = "Game Boy",
     .logo = "Nintendo Game Boy",
     .core = "gambatte",
     .developer = "Nintendo",
     .aliases = {"Gameboy", "Nintendo Gameboy", "Nintendo Game Boy"},
     .extensions = {"gb", "gbc"},
     .coverFolders = Names{"GameBoy", "Nintendo Gameboy", "Nintendo Game Boy"},
     .catalogueFile = "game-boy",
     .catalogueLoadOrder = 5,
     .overlayFile = "gameboy",
     .coreWords = {"game boy"},
     .coreNames = {"gameboy", "gb"},
     .overlayFileWords = {"gameboy"},
     .overlayFileNames = {"gb"},
     .catalogueNames = {"gameboy"},
     .screenScraperId = 9,
     .screenScraperNames = {"gameboy", "gb"},
     .wikidataWords = {"game boy"},
     .wikidataNames = {"gb"},
     .wikidataKeywords = {"gameboy"}},
    {.type = ConsoleType::gameboyadvance,
     .id = "gameboyadvance",
     .folder = "GameBoyAdvance",
     .system = "Game Boy Advance",
     .logo = "Nintendo Game Boy Advance",
     .core = "gpsp",
     .developer = "Nintendo",
     .aliases = {"Nintendo Game Boy Advance", "Nintendo GameBoy Advance", "Game Boy Advance", "GBA"},
     .extensions = {"gba"},
     .coverFolders =
         Names{"GameBoyAdvance", "Nintendo Game Boy Advance", "Nintendo GameBoy Advance", "Game Boy Advance"},
     .catalogueFile = "game-boy-advance",
     .catalogueLoadOrder = 6,
     .overlayFile = "gameboyadvance",
     .coreWords = {"game boy advance"},
     .coreNames = {"gba"},
     .overlayFileWords = {"gameboyadvance"},
     .overlayFileNames = {"gba"},
     .catalogueWords = {"gameboyadvance"},
     .screenScraperId = 12,
     .screenScraperNames = {"gameboyadvance", "gba"},
     .wikidataWords = {"game boy advance"},
     .wikidataNames = {"gba"},
     .wikidataKeywords = {"gameboyadvance"}},
    {.type = ConsoleType::jaguar,
     .id = "jaguar",
     .folder = "Jaguar",
     .system = "Jaguar",
     .logo = "Atari Jaguar",
     .core = "virtualjaguar",
     .developer = "Atari",
     .extensions = {"j64", "jag"},
     .catalogueFile = "jaguar",
     .catalogueLoadOrder = 7,
     .overlayFolder = "Jaguar",
     .overlayOrder = 15,
     .overlayFile = "jaguar",
     .coreWords = {"jaguar"},
     .overlayWords = {"jaguar"},
     .overlayFileWords = {"jaguar"},
     .catalogueNames = {"jaguar"},
     .screenScraperId = 27,
     .screenScraperNames = {"jaguar", "atarijaguar"},
     .wikidataWords = {"jaguar"},
     .wikidataKeywords = {"atarijaguar", "jaguar"}},
    {.type = ConsoleType::threedo,
     .id = "threedo",
     .folder = "3DO",
     .system = "3DO",
     .logo = "3DO Interactive Multiplayer",
     .core = "opera",
     .developer = "The 3DO Company",
     .aliases = {"Panasonic 3DO"},
     .extensions = {"chd"},
     .mediaAliasesFirst = {"Panasonic 3DO"},
     .catalogueFile = "3DO",
     .catalogueLoadOrder = 1,
     .bios = {"panafz10.bin", "panafz1.bin", "goldstar.bin", "sanyotry.bin", "panafz10-norsa.bin",
              "panafz10e-anvil.bin", "panafz1j.bin", "3do_arcade_saot.bin"},
     .overlayFolder = "3DO",
     .overlayOrder = 13,
     .overlayFile = "3do",
     .launchWords = {"3do"},
     .coreWords = {"3do"},
     .overlayWords = {"3do"},
     .overlayFileWords = {"3do"},
     .catalogueNames = {"3do"},
     .aliasKey = "3do",
     .screenScraperId = 29,
     .screenScraperNames = {"3do", "threedo", "3dointeractivemultiplayer", "panasonic3do"},
     .wikidataWords = {"3do"},
     .wikidataKeywords = {"3do"}},
    {.type = ConsoleType::sega32x,
     .id = "sega32x",
     .folder = "Sega32X",
     .system = "Sega 32X",
     .logo = "Sega 32X",
     .core = "picodrive",
     .developer = "Sega",
     .aliases = {"Sega 32X", "32X"},
     .extensions = {"zip", "7z", "32x"},
     .coverFolders = Names{"Sega32X", "Sega 32X", "32X", "Sega32x"},
     .catalogueFile = "sega32x",
     .catalogueLoadOrder = 15,
     .overlayFolder = "Sega 32X",
     .overlayOrder = 14,
     .overlayFile = "sega32x",
     .coreWords = {"32x", "sega 32x"},
     .overlayWords = {"32x"},
     .overlayFileWords = {"sega32x"},
     .overlayFileNames = {"32x"},
     .catalogueWords = {"sega32x"},
     .catalogueNames = {"32x"},
     .screenScraperId = 19,
     .screenScraperNames = {"sega32x", "32x"},
     .wikidataWords = {"32x"},
     .wikidataKeywords = {"sega32x", "32x"}},
    {.type = ConsoleType::nes,
     .id = "nes",
     .folder = "NES",
     .system = "NES",
     .logo = "nes",
     .core = "nestopia",
     .developer = "Nintendo",
     .aliases = {"Nintendo", "Nintendo Entertainment System"},
     .extensions = {"nes", "zip"},
     .coverFolders = Names{"NES", "Nintendo Entertainment System", "Nintendo NES", "Nintendo"},
     .catalogueFile = "nes",
     .catalogueLoadOrder = 18,
     .overlayFolder = "NES",
     .overlayOrder = 10,
     .overlayFile = "nes",
     .coreWords = {"nintendo entertainment", "famicom"},
     .coreNames = {"nes"},
     .overlayFileWords = {"nintendoentertainment"},
     .overlayFileNames = {"nes"},
     .catalogueWords = {"nintendoentertainment"},
     .catalogueNames = {"nes"},
     .screenScraperId = 3,
     .screenScraperNames = {"nes", "nintendo", "nintendoentertainmentsystem"},
     .wikidataWords = {"nintendo entertainment"},
     .wikidataNames = {"nes"},
     .wikidataKeywords = {"nintendoentertainmentsystem", "famicom"}},
    {.type = ConsoleType::famicom,
     .id = "famicom",
     .folder = "FAMICOM",
     .system = "Famicom Disk System",
     .logo = "famicom",
     .core = "nestopia",
     .developer = "Nintendo",
     .aliases = {"FDS", "Famicom", "Famicom Disk System"},
     .extensions = {"fds", "zip"},
     .coverFolders = Names{"FAMICOM", "Famicom Disk System", "Famicom", "Nintendo Famicom", "FDS"},
     .catalogueFile = "famicom",
     .catalogueLoadOrder = 19,
     .bios = {"disksys.rom"},
     .overlayFolder = "FAMICOM",
     .overlayOrder = 12,
     .overlayFile = "famicom",
     .launchWords = {"famicom disk", "famicomdisk", "fds"},
     .overlayWords = {"famicom"},
     .overlayFileWords = {"famicom"},
     .catalogueWords = {"famicom"},
     .screenScraperId = 106,
     .screenScraperNames = {"famicom", "famicomdisksystem", "fds"},
     .wikidataWords = {"famicom disk"},
     .wikidataKeywords = {"famicomdisksystem"}},
    {.type = ConsoleType::mastersystem,
     .id = "mastersystem",
     .folder = "MasterSystem",
     .system = "Master System",
     .logo = "Sega Master System",
     .core = "genesis_plus_gx",
     .developer = "Sega",
     .aliases = {"Sega Master System", "Master System"},
     .extensions = {"sms", "zip"},
     .catalogueFile = "mastersystem",
     .catalogueLoadOrder = 20,
     .overlayFolder = "MasterSystem",
     .overlayOrder = 11,
     .overlayFile = "mastersystem",
     .coreWords = {"mastersystem", "master system"},
     .overlayWords = {"master system", "mastersystem"},
     .overlayFileWords = {"mastersystem"},
     .catalogueWords = {"mastersystem"},
     .screenScraperId = 2,
     .screenScraperNames = {"mastersystem", "segamastersystem", "sms"},
     .wikidataWords = {"master system", "mastersystem"},
     .wikidataKeywords = {"mastersystem"}},
    {.type = ConsoleType::n64,
     .id = "n64",
     .folder = "N64",
     .system = "Nintendo 64",
     .logo = "Nintendo 64",
     .core = "mupen64plus_next",
     .developer = "Nintendo",
     .aliases = {"Nintendo 64"},
     .extensions = {"n64", "z64", "v64"},
     .coverFolders = Names{"N64", "Nintendo 64", "Nintendo64"},
     .catalogueFile = "n64",
     .catalogueLoadOrder = 21,
     .overlayFolder = "N64",
     .overlayOrder = 18,
     .overlayFile = "n64",
     .coreWords = {"nintendo64", "nintendo 64"},
     .coreNames = {"n64"},
     .overlayWords = {"nintendo 64", "n64"},
     .overlayFileWords = {"nintendo64"},
     .overlayFileNames = {"n64"},
     .catalogueWords = {"nintendo64"},
     .catalogueNames = {"n64"},
     .screenScraperId = 14,
     .screenScraperNames = {"n64", "nintendo64"},
     .wikidataWords = {"nintendo 64"},
     .wikidataNames = {"n64"},
     .wikidataKeywords = {"nintendo64"}},
    {.type = ConsoleType::gameboycolor,
     .id = "gameboycolor",
     .folder = "GameBoyColor",
     .system = "Game Boy Color",
     .logo = "Nintendo Game Boy Color System",
     .core = "gambatte",
     .developer = "Nintendo",
     .aliases = {"Nintendo Game Boy Color", "Game Boy Color", "GBC"},
     .extensions = {"gbc", "zip"},
     .catalogueFile = "gameboycolor",
     .catalogueLoadOrder = 22,
     .overlayFile = "gameboycolor",
     .overlayFileWords = {"gameboycolor"},
     .overlayFileNames = {"gbc"},
     .catalogueWords = {"gameboycolor"},
     .screenScraperId = 10,
     .screenScraperNames = {"gameboycolor", "gbc"},
     .wikidataWords = {"game boy color"},
     .wikidataNames = {"gbc"},
     .wikidataKeywords = {"gameboycolor"}},
    {.type = ConsoleType::psp,
     .id = "psp",
     .folder = "PSP",
     .system = "PSP",
     .logo = "Sony PSP",
     .core = "ppsspp",
     .developer = "Sony",
     .aliases = {"PlayStation Portable", "Sony PSP"},
     .extensions = {"cso", "iso", "chd"},
     .catalogueFile = "psp",
     .coreWords = {"playstation portable"},
     .coreNames = {"psp"},
     .catalogueNames = {"psp"},
     .screenScraperId = 61,
     .screenScraperNames = {"psp", "playstationportable", "sonypsp"},
     .wikidataWords = {"playstation portable"},
     .wikidataNames = {"psp"},
     .wikidataKeywords = {"playstationportable", "psp"}},
    {.type = ConsoleType::nintendo3ds,
     .id = "nintendo3ds",
     .folder = "3DS",
     .system = "Nintendo 3DS",
     .logo = "Nintendo 3DS",
     .core = "azahar",
     .developer = "Nintendo",
     .aliases = {"Nintendo 3DS", "N3DS"},
     .extensions = {"3ds"},
     .catalogueFile = "3ds",
     .coreWords = {"3ds"},
     .catalogueWords = {"nintendo3ds"},
     .catalogueNames = {"3ds"},
     .screenScraperId = 17,
     .screenScraperNames = {"3ds", "nintendo3ds", "n3ds"},
     .wikidataWords = {"3ds"},
     .wikidataKeywords = {"nintendo3ds", "3ds"}},
    {.type = ConsoleType::gamecube,
     .id = "gamecube",
     .folder = "GameCube",
     .system = "GameCube",
     .logo = "Nintendo GameCube",
     .core = "dolphin",
     .developer = "Nintendo",
     .aliases = {"Nintendo GameCube", "GC", "NGC"},
     .extensions = {"iso", "gcm", "rvz", "gcz", "ciso"},
     .coverFolders = Names{"GameCube", "Nintendo GameCube", "GC"},
     .catalogueFile = "gamecube",
     .coreWords = {"gamecube"},
     .catalogueWords = {"gamecube"},
     .screenScraperId = 13,
     .screenScraperNames = {"gamecube", "gc", "ngc"},
     .wikidataWords = {"gamecube"},
     .wikidataKeywords = {"gamecube", "nintendogamecube"}},
    {.type = ConsoleType::openbor,
     .id = "openbor",
     .folder = "OpenBOR",
     .system = "OpenBOR",
     .logo = "OpenBOR",
     .core = "openbor",
     .developer = "Various",
     .hasMaker = false,
     .extensions = {"pak"},
     .coverFolders = Names{}},
};

// Evaluated only by the compiler, so a missing or doubled row stops the build and costs nothing at
// run time. It walks the numeric values from neogeo to openbor, which means that each value in
// between must have its row and that those two must remain the first and last systems.
constexpr bool everySystemHasOneRow()
{
    for (int type = ConsoleType::neogeo; type <= ConsoleType::openbor; ++type) {
        int count = 0;
        for (const Row& row : rows)
            count += row.type == type ? 1 : 0;
        if (count != 1)
            return false;
    }
    // Each of the types above has exactly one row by now, so an equal total leaves no room for a
    // row whose type lies outside the range.
    return std::size(rows) == static_cast<std::size_t>(ConsoleType::openbor - ConsoleType::neogeo + 1);
}
static_assert(everySystemHasOneRow());

// The places of an order column are 1, 2, 3 ... without gaps; 0 leaves a row out.
constexpr bool isOrder(int Row::*column)
{
    // Counts the rows that take part. A negative place is ignored just like 0, which agrees with
    // the test for greater than 0 in inOrderOf().
    int count = 0;
    for (const Row& row : rows)
        count += row.*column > 0 ? 1 : 0;
    // As many places as rows, each held once, also rules out a place beyond the count. With the
    // places 1 and 3 the count is 2 and nobody holds 2, so the check fails; with 1 and 1 the first
    // place has two holders and it fails as well.
    for (int place = 1; place <= count; ++place) {
        int holders = 0;
        for (const Row& row : rows)
            holders += row.*column == place ? 1 : 0;
        if (holders != 1)
            return false;
    }
    return true;
}
// A new order column needs its own line here. inOrderOf() sorts by these numbers alone, so two
// equal places would leave the order of their systems undefined.
static_assert(isOrder(&Row::catalogueLoadOrder));
static_assert(isOrder(&Row::overlayOrder));
static_assert(isOrder(&Row::coreSystemOrder));

// Holds when each row has both an overlay folder and a place, or neither. A folder without a place
// would be dropped by inOrderOf(), and a place without a folder would put an empty name into the
// sequence.
constexpr bool overlayFoldersHaveAPlace()
{
    for (const Row& row : rows)
        if (row.overlayFolder.empty() != (row.overlayOrder == 0))
            return false;
    return true;
}
static_assert(overlayFoldersHaveAPlace());

// The name rules compare with a lower-cased text: a name with a capital letter would never match.
constexpr bool isLowerCase(const Names& names)
{
    // Looks for the letters A to Z only. Digits, spaces and hyphens pass, so "pc-engine" and "32x"
    // are fine, and an empty list passes too.
    for (Text name : names)
        for (char c : name)
            if (c >= 'A' && c <= 'Z')
                return false;
    return true;
}
// Applies isLowerCase() to each listed column of each row through pointers to members. Folder
// names, aliases and BIOS files are absent from the list on purpose of use: they keep capitals,
// and folder names and aliases are matched by a comparison that ignores letter case.
constexpr bool nameColumnsAreLowerCase()
{
    for (const Row& row : rows)
        for (Names Row::*column :
             {&Row::launchWords, &Row::launchNames, &Row::coreWords, &Row::coreNames, &Row::overlayWords,
              &Row::overlayFileWords, &Row::overlayFileCdWords, &Row::overlayFileNames, &Row::catalogueWords,
              &Row::catalogueNames, &Row::aliasSynonyms, &Row::screenScraperNames, &Row::wikidataWords,
              &Row::wikidataNames, &Row::wikidataKeywords, &Row::coverWords})
            if (!isLowerCase(row.*column))
                return false;
    return true;
}
static_assert(nameColumnsAreLowerCase());

// Rules that look a whole name up in a column read the rows in table order: a name in two rows
// would make that order decide.
constexpr bool noNameInTwoRows(Names Row::*column)
{
    // Rows are told apart by address, so a name repeated within one row's own list is allowed;
    // only the same name in another row fails. The comparison is exact, which suffices because the
    // columns checked are already known to be lower case.
    for (const Row& row : rows)
        for (Text name : row.*column)
            for (const Row& other : rows)
                if (&other != &row)
                    for (Text otherName : other.*column)
                        if (name == otherName)
                            return false;
    return true;
}
// Only the two columns where a name has to lead to one single system are held to this.
static_assert(noNameInTwoRows(&Row::aliasSynonyms));
static_assert(noNameInTwoRows(&Row::screenScraperNames));

// A system has synonyms for its alias key only when it has that key, and names for its
// ScreenScraper id only when it has that id.
constexpr bool namedColumnsHaveTheirKey()
{
    for (const Row& row : rows) {
        // One direction only: a key without synonyms passes, as in the snes row.
        if ((row.aliasSynonyms.begin() != row.aliasSynonyms.end()) && row.aliasKey.empty())
            return false;
        // Both directions: comparing two yes-or-no answers also rejects an id that has no names,
        // not just names that have no id.
        if ((row.screenScraperNames.begin() != row.screenScraperNames.end()) != (row.screenScraperId != 0))
            return false;
    }
    return true;
}
static_assert(namedColumnsHaveTheirKey());

// Maps the numeric value of a console type to its index in rows, so of() needs no search. The
// array is filled at compile time and has a slot for each value from 0 to openbor; a type with a
// higher value would not compile, because writing past the end is an error in a constant
// expression.
constexpr std::array<int, ConsoleType::openbor + 1> rowOfType = [] {
    std::array<int, ConsoleType::openbor + 1> index{};
    // Marks values without a row. Left at the default 0 they would point at the first row;
    // everySystemHasOneRow() ensures that no slot from neogeo to openbor keeps the -1.
    index.fill(-1);
    for (std::size_t i = 0; i < std::size(rows); ++i)
        index[rows[i].type] = static_cast<int>(i);
    return index;
}();

// Converts one table text. The length is passed along because a string_view need not end in a zero
// byte. Latin-1 turns each byte into one character, so the table has to stay plain ASCII: an
// accented letter saved as UTF-8 would come out as two characters.
QString text(Text value)
{
    return QString::fromLatin1(value.data(), static_cast<qsizetype>(value.size()));
}

// Keeps the order of the names, which matters for lists such as the cover folders, whose default
// starts with the canonical folder.
QStringList texts(const Names& names)
{
    QStringList list;
    for (Text name : names)
        list.append(text(name));
    return list;
}

// Builds the public form of one row. A column added to Row reaches callers only when it is also
// copied here; a forgotten one still compiles and leaves the entry with the default value.
SystemEntry entryOf(const Row& row)
{
    // The two media lists start empty and are filled below, since their defaults are made from
    // fields of the finished entry.
    SystemEntry e{.type = row.type,
                  .id = text(row.id),
                  .folder = text(row.folder),
                  .system = text(row.system),
                  .logo = text(row.logo),
                  .core = text(row.core),
                  .developer = text(row.developer),
                  .hasMaker = row.hasMaker,
                  .aliases = texts(row.aliases),
                  .extensions = texts(row.extensions),
                  .coverFolders = {},
                  .thumbFolders = {},
                  .mediaAliasesFirst = texts(row.mediaAliasesFirst),
                  .catalogueFile = text(row.catalogueFile),
                  .catalogueLoadOrder = row.catalogueLoadOrder,
                  .bios = texts(row.bios),
                  .overlayFolder = text(row.overlayFolder),
                  .overlayExtraFolders = texts(row.overlayExtraFolders),
                  .overlayOrder = row.overlayOrder,
                  .overlayFile = text(row.overlayFile),
                  .coreSystemOrder = row.coreSystemOrder,
                  .launchWords = texts(row.launchWords),
                  .launchNames = texts(row.launchNames),
                  .coreWords = texts(row.coreWords),
                  .coreNames = texts(row.coreNames),
                  .overlayWords = texts(row.overlayWords),
                  .overlayFileWords = texts(row.overlayFileWords),
                  .overlayFileCdWords = texts(row.overlayFileCdWords),
                  .overlayFileNames = texts(row.overlayFileNames),
                  .catalogueWords = texts(row.catalogueWords),
                  .catalogueNames = texts(row.catalogueNames),
                  .aliasKey = text(row.aliasKey),
                  .aliasSynonyms = texts(row.aliasSynonyms),
                  .screenScraperId = row.screenScraperId,
                  .screenScraperNames = texts(row.screenScraperNames),
                  .wikidataWords = texts(row.wikidataWords),
                  .wikidataNames = texts(row.wikidataNames),
                  .wikidataKeywords = texts(row.wikidataKeywords),
                  .coverWords = texts(row.coverWords)};
    // Needs the folder and aliases set above. The jaguar row gives neither cover folders nor
    // aliases, so its list is just "Jaguar"; a list given in the row replaces the default
    // completely, and the aliases are not added to it.
    e.coverFolders = row.coverFolders ? texts(*row.coverFolders) : QStringList{e.folder} + e.aliases;
    // Has to come after the cover folders are settled, or the default would copy an empty list.
    // The psx row gives covers only, so its thumbnails use the same three folders: "PSX", "Sony
    // Playstation" and "Playstation".
    e.thumbFolders = row.thumbFolders ? texts(*row.thumbFolders) : e.coverFolders;
    return e;
}

// Compares by Unicode case folding and not by the user's locale, so a folder name matches the same
// way under each language setting.
bool sameIgnoringCase(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Canonical names first, then aliases; no name belongs to two systems, so the order only
// saves work.
const SystemEntry* matchFolderName(const QString& folderName)
{
    // "famicom" stops here, because it equals the folder "FAMICOM" apart from letter case.
    for (const SystemEntry& e : entries())
        if (sameIgnoringCase(e.folder, folderName))
            return &e;
    // "gba" is no canonical folder, so it gets this far and finds the alias "GBA" of the
    // "GameBoyAdvance" entry.
    for (const SystemEntry& e : entries())
        for (const QString& alias : e.aliases)
            if (sameIgnoringCase(alias, folderName))
                return &e;
    // An empty or unknown name ends here; callers must test for null before they use the entry.
    return nullptr;
}

} // namespace

// Builds the list on the first call; the language makes that initialisation happen once even when
// several threads arrive together. The list is constant from then on, so pointers to its elements,
// which entry() and inOrderOf() hand out, stay valid for the rest of the run.
const QList<SystemEntry>& entries()
{
    static const QList<SystemEntry> table = [] {
        QList<SystemEntry> list;
        // One entry per row, in the same order. of() relies on this: it uses an index into rows as
        // an index into this list, so skipping or sorting rows here would make it return the wrong
        // system.
        for (const Row& row : rows)
            list.append(entryOf(row));
        return list;
    }();
    return table;
}

// Exact match on the canonical folder, letter case included: "SNES" is found, while "snes" and the
// alias "Super Nintendo" give null. A name as found on disk should go through canonicalFolderKey()
// first.
const SystemEntry* entry(const QString& folder)
{
    for (const SystemEntry& e : entries())
        if (e.folder == folder)
            return &e;
    return nullptr;
}

// Goes from type to entry in two array steps, without a search. The type must be one that has a
// row, from neogeo to openbor: a slot still at -1 is no valid list index, and there is no null
// result to report it.
const SystemEntry& of(ConsoleType type)
{
    return entries().at(rowOfType.at(type.value()));
}

// Takes the canonical folder only; an alias gives an empty list. Empty is therefore ambiguous: it
// comes back for an unknown folder and also for a system without aliases, such as "Jaguar".
QStringList folderAliases(const QString& canonicalFolder)
{
    const SystemEntry* e = entry(canonicalFolder);
    return e ? e->aliases : QStringList();
}

// Accepts a canonical folder or an alias in any letter case: "genesis" gives "Megadrive". An
// unknown folder gives nullopt, so the caller chooses what to show instead.
std::optional<QString> systemDisplayName(const QString& folderName)
{
    const SystemEntry* e = matchFolderName(folderName);
    return e ? std::optional<QString>(e->system) : std::nullopt;
}

// Brings the spellings of a system's folder to one key: "playstation" and "psx" both give "PSX".
// An unknown name comes back unchanged, so the result alone does not show whether the system is
// known. Applying it twice changes nothing more.
QString canonicalFolderKey(const QString& folderName)
{
    const SystemEntry* e = matchFolderName(folderName);
    return e ? e->folder : folderName;
}

// True when the developer tells nothing about the game: blank, "Unknown", "Various", or simply the
// maker that the table gives for the system. The system must be the display name, such as "Neo
// Geo"; with the folder "NeoGeoAES" the last test finds no maker and only the first three count.
bool isPlaceholderDeveloper(const QString& developer, const QString& system)
{
    // Trimmed so that a text of spaces counts as blank and surrounding spaces do not hide a match.
    const QString trimmed = developer.trimmed();
    if (trimmed.isEmpty() || sameIgnoringCase(trimmed, QStringLiteral("Unknown")) ||
        sameIgnoringCase(trimmed, QStringLiteral("Various")))
        return true;
    // Both calls return the same static hash, so the iterator and the end belong together. A
    // system without a maker, such as "OpenBOR", is not in it and gives false here.
    const auto it = scanPlaceholderDeveloper().constFind(system);
    return it != scanPlaceholderDeveloper().constEnd() && sameIgnoringCase(trimmed, *it);
}

// Maps each canonical folder to its display name, built once and then shared. Keys match exactly,
// unlike in systemDisplayName(), so aliases and other letter cases are not found. A QHash has no
// fixed order; code that needs the table order has to walk entries().
const QHash<QString, QString>& canonicalSystemDisplayNames()
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> map;
        for (const SystemEntry& e : entries())
            map.insert(e.folder, e.system);
        return map;
    }();
    return names;
}

// Maps the display name, not the folder, to the system's maker. Display names have to stay unique
// in the table, because a second row with the same one would replace the first row's maker.
const QHash<QString, QString>& scanPlaceholderDeveloper()
{
    static const QHash<QString, QString> makers = [] {
        QHash<QString, QString> map;
        for (const SystemEntry& e : entries())
            if (e.hasMaker)
                map.insert(e.system, e.developer);
        return map;
    }();
    return makers;
}

// Lists the systems that have a place in the given order column, lowest place first. The column is
// passed as a pointer to a member, so one function serves each order. The result is a new list on
// each call, but its pointers lead into entries() and must not be deleted.
QList<const SystemEntry*> inOrderOf(int SystemEntry::*order)
{
    QList<const SystemEntry*> systems;
    for (const SystemEntry& e : entries())
        if (e.*order > 0)
            systems.append(&e);
    // The places compared are distinct for the three order columns checked at compile time, so it
    // does not matter that std::sort may swap equal elements.
    std::sort(systems.begin(), systems.end(),
              [order](const SystemEntry* a, const SystemEntry* b) { return a->*order < b->*order; });
    return systems;
}

// Gives the canonical folders in the order of coreSystemOrder, not in table order: "SNES" (5) and
// "Megadrive" (6) come before "Saturn" (7), although the saturn row stands above both. Built on
// the first call and shared afterwards, so callers get a reference to a constant list.
const QStringList& coreSystemFolders()
{
    static const QStringList folders = [] {
        QStringList list;
        for (const SystemEntry* e : inOrderOf(&SystemEntry::coreSystemOrder))
            list.append(e->folder);
        return list;
    }();
    return folders;
}

} // namespace SystemTable
