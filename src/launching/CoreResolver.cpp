/*
 * Turns a game's core hint, ROM extension and system name into a core file name, and that name
 * into a path on disk. coreFileName lower-cases the three inputs and runs them through ordered
 * rule lists where the first rule that holds decides, with fbneo as the last resort.
 * resolveCorePath passes the result to findCoreFile and, when no folder has it, tries the
 * substitutes from alternativeCoreFileNames. The order of the lists, and of the rules within them,
 * is therefore part of the behaviour. The RetroArch executable is found in the same way, as the
 * first existing path of an ordered list.
 */
#include "launching/CoreResolver.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/FileName.h"
#include "core/SystemTable.h"
#include "platform/RetroArchPaths.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <vector>

namespace CoreResolver {
namespace {

// What a rule looks at: the ROM's extension, the system name or the core hint, all lower case.
enum class Field { extension, system, hint };
// Both tests are case-sensitive and the inputs are lower-cased, so a rule text with an upper-case
// letter would never match.
enum class Match { is, contains };

// The text must not be empty: an empty text is contained in every value, and would also equal a
// missing hint or system name.
struct Condition {
    Field field;
    Match match;
    QString text;
};

Condition extIs(const char* text)
{
    return {Field::extension, Match::is, QLatin1String(text)};
}
Condition sysHas(const char* text)
{
    return {Field::system, Match::contains, QLatin1String(text)};
}
Condition hintIs(const char* text)
{
    return {Field::hint, Match::is, QLatin1String(text)};
}
Condition hintHas(const char* text)
{
    return {Field::hint, Match::contains, QLatin1String(text)};
}

// The system name contains one of `words` or equals one of `names`.
std::vector<Condition> systemNamed(const QStringList& words, const QStringList& names)
{
    std::vector<Condition> conditions;
    for (const QString& word : words)
        conditions.push_back({Field::system, Match::contains, word});
    for (const QString& name : names)
        conditions.push_back({Field::system, Match::is, name});
    return conditions;
}

// By the names of the core rules.
std::vector<Condition> byCoreNames(ConsoleType type)
{
    const SystemEntry& e = SystemTable::of(type);
    return systemNamed(e.coreWords, e.coreNames);
}

// By the names of the disc image rules.
std::vector<Condition> byLaunchNames(ConsoleType type)
{
    const SystemEntry& e = SystemTable::of(type);
    return systemNamed(e.launchWords, e.launchNames);
}

// Joins condition lists so that a table row can mix extensions, system names and hints. The left
// list is taken by value and extended, so the caller's list stays as it was.
std::vector<Condition> operator+(std::vector<Condition> a, const std::vector<Condition>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A rule holds when any condition of `any` holds and every condition of `all` holds.
// A rule with a traced system writes a trace line naming that system when it decides.
struct Rule {
    // An empty list here means the rule never holds, while an empty "all" adds no restriction.
    std::vector<Condition> any;
    const char* core;
    std::optional<ConsoleType::Value> traced = std::nullopt;
    // Being the last member, it can be given only after "traced", so a rule that needs it without
    // a trace passes std::nullopt first.
    std::vector<Condition> all = {};
};

// The values must be lower-cased before they are put in here, as coreFileName does. A missing hint
// or system name is an empty string, which matches no non-empty rule text.
struct Inputs {
    QString extension;
    QString system;
    QString hint;

    const QString& operator[](Field field) const
    {
        switch (field) {
        case Field::extension:
            return extension;
        case Field::system:
            return system;
        case Field::hint:
            break;
        }
        // The hint is returned after the switch so that every path of the function returns a
        // value.
        return hint;
    }
};

bool holds(const Condition& condition, const Inputs& inputs)
{
    const QString& value = inputs[condition.field];
    return condition.match == Match::is ? value == condition.text : value.contains(condition.text);
}

// The "any" list alone selects the rule; "all" can only narrow it. For the Neo Geo row with
// sysHas("cd"), a matching name without "cd" fails here and reaches the plain Neo Geo row below
// it.
bool holds(const Rule& rule, const Inputs& inputs)
{
    const auto test = [&](const Condition& c) { return holds(c, inputs); };
    return std::any_of(rule.any.begin(), rule.any.end(), test) &&
           std::all_of(rule.all.begin(), rule.all.end(), test);
}

QString fileOf(const char* core)
{
    return QLatin1String(core) + coreFileSuffix;
}

// First the ROM's extension and the system name, before the hint.
const std::vector<Rule>& leadingRules()
{
    static const std::vector<Rule> rules{
        {std::vector{extIs("pce")} + byLaunchNames(ConsoleType::pcengine) +
             std::vector{hintHas("pcengine"), hintHas("turbografx"), hintIs("pce"), hintHas("mednafen_pce"),
                         hintIs("mednafen pce")},
         "mednafen_pce"},
        {std::vector{extIs("gcm"), extIs("rvz"), extIs("gcz"), extIs("ciso")} +
             byCoreNames(ConsoleType::gamecube) + std::vector{hintHas("dolphin")},
         "dolphin"},
        {std::vector{extIs("cso")} + byCoreNames(ConsoleType::psp) +
             std::vector{hintHas("ppsspp"), hintIs("psp")},
         "ppsspp"},
        {std::vector{extIs("3ds")} + byCoreNames(ConsoleType::nintendo3ds) +
             std::vector{hintHas("citra"), hintHas("azahar"), hintIs("3ds")},
         "azahar"},
        {std::vector{extIs("nes"), extIs("fds")} + byCoreNames(ConsoleType::nes) +
             std::vector{hintHas("nestopia"), hintIs("nes"), hintHas("famicom")},
         "nestopia"},
    };
    return rules;
}

// After the MAME names the hint wins over the extension.
const std::vector<Rule>& hintAndExtensionRules()
{
    static const std::vector<Rule> rules{
        {{hintHas("puae2021"), hintHas("puae_2021")}, "puae2021"},
        {{hintIs("amiga cd32"), hintIs("puae"), hintHas("cd32")}, "puae"},
        {{hintHas("neocd"), hintHas("neo cd"), hintIs("neogeo cd")}, "neocd"},
        {{hintHas("fbneo"), hintHas("neo")}, "fbneo"},
        {{hintHas("snes9x"), hintHas("snes"), hintHas("super nintendo")}, "snes9x"},
        {{hintHas("sega cd"), hintHas("segacd")}, "genesis_plus_gx"},
        {{hintHas("genesis_plus_gx"), hintHas("genesis plus gx"), hintHas("genesis"), hintHas("megadrive"),
          hintHas("mega drive"), hintIs("md")},
         "genesis_plus_gx"},
        {{hintHas("opera"), hintIs("3do")}, "opera"},
        {{hintHas("picodrive"), hintIs("sega 32x"), hintIs("32x")}, "picodrive"},
        {{hintHas("gambatte"), hintIs("gameboy"), hintIs("game boy")}, "gambatte"},
        {{hintHas("gpsp"), hintIs("gba"), hintIs("game boy advance")}, "gpsp"},
        {{hintHas("virtualjaguar"), hintIs("jaguar")}, "virtualjaguar"},
        {{hintHas("mupen64"), hintIs("n64"), hintHas("nintendo64"), hintHas("nintendo 64")},
         "mupen64plus_next"},
        {{hintHas("mastersystem"), hintHas("master system"), hintIs("sms")}, "genesis_plus_gx"},
        {{hintHas("yabause")}, "yabause"},
        {{hintHas("saturn")}, "mednafen_saturn", ConsoleType::saturn},
        {{hintHas("flycast"), hintHas("dreamcast"), hintIs("dc"), hintHas("naomi"), hintHas("atomiswave")},
         "flycast"},
        {{hintHas("pcsx"), hintHas("psx"), hintHas("playstation"), hintIs("ps1")}, "pcsx_rearmed"},
        {{extIs("lha"), extIs("adf")}, "puae2021"},
        {{extIs("gdi"), extIs("cdi"), extIs("lst"), extIs("dat")}, "flycast"},
        {{extIs("gb"), extIs("gbc")}, "gambatte"},
        {{extIs("gba")}, "gpsp"},
        {{extIs("j64"), extIs("jag")}, "virtualjaguar"},
        {{extIs("32x")}, "picodrive"},
        {{extIs("n64"), extIs("z64"), extIs("v64")}, "mupen64plus_next"},
        {{extIs("sms")}, "genesis_plus_gx"},
        {{extIs("iso"), extIs("pbp"), extIs("m3u")}, "pcsx_rearmed"},
        {{extIs("sfc"), extIs("smc")}, "snes9x"},
        {{extIs("md"), extIs("gen"), extIs("smd")}, "genesis_plus_gx"},
    };
    return rules;
}

// A "chd" disc image, by system name.
const std::vector<Rule>& chdRules()
{
    static const std::vector<Rule> rules{
        {byLaunchNames(ConsoleType::amigacd32), "puae", ConsoleType::amigacd32},
        {byLaunchNames(ConsoleType::psx), "pcsx_rearmed", ConsoleType::psx},
        {byLaunchNames(ConsoleType::segacd), "genesis_plus_gx", ConsoleType::segacd},
        {byLaunchNames(ConsoleType::threedo), "opera", ConsoleType::threedo},
        {byLaunchNames(ConsoleType::saturn), "mednafen_saturn", ConsoleType::saturn},
        {byLaunchNames(ConsoleType::dreamcast), "flycast", ConsoleType::dreamcast},
        {byLaunchNames(ConsoleType::naomi), "flycast", ConsoleType::naomi},
        {byLaunchNames(ConsoleType::pcengine), "mednafen_pce", ConsoleType::pcenginecd},
    };
    return rules;
}

// A "cue" or "bin" disc image, by system name.
const std::vector<Rule>& cueBinRules()
{
    static const std::vector<Rule> rules{
        {byLaunchNames(ConsoleType::amigacd32), "puae", ConsoleType::amigacd32},
        {byLaunchNames(ConsoleType::naomi), "flycast", ConsoleType::naomi},
        {byLaunchNames(ConsoleType::psx), "pcsx_rearmed", ConsoleType::psx},
        {byLaunchNames(ConsoleType::saturn), "mednafen_saturn", ConsoleType::saturn},
        {byLaunchNames(ConsoleType::segacd), "genesis_plus_gx", ConsoleType::segacd},
        {byLaunchNames(ConsoleType::pcengine), "mednafen_pce", ConsoleType::pcenginecd},
    };
    return rules;
}

// Last, the system name alone.
const std::vector<Rule>& systemRules()
{
    static const std::vector<Rule> rules{
        {byCoreNames(ConsoleType::amigacd32), "puae"},
        {byCoreNames(ConsoleType::amiga), "puae2021"},
        {byCoreNames(ConsoleType::neogeo), "neocd", std::nullopt, {sysHas("cd")}},
        {byCoreNames(ConsoleType::neogeo), "fbneo"},
        {byCoreNames(ConsoleType::snes), "snes9x"},
        {byCoreNames(ConsoleType::segacd), "genesis_plus_gx", ConsoleType::segacd},
        {byCoreNames(ConsoleType::megadrive), "genesis_plus_gx"},
        {byCoreNames(ConsoleType::sega32x), "picodrive"},
        {byCoreNames(ConsoleType::threedo), "opera"},
        {byCoreNames(ConsoleType::gameboyadvance), "gpsp"},
        {byCoreNames(ConsoleType::gameboy), "gambatte"},
        {byCoreNames(ConsoleType::jaguar), "virtualjaguar"},
        {byCoreNames(ConsoleType::n64), "mupen64plus_next"},
        {byCoreNames(ConsoleType::mastersystem), "genesis_plus_gx"},
        {byCoreNames(ConsoleType::psx), "pcsx_rearmed", ConsoleType::psx},
        {byCoreNames(ConsoleType::saturn), "mednafen_saturn", ConsoleType::saturn},
        {byCoreNames(ConsoleType::dreamcast) + byCoreNames(ConsoleType::naomi), "flycast"},
    };
    return rules;
}

// The first rule of the list that holds, with its trace line: "Matched <system> <via> -> <file>".
std::optional<QString> firstMatch(const std::vector<Rule>& rules, const Inputs& inputs, const QString& via)
{
    for (const Rule& rule : rules) {
        if (!holds(rule, inputs))
            continue;
        const QString file = fileOf(rule.core);
        if (rule.traced)
            AppLog::core().debug(QStringLiteral("✅ [Core Resolution] Matched ") +
                                 SystemTable::of(*rule.traced).system + u' ' + via + QStringLiteral(" -> ") +
                                 file);
        return file;
    }
    return std::nullopt;
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

} // namespace

// A hint equal to one of these names is used as the core name unchanged. The name "fbneo" is
// absent because a hint rule handles it.
const QStringList& mameCoreShortNames()
{
    static const QStringList names{
        QStringLiteral("mame"),
        QStringLiteral("mame2010"),
        QStringLiteral("mame2003_plus"),
        QStringLiteral("mame2003"),
        QStringLiteral("mame2000"),
        QStringLiteral("fbalpha2012"),
        QStringLiteral("fbalpha2012_cps1"),
        QStringLiteral("fbalpha2012_cps2"),
        QStringLiteral("fbalpha2012_cps3"),
        QStringLiteral("fbalpha2012_neogeo"),
    };
    return names;
}

// The name must be non-empty; a slash, a dot or an upper-case letter makes it fail. findCoreFile
// relies on this, through coreShortName, before it builds a path.
bool isValidCoreName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]+$"));
    return pattern.match(name).hasMatch();
}

// The reverse of adding the suffix: "snes9x" plus the suffix gives "snes9x" back. The suffix on
// its own leaves an empty name, which is refused.
std::optional<QString> coreShortName(const QString& coreFileName)
{
    if (!coreFileName.endsWith(coreFileSuffix))
        return std::nullopt;
    const QString name = coreFileName.chopped(coreFileSuffix.size());
    if (!isValidCoreName(name))
        return std::nullopt;
    return name;
}

QString coreFileName(const std::optional<QString>& hint, const QString& romPath,
                     const std::optional<QString>& system)
{
    const Inputs inputs{FileName::lowerExtension(romPath), system.value_or(QString()).toLower(),
                        hint.value_or(QString()).toLower()};

    // None of the leading rules is traced, so the empty "via" text is never written.
    if (auto file = firstMatch(leadingRules(), inputs, {}))
        return *file;
    // This must come before the hint rules: "fbalpha2012_neogeo" contains "neo" and would
    // otherwise become fbneo. The hint must equal a listed name, so "mame 2003" with a space is
    // not taken here.
    if (mameCoreShortNames().contains(inputs.hint))
        return inputs.hint + coreFileSuffix;
    // The list also holds extension rules, but its only traced rule tests the hint, so the "via
    // hint" text is right whenever it is written.
    if (auto file = firstMatch(hintAndExtensionRules(), inputs, QStringLiteral("via hint")))
        return *file;
    // These extensions say only that the ROM is a disc image, so the system name has to pick the
    // core. When no row holds, control continues to systemRules below.
    if (inputs.extension == QLatin1String("chd")) {
        if (auto file = firstMatch(chdRules(), inputs, QStringLiteral("via ext (chd)")))
            return *file;
    } else if (inputs.extension == QLatin1String("cue") || inputs.extension == QLatin1String("bin")) {
        if (auto file = firstMatch(cueBinRules(), inputs,
                                   QStringLiteral("via system+ext (") + inputs.extension + u')'))
            return *file;
    }
    if (auto file = firstMatch(systemRules(), inputs, QStringLiteral("via system name")))
        return *file;

    // Reached when nothing matched, for example "game.zip" with no hint and no system name. The
    // function therefore always returns a file name, though not necessarily one that is installed.
    const QString fallback = fileOf("fbneo");
    AppLog::core().warning(QStringLiteral("[Core Resolution] No match, fallback to ") + fallback);
    return fallback;
}

// Substitutes are listed in the order they are tried. Only the given core's own row is used, never
// the rows of its substitutes; this matters because mednafen_saturn and yabause name each other. A
// core without a row, such as flycast, has no substitutes.
QStringList alternativeCoreFileNames(const QString& coreFileName)
{
    struct Substitutes {
        const char* preferred;
        std::vector<const char*> substitutes;
    };
    static const std::vector<Substitutes> table{
        {"nestopia", {"fceumm", "mesen", "quicknes"}},
        {"gambatte", {"sameboy", "mgba", "tgbdual"}},
        {"gpsp", {"mgba", "vbam", "vba_next"}},
        {"mupen64plus_next", {"parallel_n64"}},
        {"snes9x", {"bsnes", "bsnes_mercury_balanced"}},
        {"genesis_plus_gx", {"picodrive", "blastem"}},
        {"pcsx_rearmed", {"mednafen_psx", "swanstation"}},
        {"mednafen_saturn", {"yabause"}},
        {"yabause", {"mednafen_saturn"}},
    };
    for (const Substitutes& row : table) {
        // The table holds short names while the argument is a full file name, so the suffix is
        // added before comparing.
        if (fileOf(row.preferred) != coreFileName)
            continue;
        QStringList files;
        for (const char* substitute : row.substitutes)
            files.append(fileOf(substitute));
        return files;
    }
    return {};
}

CoreFolders currentCoreFolders()
{
    CoreFolders folders{std::nullopt, RetroArchPaths::systemCoresDir(), RetroArchPaths::coresDir()};
    // An empty setting counts as not set; otherwise the override would be an empty folder name and
    // the search would look in the root folder.
    if (const auto configured = AppPrefs::string(coresDirKey); configured && !configured->isEmpty())
        folders.userOverride = *configured;
    return folders;
}

// Looks in the user override, then the system folder, then the user folder, and returns the first
// path that exists. An override that lacks the core does not end the search.
std::optional<QString> findCoreFile(const QString& coreFileName, const CoreFolders& folders)
{
    // The name becomes part of a path: only a plain core file name may.
    if (!coreShortName(coreFileName))
        return std::nullopt;
    // Logs each place before testing it, so the debug log shows the whole search in order even
    // when nothing is found.
    const auto check = [&](const QString& folder, const QString& where,
                           const QString& found) -> std::optional<QString> {
        const QString candidate = folder + u'/' + coreFileName;
        AppLog::core().debug(QStringLiteral("🔍 [Core Search] Checking ") + where + QStringLiteral(": ") +
                             candidate);
        if (!exists(candidate))
            return std::nullopt;
        AppLog::core().debug(QStringLiteral("✅ [Core Search] Found in ") + found);
        return candidate;
    };
    if (folders.userOverride) {
        if (auto path = check(*folders.userOverride, QStringLiteral("user override"),
                              QStringLiteral("user override")))
            return path;
    }
    if (auto path =
            check(folders.system, QStringLiteral("system cores"), QStringLiteral("system cores folder")))
        return path;
    return check(folders.user, QStringLiteral("user config"), QStringLiteral("user config"));
}

// The preferred core is looked for in all the folders before any substitute is, so a substitute in
// the override folder does not win over the preferred core in the user folder. If snes9x is
// missing everywhere, bsnes is tried in each folder and then bsnes_mercury_balanced. The result is
// nullopt when none exists, which the caller must handle.
std::optional<QString> resolveCorePath(const std::optional<QString>& hint, const QString& romPath,
                                       const std::optional<QString>& system, const CoreFolders& folders)
{
    const QString preferred = coreFileName(hint, romPath, system);
    AppLog::core().debug(QStringLiteral("🔍 [Core Resolution] Target core file: ") + preferred);
    if (auto path = findCoreFile(preferred, folders))
        return path;
    for (const QString& alternative : alternativeCoreFileNames(preferred)) {
        AppLog::core().debug(QStringLiteral("🔍 [Core Search] Preferred core missing, trying alternative: ") +
                             alternative);
        if (auto path = findCoreFile(alternative, folders)) {
            // Logged as a warning because the game will run on a different core from the one the
            // rules chose.
            AppLog::core().warning(QStringLiteral("[Core Search] Using alternative core '") + alternative +
                                   QStringLiteral("' instead of preferred '") + preferred + u'\'');
            return path;
        }
    }
    AppLog::core().error(QStringLiteral("[Core Search] Core NOT FOUND in any location (preferred: ") +
                         preferred + QStringLiteral(", alternatives also missing)"));
    return std::nullopt;
}

QString coreFileNameForInstall(const QString& hint)
{
    const QString lower = hint.toLower();
    // Tested before coreFileName so that a listed name is returned as it is, without passing
    // through the leading rules first.
    if (mameCoreShortNames().contains(lower))
        return lower + coreFileSuffix;
    return coreFileName(hint, QStringLiteral("/dev/null"), QStringLiteral("Arcade"));
}

QStringList defaultRetroArchExecutables()
{
    return {RetroArchPaths::installedExecutable(), QStringLiteral("/usr/bin/retroarch"),
            QStringLiteral("/usr/local/bin/retroarch")};
}

// The configured path comes first and so takes precedence over the defaults. Nothing is tested for
// existence here; resolveRetroArchExecutable does that.
QStringList retroArchExecutableCandidates()
{
    QStringList candidates;
    if (const auto configured = AppPrefs::string(execPathKey); configured && !configured->isEmpty())
        candidates.append(*configured);
    return candidates + defaultRetroArchExecutables();
}

// List order is preference order. A configured path that no longer exists is passed over and the
// defaults are tried; nullopt means that no candidate exists.
std::optional<QString> resolveRetroArchExecutable(const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        if (exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace CoreResolver
