/*
 * Checks how a core file name is chosen from a hint, a ROM path and a system name, and how that
 * name becomes the path of an installed file. The choice is pure name matching, so the first tests
 * run on ROM paths that need not exist. The path tests then write small files into folders of the
 * test environment, let the lookup go through override, system and user folder, and compare the
 * path found. Log lines count as part of the result: several tests compare the recorded text
 * whole. The last tests cover the settings that supply the folders and the RetroArch executable.
 */
#include "launching/CoreResolver.h"

#include "LaunchingTestEnvironment.h"
#include "core/SystemTable.h"
#include "support/LogRecorder.h"

#include <gtest/gtest.h>

namespace {

// Adds nothing to its base; it gives the tests below their suite name. Googletest builds a new
// fixture object for each test, so no test may rely on members left behind by another.
class CoreResolverTest : public LaunchingTestEnvironment {};

// A null pointer becomes "no value", while an empty string stays a value that is present but
// empty. The case tables rely on this to write a missing hint or system as nullptr.
std::optional<QString> opt(const char* text)
{
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

// Reduces a recording to the lines that name the deciding rule. The debug level carries other text
// as well, for example the "Target core file" line that a path lookup writes, so lines without the
// "Matched" marker are dropped before the comparison.
QStringList resolutionTraces(const LogRecorder& log)
{
    QStringList traces = log.lines(QtDebugMsg);
    traces.removeIf(
        [](const QString& line) { return !line.contains(QStringLiteral("[Core Resolution] Matched")); });
    return traces;
}

// Compared as a whole line, emoji included, so a change to the wording of the warning must be made
// here too.
const QString fallbackWarning =
    QStringLiteral("⚠️ [Core Resolution] No match, fallback to fbneo_libretro.so");

} // namespace

TEST_F(CoreResolverTest, CoreFileNameRulesInOrder)
{
    // One row is one call: three inputs, the short core name expected without its "_libretro.so"
    // ending, and what the log must show.
    struct Case {
        const char* hint;
        const char* rom;
        const char* system;
        const char* core;
        const char* trace = nullptr; // the "Matched" line, when the deciding rule writes one
        // Tells a real match on fbneo from the last resort, which gives the same file name. Hint
        // "FBNeo" is a match and must stay silent; hint "mame2003-plus" ends at fbneo too, but
        // with the warning.
        bool fallback = false;
    };
    // Many rows guard the order of two rules that could both take the input. "/r/g.pce" with hint
    // "snes9x" gives mednafen_pce, because that extension is tested before the hint. "Sony
    // PlayStation Portable" contains "PlayStation" yet must give ppsspp, so the PSP rule has to
    // come before the PSX one. In the same way "Amiga CD32" gives puae where plain "Amiga" gives
    // puae2021, and "Game Boy Advance" gives gpsp where "Game Boy Color" gives gambatte. Moving a
    // rule shows up here as a changed core.
    const std::vector<Case> cases{
        // Extension and system come before the hint in the first five rules.
        {nullptr, "/r/Bonk.PCE", "Whatever", "mednafen_pce"},
        {"snes9x", "/r/g.pce", "SNES", "mednafen_pce"},
        {"mednafen_pce", "/r/g.zip", nullptr, "mednafen_pce"},
        {"Mednafen PCE", "", nullptr, "mednafen_pce"},
        {nullptr, "/r/g.cue", "PC-Engine CD", "mednafen_pce"},
        {nullptr, "/r/g.chd", "TurboGrafx-16", "mednafen_pce"},
        {nullptr, "/r/g.rvz", nullptr, "dolphin"},
        {nullptr, "/r/g.iso", "GameCube", "dolphin"},
        {"Dolphin", "", nullptr, "dolphin"},
        {nullptr, "/r/g.iso", "PSP", "ppsspp"},
        {nullptr, "/r/g.iso", "PlayStation", "pcsx_rearmed"},
        {nullptr, "/r/g.zip", "Sony PlayStation Portable", "ppsspp"},
        {"psp", "", nullptr, "ppsspp"},
        {nullptr, "/r/g.3ds", nullptr, "azahar"},
        {nullptr, "/r/g.zip", "Nintendo 3DS", "azahar"},
        {"citra", "", nullptr, "azahar"},
        {nullptr, "/r/g.fds", nullptr, "nestopia"},
        {nullptr, "/r/g.zip", "Famicom Disk System", "nestopia"},
        {"nes", "", nullptr, "nestopia"},
        {nullptr, "/r/g.zip", "SNES", "snes9x"}, // "is nes" is an equality, not a substring
        // After the MAME names the hint wins.
        {"MAME2003_Plus", "/r/g.zip", "Arcade", "mame2003_plus"},
        {"fbalpha2012_neogeo", "/r/g.zip", "Neo Geo", "fbalpha2012_neogeo"},
        {"mame2003-plus", "/r/g.zip", "Arcade", "fbneo", nullptr, true},
        {"puae2021", "", nullptr, "puae2021"},
        {"PUAE_2021", "", nullptr, "puae2021"},
        {"puae", "", nullptr, "puae"},
        {"Amiga CD32", "", nullptr, "puae"},
        {"neocd", "", nullptr, "neocd"},
        {"NeoGeo CD", "", nullptr, "neocd"},
        {"Neo Geo CD", "", nullptr, "fbneo"}, // neither "neocd" nor "neo cd": the "neo" rule takes it
        {"FBNeo", "/r/g.chd", "Neo Geo CD", "fbneo"},
        {"snes", "", nullptr, "snes9x"},
        {"Super Nintendo", "", nullptr, "snes9x"},
        {"Sega CD", "", nullptr, "genesis_plus_gx"},
        {"genesis_plus_gx", "", nullptr, "genesis_plus_gx"},
        {"md", "", nullptr, "genesis_plus_gx"},
        {"opera", "", nullptr, "opera"},
        {"3do", "/r/g.iso", nullptr, "opera"},
        {"32x", "", nullptr, "picodrive"},
        {"game boy", "", nullptr, "gambatte"},
        {"gba", "", nullptr, "gpsp"},
        {"jaguar", "", nullptr, "virtualjaguar"},
        {"mupen64plus_next", "", nullptr, "mupen64plus_next"},
        {"N64", "", nullptr, "mupen64plus_next"},
        {"sms", "", nullptr, "genesis_plus_gx"},
        {"yabause", "", nullptr, "yabause"},
        {"mednafen_saturn", "/r/g.cue", "Saturn", "mednafen_saturn",
         "✅ [Core Resolution] Matched Saturn via hint -> mednafen_saturn_libretro.so"},
        {"naomi", "", nullptr, "flycast"},
        {"dc", "", nullptr, "flycast"},
        {"pcsx_rearmed", "", nullptr, "pcsx_rearmed"},
        {"ps1", "", nullptr, "pcsx_rearmed"},
        // Extensions alone.
        {nullptr, "/r/g.lha", nullptr, "puae2021"},
        {nullptr, "/r/g.gdi", nullptr, "flycast"},
        {nullptr, "/r/g.gbc", nullptr, "gambatte"},
        {nullptr, "/r/g.gba", nullptr, "gpsp"},
        {nullptr, "/r/g.j64", nullptr, "virtualjaguar"},
        {nullptr, "/r/g.32x", nullptr, "picodrive"},
        {nullptr, "/r/g.z64", nullptr, "mupen64plus_next"},
        {nullptr, "/r/g.sms", nullptr, "genesis_plus_gx"},
        {nullptr, "/r/g.m3u", nullptr, "pcsx_rearmed"},
        {nullptr, "/r/g.smc", nullptr, "snes9x"},
        {nullptr, "/r/g.gen", nullptr, "genesis_plus_gx"},
        // Disc images by system.
        {nullptr, "/r/g.chd", "Amiga CD32", "puae",
         "✅ [Core Resolution] Matched Amiga CD32 via ext (chd) -> puae_libretro.so"},
        {nullptr, "/r/g.CHD", "PSX", "pcsx_rearmed",
         "✅ [Core Resolution] Matched PSX via ext (chd) -> pcsx_rearmed_libretro.so"},
        {nullptr, "/r/g.chd", "Sega CD", "genesis_plus_gx",
         "✅ [Core Resolution] Matched Sega CD via ext (chd) -> genesis_plus_gx_libretro.so"},
        {nullptr, "/r/g.chd", "3DO", "opera",
         "✅ [Core Resolution] Matched 3DO via ext (chd) -> opera_libretro.so"},
        {nullptr, "/r/g.chd", "Saturn", "mednafen_saturn",
         "✅ [Core Resolution] Matched Saturn via ext (chd) -> mednafen_saturn_libretro.so"},
        {nullptr, "/r/g.chd", "Dreamcast", "flycast",
         "✅ [Core Resolution] Matched Dreamcast via ext (chd) -> flycast_libretro.so"},
        {nullptr, "/r/g.chd", "NAOMI 2", "flycast",
         "✅ [Core Resolution] Matched NAOMI via ext (chd) -> flycast_libretro.so"},
        {nullptr, "/r/g.chd", "Neo Geo CD", "neocd"},
        {nullptr, "/r/g.cue", "Amiga CD32", "puae",
         "✅ [Core Resolution] Matched Amiga CD32 via system+ext (cue) -> puae_libretro.so"},
        {nullptr, "/r/g.bin", "NAOMI", "flycast",
         "✅ [Core Resolution] Matched NAOMI via system+ext (bin) -> flycast_libretro.so"},
        {nullptr, "/r/g.Cue", "PSX", "pcsx_rearmed",
         "✅ [Core Resolution] Matched PSX via system+ext (cue) -> pcsx_rearmed_libretro.so"},
        {nullptr, "/r/g.bin", "Saturn", "mednafen_saturn",
         "✅ [Core Resolution] Matched Saturn via system+ext (bin) -> mednafen_saturn_libretro.so"},
        {nullptr, "/r/g.cue", "Sega CD", "genesis_plus_gx",
         "✅ [Core Resolution] Matched Sega CD via system+ext (cue) -> genesis_plus_gx_libretro.so"},
        {nullptr, "/r/g.bin", "Megadrive", "genesis_plus_gx"},
        // System names alone.
        {nullptr, "/r/g.zip", "Amiga CD32", "puae"},
        {nullptr, "/r/g.zip", "Amiga", "puae2021"},
        {nullptr, "/r/g.zip", "Neo Geo", "fbneo"},
        {nullptr, "/r/g.zip", "Neo Geo CD", "neocd"},
        {nullptr, "/r/g.zip", "Sega CD", "genesis_plus_gx",
         "✅ [Core Resolution] Matched Sega CD via system name -> genesis_plus_gx_libretro.so"},
        {nullptr, "/r/g.zip", "Mega Drive", "genesis_plus_gx"},
        {nullptr, "/r/g.zip", "Sega 32X", "picodrive"},
        {nullptr, "/r/g.zip", "3DO", "opera"},
        {nullptr, "/r/g.zip", "Game Boy Advance", "gpsp"},
        {nullptr, "/r/g.zip", "Game Boy Color", "gambatte"},
        {nullptr, "/r/g.zip", "Jaguar", "virtualjaguar"},
        {nullptr, "/r/g.zip", "Nintendo 64", "mupen64plus_next"},
        {nullptr, "/r/g.zip", "Master System", "genesis_plus_gx"},
        {nullptr, "/r/g.zip", "PSX", "pcsx_rearmed",
         "✅ [Core Resolution] Matched PSX via system name -> pcsx_rearmed_libretro.so"},
        {nullptr, "/r/g.zip", "Saturn", "mednafen_saturn",
         "✅ [Core Resolution] Matched Saturn via system name -> mednafen_saturn_libretro.so"},
        {nullptr, "/r/g.zip", "Atomiswave", "flycast"},
        {nullptr, "/r/g.zip", "Unknown Console", "fbneo", nullptr, true},
        {nullptr, "", nullptr, "fbneo", nullptr, true},
        {nullptr, "/r/.pce", nullptr, "fbneo", nullptr, true}, // a hidden file has no extension
    };
    // Rows are independent, and a failed expectation does not stop the loop, so one run reports
    // each row that breaks.
    for (const Case& c : cases) {
        // The label replaces null by "-" because building a std::string from a null pointer is
        // undefined. The ROM needs no such test: rows without one hold an empty string, not
        // nullptr.
        SCOPED_TRACE(std::string(c.hint ? c.hint : "-") + " | " + c.rom + " | " +
                     (c.system ? c.system : "-"));
        // Made anew inside the loop, so the lines of one row cannot satisfy or spoil the next.
        LogRecorder log{"com.zorvane.core"};
        EXPECT_EQ(CoreResolver::coreFileName(opt(c.hint), QString::fromUtf8(c.rom), opt(c.system)),
                  QLatin1String(c.core) + QStringLiteral("_libretro.so"));
        // A row without a trace expects an empty list, so a rule that starts to write a "Matched"
        // line fails here until its row names that line. The extension appears in lower case in
        // the text: "/r/g.CHD" is logged as "(chd)".
        EXPECT_EQ(resolutionTraces(log), c.trace ? QStringList{QString::fromUtf8(c.trace)} : QStringList());
        // Checked for matching rows as well: a rule that picks the right core but also warns is a
        // failure.
        EXPECT_EQ(log.lines(QtWarningMsg), c.fallback ? QStringList{fallbackWarning} : QStringList());
    }
}

// Ties the system table to the matching rules. Some rules look at the system before the hint, so
// for those systems the table's default core and the rule's core must agree. A new table entry is
// covered without a change here, and fails if its core name is not recognised as a hint.
TEST_F(CoreResolverTest, EverySystemsDefaultCoreAsHintGivesThatCore)
{
    // A newly scanned game carries its system's default core as hint; whatever its ROM looks like,
    // that core must be the one chosen.
    for (const SystemEntry& entry : SystemTable::entries()) {
        if (entry.core == QLatin1String("openbor")) // not a RetroArch core
            continue;
        // Archives and disc images say little about the system, and for .chd and .cue the system
        // name decides when there is no hint. These endings therefore show whether a rule on
        // extension and system overrides the hint it should give way to.
        for (const char* rom : {"/r/g.zip", "/r/g.chd", "/r/g.cue", "/r/g.7z"}) {
            EXPECT_EQ(CoreResolver::coreFileName(entry.core, QString::fromLatin1(rom), entry.system),
                      entry.core + CoreResolver::coreFileSuffix)
                << entry.system.toStdString() << " " << rom;
        }
    }
}

// Runs the whole path from game to file: the rules pick a preferred core, and its substitutes are
// tried in a fixed order when that file is absent.
TEST_F(CoreResolverTest, AGameWhosePreferredCoreIsMissingRunsOnTheFirstInstalledSubstitute)
{
    // Each case installs some cores and launches one game; `runsOn` is the core the game gets,
    // nullptr when it gets none.
    struct Case {
        // Label for the failure message; it takes no part in the lookup.
        const char* game;
        const char* hint;
        const char* rom;
        const char* system;
        // Where several cores are installed and one of them is expected, the winner is written
        // last. A lookup that followed the order of installation instead of its own preference
        // would pick the wrong one.
        std::vector<const char*> installed;
        const char* runsOn;
    };
    // Take "/r/tetris.gb" on Game Boy. The preferred core is gambatte, which is not installed, so
    // sameboy, mgba and tgbdual are tried in that order and sameboy is found. With vbam and
    // vba_next installed the game gets nothing, since these stand in for the Game Boy Advance core
    // alone. Substitution need not work both ways: picodrive can replace genesis_plus_gx for a
    // Mega Drive game, but the last row shows that genesis_plus_gx does not replace picodrive. The
    // two Saturn cores do replace each other.
    const std::vector<Case> cases{
        {"NES: FCEUmm first", nullptr, "/r/smb.nes", "NES", {"quicknes", "mesen", "fceumm"}, "fceumm"},
        {"NES: Mesen before QuickNES", nullptr, "/r/smb.nes", "NES", {"quicknes", "mesen"}, "mesen"},
        {"Famicom Disk System: QuickNES last",
         nullptr,
         "/r/zelda.fds",
         "Famicom Disk System",
         {"quicknes"},
         "quicknes"},
        {"Game Boy: SameBoy first",
         nullptr,
         "/r/tetris.gb",
         "Game Boy",
         {"tgbdual", "mgba", "sameboy"},
         "sameboy"},
        {"Game Boy Color: mGBA before TGB Dual",
         nullptr,
         "/r/zelda.gbc",
         "Game Boy Color",
         {"tgbdual", "mgba"},
         "mgba"},
        {"Game Boy: TGB Dual last", nullptr, "/r/tetris.gb", "Game Boy", {"tgbdual"}, "tgbdual"},
        {"Game Boy Advance: mGBA first",
         nullptr,
         "/r/golden-sun.gba",
         "Game Boy Advance",
         {"vba_next", "vbam", "mgba"},
         "mgba"},
        {"Game Boy Advance: VBA-M before VBA Next",
         nullptr,
         "/r/golden-sun.gba",
         "Game Boy Advance",
         {"vba_next", "vbam"},
         "vbam"},
        {"Game Boy Advance: VBA Next last",
         nullptr,
         "/r/golden-sun.gba",
         "Game Boy Advance",
         {"vba_next"},
         "vba_next"},
        {"Nintendo 64: ParaLLEl", nullptr, "/r/mario.z64", "Nintendo 64", {"parallel_n64"}, "parallel_n64"},
        {"SNES: bsnes first", nullptr, "/r/zelda.sfc", "SNES", {"bsnes_mercury_balanced", "bsnes"}, "bsnes"},
        {"SNES: bsnes Mercury last",
         nullptr,
         "/r/zelda.sfc",
         "SNES",
         {"bsnes_mercury_balanced"},
         "bsnes_mercury_balanced"},
        {"Mega Drive: PicoDrive first",
         nullptr,
         "/r/sonic.md",
         "Megadrive",
         {"blastem", "picodrive"},
         "picodrive"},
        {"Master System: BlastEm last", nullptr, "/r/alex.sms", "Master System", {"blastem"}, "blastem"},
        {"Sega CD: PicoDrive", nullptr, "/r/snatcher.chd", "Sega CD", {"picodrive"}, "picodrive"},
        {"PlayStation: Beetle PSX first",
         nullptr,
         "/r/ff7.chd",
         "PSX",
         {"swanstation", "mednafen_psx"},
         "mednafen_psx"},
        {"PlayStation: SwanStation last", nullptr, "/r/ff7.cue", "PSX", {"swanstation"}, "swanstation"},
        {"Saturn disc: Yabause for Beetle Saturn",
         nullptr,
         "/r/nights.chd",
         "Saturn",
         {"yabause"},
         "yabause"},
        {"Saturn game scanned with Yabause: Beetle Saturn",
         "yabause",
         "/r/nights.cue",
         "Saturn",
         {"mednafen_saturn"},
         "mednafen_saturn"},
        {"the preferred core wins over its substitutes",
         nullptr,
         "/r/zelda.sfc",
         "SNES",
         {"bsnes", "snes9x"},
         "snes9x"},
        {"a substitute of another core does not count",
         nullptr,
         "/r/tetris.gb",
         "Game Boy",
         {"vbam", "vba_next"},
         nullptr},
        {"Neo Geo has no substitute",
         nullptr,
         "/r/mslug.zip",
         "Neo Geo",
         {"mame", "fbalpha2012", "neocd"},
         nullptr},
        {"PC-Engine has no substitute",
         nullptr,
         "/r/bonk.pce",
         "PC-Engine",
         {"mednafen_supergrafx"},
         nullptr},
        {"Dreamcast has no substitute", nullptr, "/r/crazy-taxi.gdi", "Dreamcast", {"redream"}, nullptr},
        {"Amiga has no substitute", nullptr, "/r/turrican.adf", "Amiga", {"puae", "fsuae"}, nullptr},
        {"a substitute has no substitute of its own",
         "picodrive",
         "/r/knuckles.32x",
         "Sega 32X",
         {"genesis_plus_gx"},
         nullptr},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.game);
        // Each case gets a folder of its own, named after its index. With a shared folder, a core
        // written for an earlier case would still be there and could answer for a later one.
        const QString folder = path(QStringLiteral("cores/") + QString::number(i));
        // An assertion rather than an expectation: without the folder the remaining steps would
        // fail for a reason that has nothing to do with the lookup.
        ASSERT_TRUE(QDir().mkpath(folder));
        // The three bytes "elf" are no loadable library. They are enough because the lookup finds
        // a core by its file name and does not load it.
        for (const char* core : c.installed)
            writeFile(folder + u'/' + QLatin1String(core) + QStringLiteral("_libretro.so"), "elf");
        // There is no override, and the user folder points to a path that the test does not
        // create. A core can therefore come from the case's own folder and from nowhere else.
        const CoreResolver::CoreFolders folders{std::nullopt, folder, path(QStringLiteral("nowhere"))};
        LogRecorder log{"com.zorvane.core"};
        const auto found =
            CoreResolver::resolveCorePath(opt(c.hint), QString::fromUtf8(c.rom), opt(c.system), folders);
        // The missing braces are harmless here, since googletest writes its macros so that a
        // following else still belongs to this if.
        if (c.runsOn)
            EXPECT_EQ(found, folder + u'/' + QLatin1String(c.runsOn) + QStringLiteral("_libretro.so"));
        else
            EXPECT_EQ(found, std::nullopt) << found.value_or(QString()).toStdString();
    }
}

