/*
 * Checks how a game is matched to an overlay .cfg file, from the single name rules up to complete
 * lookups on a real folder tree. The table tests pass literal names or hand-built indexes to the
 * functions and touch no disk. The fixture tests create files under `roms/Overlay` in a temporary
 * folder, point the preferences at `roms` and ask the resolver for a path. The preferences are
 * shared through static calls, so the fixture redirects them before a test and resets them after
 * it. Several tests add a file and resolve again, so the order of their steps is part of the
 * check.
 */
#include "launching/OverlayResolver.h"

#include "core/AppPrefs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace OverlayResolver;

namespace {

// Direct sub-folders whose names equal the wanted one ignoring case (the scanner also adds aliases).
QStringList caseInsensitiveFolders(const QString& folder, const QString& name)
{
    // Returns bare folder names, not paths. On a case-sensitive file system "psx" and "PSX" can
    // both be found, hence a list; a missing folder gives an empty one.
    QStringList found;
    for (const QString& entry : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Only case is ignored, not punctuation or extra letters: "psx" equals "PSX", but
        // "PC-EngineCD" does not equal "PC-Engine".
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            found.append(entry);
    }
    return found;
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own empty
// temporary folder and cannot see overlays left by another.
class OverlayResolverTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The redirect has to come before the write below; the other way round, the test root
        // would go into whichever settings file was in use until then.
        AppPrefs::useSettingsFile(m_dir.filePath(QStringLiteral("Zorvane.conf")));
        AppPrefs::setValue(AppPrefs::romRootKey, root());
    }
    // m_dir, which holds the settings file, is deleted only when the fixture is destroyed, after
    // this call, so the preferences have left that file by then.
    void TearDown() override { AppPrefs::useSettingsFile({}); }

    // The folder is not created here. It first appears when touch() makes a file below it, so a
    // test can also run with no overlay tree at all.
    QString root() const { return m_dir.filePath(QStringLiteral("roms")); }
    // An empty argument gives the overlay root itself, with a trailing slash.
    QString overlay(const QString& relative) const { return root() + QStringLiteral("/Overlay/") + relative; }

    // Creates an overlay file (and its folders); returns its path.
    QString touch(const QString& relative) const
    {
        const QString path = overlay(relative);
        // QFile creates no folders, so open() would fail without this. mkpath() also succeeds when
        // the folder exists, which lets several files share one.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so compiles
        // only in functions returning void. The file stays empty: the tests look only at names and
        // places.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        return path;
    }