// Substitutes are keyed by the complete file name of a preferred core, with no change of case and
// no added ending. Callers have to pass the name in the form the resolver itself produces.
TEST_F(CoreResolverTest, SubstitutesAreLookedUpByTheExactPreferredFileName)
{
    // Comes first so that the empty results below mean something: a table that was empty
    // altogether would pass the other checks.
    EXPECT_FALSE(CoreResolver::alternativeCoreFileNames(QStringLiteral("snes9x_libretro.so")).isEmpty());
    // The names differ from the key by one capital, by the ending of another platform and by a
    // missing ending. The last one, bsnes, is itself a substitute for snes9x and has no list of
    // its own.
    for (const char* file : {"Snes9x_libretro.so", "snes9x_libretro.dylib", "snes9x", "bsnes_libretro.so"})
        EXPECT_TRUE(CoreResolver::alternativeCoreFileNames(QString::fromUtf8(file)).isEmpty()) << file;

    // A launch tries at most four names: the preferred core and three substitutes.
    for (const char* core :
         {"fbneo",           "neocd",    "mednafen_pce", "dolphin",       "ppsspp",           "azahar",
          "nestopia",        "puae2021", "puae",         "snes9x",        "genesis_plus_gx",  "opera",
          "picodrive",       "gambatte", "gpsp",         "virtualjaguar", "mupen64plus_next", "yabause",
          "mednafen_saturn", "flycast",  "pcsx_rearmed"}) {
        // The list repeats by hand the cores expected by the rule table above, apart from its MAME
        // and FB Alpha names. A core newly preferred by the rules must be added here to have its
        // substitutes counted.
        EXPECT_LE(
            CoreResolver::alternativeCoreFileNames(QLatin1String(core) + CoreResolver::coreFileSuffix).size(),
            3)
            << core;
    }
}