    // `rom` is relative to the ROM root and is just a name to match; no test creates the ROM file.
    // An empty title stands for a game without one.
    std::optional<QString> resolve(const QString& rom, const QString& system,
                                   const QString& title = QString(),
                                   const GameAliasManager& aliases = GameAliasManager::shared()) const
    {
        return resolveOverlayPath(root() + QLatin1Char('/') + rom, system, title, caseInsensitiveFolders,
                                  aliases);
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST(OverlayEligibility, LibrarySystemsAndOtherSpellings)
{
    // Punctuation does not hide a system ("N-E-S" gives NES), and rule order decides names that
    // fit two rules: "Genesis 32X" gets the Megadrive folder, while "Sega 32X" has its own. "Super
    // NES" is refused although "SNES" and "NES" are both accepted.
    const struct {
        const char* system;
        bool allowed;
        // Null means that no sub-folder is named. Together with `allowed` the whole overlay tree
        // is searched, as for Neo Geo.
        const char* subfolder;
    } cases[] = {
        {"Neo Geo", true, nullptr},
        {"Neo Geo CD", true, nullptr},
        {"Arcade", true, nullptr},
        {"Amiga", true, "Amiga"},
        {"Amiga CD32", true, "Amiga"},
        {"Saturn", true, "Saturn"},
        {"PSX", true, "PSX"},
        {"SNES", true, "SNES"},
        {"Megadrive", true, "Megadrive"},
        {"Dreamcast", false, nullptr},
        {"NAOMI", true, "NAOMI"},
        {"NAOMI 2", true, "NAOMI2"},
        {"PC-Engine", true, "PC-Engine"},
        {"PC-Engine CD", true, "PC-Engine"},
        {"Sega CD", true, "SegaCD"},
        {"Game Boy", false, nullptr},
        {"Game Boy Advance", false, nullptr},
        {"Jaguar", true, "Jaguar"},
        {"3DO", true, "3DO"},
        {"Sega 32X", true, "Sega 32X"},
        {"NES", true, "NES"},
        {"Famicom Disk System", true, "FAMICOM"},
        {"Master System", true, "MasterSystem"},
        {"Nintendo 64", true, "N64"},
        {"Game Boy Color", false, nullptr},
        {"PSP", false, nullptr},
        {"Nintendo 3DS", false, nullptr},
        {"GameCube", false, nullptr},
        {"OpenBOR", false, nullptr},
        // Other spellings and the order of the rules.
        {"Sega Genesis", true, "Megadrive"},
        {"Genesis 32X", true, "Megadrive"},
        {"TurboGrafx-16", true, "PC-Engine"},
        {"Nintendo Entertainment System", true, "NES"},
        {"N-E-S", true, "NES"},
        {"Super NES", false, nullptr},
        {"Neo-Geo Pocket", true, nullptr},
        {"", false, nullptr},
    };
    for (const auto& testCase : cases) {
        // Null must become nullopt here: fromUtf8(nullptr) would give a null string inside a
        // filled optional, which does not equal nullopt.
        const Eligibility expected{testCase.allowed,
                                   testCase.subfolder ? std::optional(QString::fromUtf8(testCase.subfolder))
                                                      : std::nullopt};
        EXPECT_EQ(overlayEligibility(QString::fromUtf8(testCase.system)), expected) << testCase.system;
    }
}

TEST(OverlayCanonicalSystemName, RulesInOrder)
{
    // The longer names must not fall to a shorter rule: "Super Nintendo" is snes and not nes,
    // "PSP" is not psx, and CD systems keep a name apart from their cartridge system. "Super NES"
    // has a canonical name here although overlayEligibility() refuses it. "Atari Lynx" merely
    // loses its space and capitals.
    const struct {
        const char* system;
        const char* canonical;
    } cases[] = {
        {"Mega Drive", "megadrive"},
        {"Sega Genesis", "megadrive"},
        {"Super Nintendo", "snes"},
        {"Super NES", "snes"},
        {"Amiga CD32", "amiga"},
        {"PlayStation", "psx"},
        {"PS1", "psx"},
        {"PSP", "psp"},
        {"Sega Saturn", "saturn"},
        {"DC", "dreamcast"},
        {"Neo Geo CD", "neogeocd"},
        {"NeoCD", "neogeocd"},
        {"Neo", "neogeo"},
        {"Neo-Geo", "neogeo"},
        {"PC-Engine CD", "pcenginecd"},
        {"PC Engine Super CD", "pcenginecd"},
        {"TurboGrafx-CD", "pcenginecd"},
        {"TurboGrafx 16", "pcengine"},
        {"PCE", "pcengine"},
        {"Arcade", "arcade"},
        {"3DO", "3do"},
        {"GBA", "gameboyadvance"},
        {"Game Boy Color", "gameboycolor"},
        {"GB", "gameboy"},
        {"Jaguar", "jaguar"},
        {"Sega CD", "segacd"},
        {"Sega 32X", "sega32x"},
        {"32X", "sega32x"},
        {"Famicom Disk System", "famicom"},
        {"NES", "nes"},
        {"Nintendo Entertainment System", "nes"},
        {"Master System", "mastersystem"},
        {"Nintendo 64", "n64"},
        {"NAOMI 2", "naomi2"},
        {"NAOMI", "naomi"},
        {"Atari Lynx", "atarilynx"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(canonicalOverlaySystemName(QString::fromUtf8(testCase.system)),
                  QString::fromUtf8(testCase.canonical))
            << testCase.system;
}

TEST(OverlayMatchKey, GroupsPunctuationAndCase)
{
    // Closed bracket groups go first, nested ones included, then everything but letters and
    // digits, and the rest is lower-cased: "Bomberman '94 (Japan)" loses "(Japan)", then the
    // apostrophe and space, and ends as "bomberman94". An unclosed group keeps its text, and a
    // name made only of groups gives an empty key. Characters outside the basic plane take two
    // QChars in a QString, so testing one QChar at a time would fail the last rows.
    const struct {
        const char* name;
        const char* key;
    } cases[] = {
        {"Metal Slug (World) [!]", "metalslug"},
        {"Pulstar", "pulstar"},
        {"Bomberman '94 (Japan)", "bomberman94"},
        {"MetalSlug (Rev 1)", "metalslug"},
        {"Game (Disc (1)) [a [b]]", "game"},
        {"Game (USA", "gameusa"},
        {"Street Fighter II' - Champion Edition (USA)", "streetfighteriichampionedition"},
        {"Café [T-En]", "café"},
        {"ドラゴンクエスト (Japan)", "ドラゴンクエスト"},
        {"(Europe) [!]", ""},
        // Outside the basic plane: a letter stays (lower-cased), an emoji goes, with or without a group.
        {"\xF0\x90\x90\x80nicode \xF0\x9F\x8E\xAE 2", "\xF0\x90\x90\xA8nicode2"},
        {"\xF0\x90\x90\x80nicode \xF0\x9F\x8E\xAE (Japan) 2", "\xF0\x90\x90\xA8nicode2"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(overlayMatchKey(QString::fromUtf8(testCase.name)), QString::fromUtf8(testCase.key))
            << testCase.name;
}

TEST(OverlayJoinedNameVariants, SeparatorsRemoved)
{
    // Spaces, underscores and hyphens are removed and case is kept. The list is empty when joining
    // changes nothing ("mslug") or leaves nothing (" - _"), so no duplicate or empty candidate
    // arises.
    const struct {
        const char* name;
        QStringList expected;
    } cases[] = {
        {"Metal_Slug-X", {QStringLiteral("MetalSlugX")}},
        {"Super Mario World", {QStringLiteral("SuperMarioWorld")}},
        {"mslug", {}},
        {" - _", {}},
        {"", {}},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(joinedNameVariants(QString::fromUtf8(testCase.name)), testCase.expected) << testCase.name;
}

TEST(OverlayRank, ShallowerThenSmallerPath)
{
    // Depth counts before spelling: Z/x.cfg is one folder deep and beats A/B/x.cfg at two. Equal
    // depth falls back to a case-sensitive comparison, where "B" sorts before "a". A path does not
    // outrank itself, so the order is strict.
    const struct {
        const char* path;
        const char* other;
        bool outranks;
    } cases[] = {
        {"/r/Overlay/x.cfg", "/r/Overlay/A/x.cfg", true},
        {"/r/Overlay/Z/x.cfg", "/r/Overlay/A/B/x.cfg", true},
        {"/r/Overlay/A/x.cfg", "/r/Overlay/B/x.cfg", true},
        {"/r/Overlay/B/x.cfg", "/r/Overlay/A/x.cfg", false},
        {"/r/Overlay/A/x.cfg", "/r/Overlay/A/x.cfg", false},
        {"/r/Overlay/a/x.cfg", "/r/Overlay/B/x.cfg", false},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(overlayPathOutranks(QString::fromUtf8(testCase.path), QString::fromUtf8(testCase.other)),
                  testCase.outranks)
            << testCase.path << " vs " << testCase.other;
}

TEST_F(OverlayResolverTest, IndexKeepsTheWinnerWhateverTheListingOrder)
{
    // B is created before A, so the expected winner is not simply the first file made.
    touch(QStringLiteral("B/x.cfg"));
    const QString winner = touch(QStringLiteral("A/x.cfg"));
    touch(QStringLiteral("A/deeper/x.cfg"));
    // The extension matches in any case, and only the last suffix is cut off, which leaves the key
    // "foo.bar".
    touch(QStringLiteral("A/Foo.Bar.CFG"));
    touch(QStringLiteral("A/x.png"));
    // Hidden folders and hidden files both stay out of the index.
    touch(QStringLiteral(".hidden/hidden.cfg"));
    touch(QStringLiteral("A/.dot.cfg"));
    // A folder whose name ends in .cfg must not be indexed as a file.
    QDir().mkpath(overlay(QStringLiteral("folder.cfg")));
    // The link leads back to the overlay root, so a scan that followed it would enter the same
    // tree again.
    ASSERT_TRUE(QFile::link(overlay(QString()), overlay(QStringLiteral("A/loop"))));

    const OverlayIndex index = overlayCfgIndex(overlay(QString()));
    EXPECT_EQ(index.value(QStringLiteral("x")), winner);
    EXPECT_EQ(index.value(QStringLiteral("foo.bar")), overlay(QStringLiteral("A/Foo.Bar.CFG")));
    // Exactly "x" and "foo.bar" may remain; the keys are printed to show which extra entry slipped
    // in.
    EXPECT_EQ(index.size(), 2) << QStringList(index.keys()).join(QLatin1Char(',')).toStdString();

    // Both folders hold an x.cfg at the same depth, so the path decides. Merging in both orders
    // shows that the later folder does not simply overwrite the earlier one.
    const QStringList folders{overlay(QStringLiteral("B")), overlay(QStringLiteral("A"))};
    EXPECT_EQ(mergedOverlayCfgIndex(folders).value(QStringLiteral("x")), winner);
    EXPECT_EQ(mergedOverlayCfgIndex({folders[1], folders[0]}).value(QStringLiteral("x")), winner);
}

TEST(OverlaySearch, ExactPassBeforeTolerantPass)
{
    // Keys are lower-case, as overlayCfgIndex() makes them. "mslug" has no exact key, so the
    // tolerant pass finds "mslug (world)", whose match key is also "mslug".
    const OverlayIndex index{
        {QStringLiteral("metal slug"), QStringLiteral("/o/metal slug.cfg")},
        {QStringLiteral("mslug (world)"), QStringLiteral("/o/mslug (world).cfg")},
        {QStringLiteral("metalslug (rev 1)"), QStringLiteral("/o/x/MetalSlug (Rev 1).cfg")},
        {QStringLiteral("pulstar"), QStringLiteral("/o/a/b/pulstar.cfg")},
        {QStringLiteral("pulstar [!]"), QStringLiteral("/o/pulstar [!].cfg")},
    };
    const struct {
        QStringList candidates;
        std::optional<QString> expected;
    } cases[] = {
        // A later candidate's exact match beats an earlier candidate's tolerant one.
        {{QStringLiteral("mslug"), QStringLiteral("Metal Slug")}, QStringLiteral("/o/metal slug.cfg")},
        {{QStringLiteral("mslug")}, QStringLiteral("/o/mslug (world).cfg")},
        {{QStringLiteral("METAL SLUG")}, QStringLiteral("/o/metal slug.cfg")},
        // Two keys with one match key: the shallower file.
        {{QStringLiteral("Pulstar (Japan)")}, QStringLiteral("/o/pulstar [!].cfg")},
        {{QStringLiteral("(Japan)"), QStringLiteral("Last Resort")}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(searchForOverlay(testCase.candidates, index), testCase.expected)
            << testCase.candidates.join(QLatin1Char('|')).toStdString();
}

TEST(OverlaySystemLevel, CanonicalNameAndCdFallback)
{
    const OverlayIndex cartridgesOnly{
        {QStringLiteral("neogeo"), QStringLiteral("/o/neogeo.cfg")},
        {QStringLiteral("pcengine"), QStringLiteral("/o/pcengine.cfg")},
        {QStringLiteral("megadrive"), QStringLiteral("/o/Systems/megadrive.cfg")}};
    // A separate copy: the inserts below leave cartridgesOnly without CD entries, so the same
    // system can be tried with and without its own file.
    OverlayIndex withCd = cartridgesOnly;
    withCd.insert(QStringLiteral("neogeocd"), QStringLiteral("/o/neogeocd.cfg"));
    withCd.insert(QStringLiteral("pcenginecd"), QStringLiteral("/o/pcenginecd.cfg"));

    // "Neo Geo CD" becomes "neogeocd"; where that key is absent, "neogeo" is tried. Sega CD has no
    // such step and gets nothing, although megadrive is in the index. Surrounding white space is
    // ignored, and a blank name finds nothing.
    const struct {
        const char* system;
        const OverlayIndex* index;
        std::optional<QString> expected;
    } cases[] = {
        {"Neo Geo CD", &withCd, QStringLiteral("/o/neogeocd.cfg")},
        {"Neo Geo CD", &cartridgesOnly, QStringLiteral("/o/neogeo.cfg")},
        {"PC-Engine CD", &withCd, QStringLiteral("/o/pcenginecd.cfg")},
        {"PC-Engine CD", &cartridgesOnly, QStringLiteral("/o/pcengine.cfg")},
        {"Neo Geo", &withCd, QStringLiteral("/o/neogeo.cfg")},
        {" Megadrive \n", &cartridgesOnly, QStringLiteral("/o/Systems/megadrive.cfg")},
        {"Sega CD", &withCd, std::nullopt},
        {"  ", &withCd, std::nullopt},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(systemLevelOverlayPath(QString::fromUtf8(testCase.system), *testCase.index),
                  testCase.expected)
            << testCase.system;
}

TEST_F(OverlayResolverTest, IneligibleSystemGetsNothing)
{
    // A system file and a file with the exact game name both exist, so the empty result comes from
    // the system being refused and not from a lack of files.
    touch(QStringLiteral("dreamcast.cfg"));
    touch(QStringLiteral("Crazy Taxi.cfg"));
    EXPECT_EQ(resolve(QStringLiteral("Dreamcast/Crazy Taxi.gdi"), QStringLiteral("Dreamcast"),
                      QStringLiteral("Crazy Taxi")),
              std::nullopt);
}

TEST_F(OverlayResolverTest, NeoGeoSearchesTheWholeTreeAndTheShallowerFileWins)
{
    const QString shallow = touch(QStringLiteral("mslug.cfg"));
    // Same key as the file above but one folder deeper, so it loses. The ROM's own folder,
    // NeoGeoAES, plays no part in the choice.
    touch(QStringLiteral("SNK NeoGeo/mslug.cfg"));
    EXPECT_EQ(resolve(QStringLiteral("NeoGeoAES/mslug.zip"), QStringLiteral("Neo Geo")), shallow);
}

TEST_F(OverlayResolverTest, RomNameMatchesThroughTheMatchKey)
{
    const QString path = touch(QStringLiteral("PC-Engine/bomberman94.cfg"));
    EXPECT_EQ(resolve(QStringLiteral("PC-Engine/Bomberman '94 (Japan).pce"), QStringLiteral("PC-Engine")),
              path);
}

TEST_F(OverlayResolverTest, TitleAndItsAliasesAreCandidates)
{
    const QString aliasFile = m_dir.filePath(QStringLiteral("aliases.json"));
    QFile file(aliasFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"megadrive_aliases": {"Streets of Rage 2": ["Bare Knuckle II"]}})");
    // Closing flushes the JSON to disk before the manager is given the path.
    file.close();
    const GameAliasManager aliases(aliasFile);

    // Neither "sor2" nor the title matches this file. The alias "Bare Knuckle II" does, since both
    // reduce to "bareknuckleii".
    const QString path = touch(QStringLiteral("Megadrive/bare_knuckle_ii.cfg"));
    // The system file is present as well, to show that a game match found through an alias still
    // comes before it.
    touch(QStringLiteral("megadrive.cfg"));
    EXPECT_EQ(resolve(QStringLiteral("Megadrive/sor2.md"), QStringLiteral("Megadrive"),
                      QStringLiteral("Streets of Rage 2"), aliases),
              path);
}

TEST_F(OverlayResolverTest, WithoutATitleTheJoinedRomNameIsTried)
{
    // The tolerant pass alone would pick the "(USA)" file, which sorts first.
    touch(QStringLiteral("SNES/Super Mario World (USA).cfg"));
    // "Super_Mario-World" joins to "SuperMarioWorld", which hits this file in the exact pass,
    // before match keys are compared.
    const QString joined = touch(QStringLiteral("SNES/SuperMarioWorld.cfg"));
    EXPECT_EQ(resolve(QStringLiteral("SNES/Super_Mario-World.sfc"), QStringLiteral("SNES")), joined);
}

TEST_F(OverlayResolverTest, SubfolderIsFoundIgnoringCaseAndAMissingOneFallsBackToTheSystemFile)
{
    // The wanted folder is "PSX" and the one on disk "psx". The ROM name "crash" is not enough to
    // match, so the title finds the file.
    const QString crash = touch(QStringLiteral("psx/Crash Bandicoot.cfg"));
    EXPECT_EQ(
        resolve(QStringLiteral("PSX/crash.cue"), QStringLiteral("PSX"), QStringLiteral("Crash Bandicoot")),
        crash);

    // A per-game file outside the system's folder does not count; the system file does.
    touch(QStringLiteral("Other/sonic.cfg"));
    // No Megadrive folder exists here, and the system file is still found inside Systems, so that
    // step is not tied to the system's folder.
    const QString system = touch(QStringLiteral("Systems/megadrive.cfg"));
    EXPECT_EQ(resolve(QStringLiteral("Megadrive/sonic.md"), QStringLiteral("Megadrive")), system);
}

TEST_F(OverlayResolverTest, CdSystemsSearchTheirFoldersAndFallBackToTheCartridgeFile)
{
    // PC-Engine CD searches the folder named PC-Engine, so this file is not considered and Rondo
    // ends at pcengine.cfg below.
    touch(QStringLiteral("PC-EngineCD/Rondo.cfg"));
    // Folders below the system's folder are searched too.
    const QString nested = touch(QStringLiteral("PC-Engine/CD/Dracula X.cfg"));
    const QString pcengine = touch(QStringLiteral("pcengine.cfg"));
    EXPECT_EQ(resolve(QStringLiteral("PC-Engine CD/Dracula X.cue"), QStringLiteral("PC-Engine CD")), nested);
    EXPECT_EQ(resolve(QStringLiteral("PC-Engine CD/Rondo.cue"), QStringLiteral("PC-Engine CD")), pcengine);

    const QString perGame = touch(QStringLiteral("NeoGeoCD/Pulstar.cfg"));
    const QString neogeo = touch(QStringLiteral("neogeo.cfg"));
    EXPECT_EQ(resolve(QStringLiteral("NeoGeoCD/pulstar.cue"), QStringLiteral("Neo Geo CD")), perGame);
    EXPECT_EQ(resolve(QStringLiteral("NeoGeoCD/Last Resort.cue"), QStringLiteral("Neo Geo CD")), neogeo);
    // Created only after the lookup above, which needs it absent to reach neogeo.cfg. The same
    // request must now give the new file, so a result or index kept from the earlier call would
    // fail here.
    const QString neogeocd = touch(QStringLiteral("neogeocd.cfg"));
    EXPECT_EQ(resolve(QStringLiteral("NeoGeoCD/Last Resort.cue"), QStringLiteral("Neo Geo CD")), neogeocd);
}

TEST_F(OverlayResolverTest, NoRomRootNoOverlayAndNoFolderRead)
{
    touch(QStringLiteral("mslug.cfg"));
    // A null root and one of only white space both count as not set.
    for (const QString& value : {QString(), QStringLiteral("  \n")}) {
        AppPrefs::setValue(AppPrefs::romRootKey, value);
        int finderCalls = 0;
        // Counts its calls and finds nothing. PSX has a sub-folder of its own, so a lookup that
        // went on without a root would have to ask this finder.
        const auto finder = [&finderCalls](const QString&, const QString&) {
            ++finderCalls;
            return QStringList();
        };
        EXPECT_EQ(resolveOverlayPath(root() + QStringLiteral("/PSX/mslug.cue"), QStringLiteral("PSX"),
                                     QString(), finder),
                  std::nullopt);
        EXPECT_EQ(finderCalls, 0);
        EXPECT_EQ(resolveOverlayFallback(false), std::nullopt);
    }
}

TEST_F(OverlayResolverTest, NeoGeoFallbackForDiagnostics)
{
    // No overlay folder exists yet, which must give an empty result and not an error.
    EXPECT_EQ(resolveOverlayFallback(true), std::nullopt);
    const QString neogeo = touch(QStringLiteral("Systems/neogeo.cfg"));
    EXPECT_EQ(resolveOverlayFallback(true), neogeo);
    const QString neogeocd = touch(QStringLiteral("neogeocd.cfg"));
    // With true, neogeocd.cfg is preferred and neogeo.cfg is the second choice, as the step before
    // showed.
    EXPECT_EQ(resolveOverlayFallback(true), neogeocd);
    // With false, only neogeo.cfg counts, even though neogeocd.cfg is now present and lies higher
    // in the tree.
    EXPECT_EQ(resolveOverlayFallback(false), neogeo);
}