// Installing starts from a hint alone, with no ROM or system to consult. Names of the MAME and FB
// Alpha families pass through in lower case, others go to the core of their rule, and an unknown
// text still yields fbneo, so the caller gets a file name in that case too.
TEST_F(CoreResolverTest, InstallNames)
{
    struct Install {
        const char* hint;
        const char* file;
    };
    // "Neo Geo CD" gives fbneo and not neocd, just as it does as a hint in the rule table: the
    // spelling with two spaces contains neither "neocd" nor "neo cd".
    for (const Install& c : std::vector<Install>{{"fbalpha2012_cps2", "fbalpha2012_cps2_libretro.so"},
                                                 {"MAME", "mame_libretro.so"},
                                                 {"snes", "snes9x_libretro.so"},
                                                 {"nes", "nestopia_libretro.so"},
                                                 {"Neo Geo CD", "fbneo_libretro.so"},
                                                 {"something else", "fbneo_libretro.so"}}) {
        EXPECT_EQ(CoreResolver::coreFileNameForInstall(QString::fromUtf8(c.hint)), QLatin1String(c.file))
            << c.hint;
    }
}

// A core file name later becomes part of a path, so its short name is limited to lower-case ASCII
// letters, digits and underscores, followed by exactly "_libretro.so". Separators, dots and
// hyphens inside the name make it invalid.
TEST_F(CoreResolverTest, OnlyPlainCoreNamesBecomePaths)
{
    struct Case {
        const char* file;
        // No value means that the file name must be refused.
        std::optional<const char*> shortName;
    };
    // Each refused row breaks one part of the rule. "_libretro.so" has the right ending but leaves
    // an empty name, "snes9x_libretro.so.zip" has the ending in the wrong place, and the row with
    // an accented letter fails a check that accepts any Unicode letter instead of ASCII ones.
    const std::vector<Case> cases{
        {"snes9x_libretro.so", "snes9x"},         {"mame2003_plus_libretro.so", "mame2003_plus"},
        {"Snes9x_libretro.so", std::nullopt},     {"../snes9x_libretro.so", std::nullopt},
        {"a/b_libretro.so", std::nullopt},        {"snes-9x_libretro.so", std::nullopt},
        {"_libretro.so", std::nullopt},           {"snes9x_libretro.dylib", std::nullopt},
        {"snes9x_libretro.so.zip", std::nullopt}, {"sn\u00e9s_libretro.so", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto name = CoreResolver::coreShortName(QString::fromUtf8(c.file));
        EXPECT_EQ(name, c.shortName ? std::optional<QString>(QLatin1String(*c.shortName)) : std::nullopt)
            << c.file;
    }

    // A file with such a name is never looked up.
    const QString folder = path(QStringLiteral("cores"));
    // The file really exists under the refused name. Without it the lookup would come back empty
    // anyway and the check would prove nothing.
    writeFile(folder + QStringLiteral("/Snes9x_libretro.so"), "elf");
    // Placed beside the "cores" folder, not in it, so that "../evil_libretro.so" joined to that
    // folder would lead to an existing file.
    writeFile(path(QStringLiteral("evil_libretro.so")), "elf");
    const CoreResolver::CoreFolders folders{std::nullopt, folder, folder};
    EXPECT_FALSE(CoreResolver::findCoreFile(QStringLiteral("Snes9x_libretro.so"), folders));
    EXPECT_FALSE(CoreResolver::findCoreFile(QStringLiteral("../evil_libretro.so"), folders));
}

// The steps build on each other: files stay on disk from one to the next, so their order must be
// kept. They go from nothing installed, through one substitute, to the preferred core in a growing
// number of folders.
TEST_F(CoreResolverTest, CoreFoldersAreSearchedInOrderAndSubstitutesTried)
{
    // "override" is special in C++ only after a member function's declarator or in similar places,
    // so it is a valid variable name here.
    const QString override = path(QStringLiteral("override"));
    const QString debian = path(QStringLiteral("usr/lib/x86_64-linux-gnu/libretro"));
    const QString user = path(QStringLiteral("config/retroarch/cores"));
    const CoreResolver::CoreFolders folders{override, debian, user};
    // Asks again on each call, with the same inputs. The expected answers change as files appear,
    // so a resolver that remembered an earlier result, found or not, would fail.
    const auto snes = [&] {
        return CoreResolver::resolveCorePath(QStringLiteral("snes9x"), QStringLiteral("/r/g.sfc"),
                                             QStringLiteral("SNES"), folders);
    };

    {
        LogRecorder log{"com.zorvane.core"};
        EXPECT_FALSE(snes());
        // One critical line covers the whole failed search, however many names and folders were
        // tried.
        EXPECT_EQ(log.lines(QtCriticalMsg),
                  QStringList{QStringLiteral("❌ [Core Search] Core NOT FOUND in any location (preferred: "
                                             "snes9x_libretro.so, alternatives also missing)")});
    }

    // Only Debian's package of a substitute is installed.
    writeFile(debian + QStringLiteral("/bsnes_libretro.so"), "elf");
    {
        LogRecorder log{"com.zorvane.core"};
        EXPECT_EQ(snes(), debian + QStringLiteral("/bsnes_libretro.so"));
        // The player gets another core than the preferred one, so this is a warning that names
        // both, while the single steps of the search stay at debug level.
        EXPECT_EQ(log.lines(QtWarningMsg),
                  QStringList{QStringLiteral(
                      "⚠️ [Core Search] Using alternative core 'bsnes_libretro.so' instead of "
                      "preferred 'snes9x_libretro.so'")});
        const QStringList debug = log.lines(QtDebugMsg);
        // The target is logged before any folder is searched, which lets a reader of the log see
        // what the following lines are looking for.
        EXPECT_EQ(debug.first(), QStringLiteral("🔍 [Core Resolution] Target core file: snes9x_libretro.so"));
        EXPECT_TRUE(
            debug.contains(QStringLiteral("🔍 [Core Search] Preferred core missing, trying alternative: "
                                          "bsnes_libretro.so")));
        // The middle folder is the one labelled "system cores". The test looks for this line
        // anywhere in the list, so further debug lines may be added around it.
        EXPECT_TRUE(debug.contains(QStringLiteral("🔍 [Core Search] Checking system cores: ") + debian +
                                   QStringLiteral("/bsnes_libretro.so")));
    }

    // The preferred core wins over a substitute, and earlier folders over later ones.
    writeFile(user + QStringLiteral("/snes9x_libretro.so"), "elf");
    // The substitute bsnes is still in the system folder, which is searched before the user
    // folder. Getting snes9x from the user folder shows that one core name is looked for in each
    // folder before the next name is tried; the other nesting would return bsnes here.
    EXPECT_EQ(snes(), user + QStringLiteral("/snes9x_libretro.so"));
    // From here the folders are filled from the last searched to the first, so each new file has
    // to take over from the one found before.
    writeFile(debian + QStringLiteral("/snes9x_libretro.so"), "elf");
    EXPECT_EQ(snes(), debian + QStringLiteral("/snes9x_libretro.so"));
    writeFile(override + QStringLiteral("/snes9x_libretro.so"), "elf");
    EXPECT_EQ(snes(), override + QStringLiteral("/snes9x_libretro.so"));
}

// Reads the folders from the settings and the environment. The first reading must come before the
// test sets a preference, since it expects no override.
TEST_F(CoreResolverTest, CoreFoldersOfThisMachine)
{
    auto folders = CoreResolver::currentCoreFolders();
    EXPECT_FALSE(folders.userOverride);
    EXPECT_EQ(folders.system, QStringLiteral("/usr/lib/x86_64-linux-gnu/libretro"));
    EXPECT_EQ(folders.user, path(QStringLiteral("config/retroarch/cores")));

    // An empty preference counts as none. Taken as a path, it would put an empty folder name at
    // the head of the search.
    AppPrefs::setValue(CoreResolver::coresDirKey, QString());
    EXPECT_FALSE(CoreResolver::currentCoreFolders().userOverride);
    // The value is handed back as written; the test does not create the folder, and finding cores
    // in it is left to the search.
    AppPrefs::setValue(CoreResolver::coresDirKey, QStringLiteral("/opt/cores"));
    EXPECT_EQ(CoreResolver::currentCoreFolders().userOverride, QStringLiteral("/opt/cores"));
}

// Candidates are a plain list in order of preference: the user's setting, the copy in the
// application's data folder, then the usual system paths. Building the list and checking which
// file exists are separate steps, so the second can be tested with paths of its own.
TEST_F(CoreResolverTest, RetroArchExecutableCandidates)
{
    const QString installed = path(QStringLiteral("data/Zorvane/RetroArch/AppRun"));
    const QStringList standard{installed, QStringLiteral("/usr/bin/retroarch"),
                               QStringLiteral("/usr/local/bin/retroarch")};
    EXPECT_EQ(CoreResolver::retroArchExecutableCandidates(), standard);
    AppPrefs::setValue(CoreResolver::execPathKey, QString());
    EXPECT_EQ(CoreResolver::retroArchExecutableCandidates(), standard);
    AppPrefs::setValue(CoreResolver::execPathKey, QStringLiteral("/opt/ra/retroarch"));
    // A custom path is put in front and does not replace the standard ones, so RetroArch can still
    // be found when that path no longer exists.
    EXPECT_EQ(CoreResolver::retroArchExecutableCandidates(),
              QStringList{QStringLiteral("/opt/ra/retroarch")} + standard);

    // A stale preference is passed over without a message; the first existing candidate wins.
    const QStringList candidates{path(QStringLiteral("removed/retroarch")),
                                 path(QStringLiteral("a/retroarch")), path(QStringLiteral("b/retroarch"))};
    LogRecorder log{"com.zorvane.core"};
    EXPECT_FALSE(CoreResolver::resolveRetroArchExecutable(candidates));
    // The last candidate is created first. It wins while it is alone and loses once the one before
    // it exists, which proves the order of the list; candidates[0] is never created and stands for
    // the stale preference.
    writeFile(candidates[2], "#!/bin/sh\n");
    EXPECT_EQ(CoreResolver::resolveRetroArchExecutable(candidates), candidates[2]);
    writeFile(candidates[1], "#!/bin/sh\n");
    EXPECT_EQ(CoreResolver::resolveRetroArchExecutable(candidates), candidates[1]);
    // Covers the three lookups above, including the one that found nothing: reporting a missing
    // RetroArch is left to the caller.
    EXPECT_TRUE(log.lines().isEmpty());
}
