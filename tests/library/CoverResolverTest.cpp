/*
 * Checks which file CoverResolver picks as the cover, thumb or manual of a ROM when several
 * candidates exist. Most rules are rows of a table: a row names the files and folders to create
 * under a temporary ROM root, the ROM to ask for and the path that must win. expectWinner builds
 * that tree and calls the matching finder. Separate tests cover the folder names derived from a
 * ROM path, the remembered results, a missing root, a folder that cannot be listed and the sort
 * order of names. The root setting and the folder lister are global, so the fixture resets them
 * after each test.
 */
#include "media/CoverResolver.h"
#include "core/AppPrefs.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

// A ROM root in a temp folder, set as the configured root for the test.
class MediaTree : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The settings file has its own temporary folder, which keeps it out of the tree being
        // searched and leaves the user's settings alone.
        AppPrefs::useSettingsFile(settings.filePath(QStringLiteral("Zorvane.conf")));
        AppPrefs::setRomRootPath(root.path());
    }
    void TearDown() override
    {
        // The lister is set through a static call and outlives the fixture, so one left by a test
        // would still answer in the next.
        CoverResolver::setFolderLister({});
        AppPrefs::useSettingsFile({});
    }

    QString path(const QString& relative) const { return root.filePath(relative); }
    // Creates an empty file, which is enough because the winner is judged by its path. A failed
    // ASSERT in this helper ends the helper only, not the test that called it.
    void touch(const QString& relative) const
    {
        // Opening a file for writing does not create its parent folders, so they are made first.
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void mkdir(const QString& relative) const { ASSERT_TRUE(QDir().mkpath(path(relative))); }
    // Relative to the root, for readable expectations.
    std::optional<QString> relative(const std::optional<QString>& found) const
    {
        // No result stays no result, so a test can tell it from a path.
        if (!found)
            return std::nullopt;
        return QDir(root.path()).relativeFilePath(*found);
    }

    QTemporaryDir root;
    QTemporaryDir settings;
};

// One row of a precedence table. The ROM file itself is not created; its path alone drives the
// search.
struct PrecedenceCase {
    const char* name;
    const char* rom;
    std::vector<const char*> files;
    std::vector<const char*> folders;
    const char* expected; // relative to the root; nullptr for none
};

enum class Media { cover, thumb, manual };

// MediaTree already derives from ::testing::Test, so only the parameter interface is added here.
class MediaPrecedence : public MediaTree, public ::testing::WithParamInterface<PrecedenceCase> {
  protected:
    // Builds the row's tree and compares the winner. Folders and files are both made before the
    // one lookup, so a remembered result cannot hide a later file.
    void expectWinner(Media media)
    {
        const PrecedenceCase& c = GetParam();
        for (const char* folder : c.folders)
            mkdir(QString::fromUtf8(folder));
        for (const char* file : c.files)
            touch(QString::fromUtf8(file));
        const QString rom = path(QString::fromUtf8(c.rom));
        const auto found = relative(media == Media::cover   ? CoverResolver::findCover(rom)
                                    : media == Media::thumb ? CoverResolver::findThumb(rom)
                                                            : CoverResolver::findManual(rom));
        // A null expected path means that nothing may be found; the path that was found is then
        // printed with the failure.
        if (c.expected)
            EXPECT_EQ(found, QString::fromUtf8(c.expected));
        else
            EXPECT_EQ(found, std::nullopt) << found.value_or(QString()).toStdString();
    }
};

} // namespace

// Each kind of media has its own class because googletest ties a table to a fixture class. With
// one shared class, every row would run against all three finders.
class CoverPrecedence : public MediaPrecedence {};
class ThumbPrecedence : public MediaPrecedence {};
class ManualPrecedence : public MediaPrecedence {};

TEST_P(CoverPrecedence, FirstExistingCandidateWins)
{
    expectWinner(Media::cover);
}
TEST_P(ThumbPrecedence, FirstExistingCandidateWins)
{
    expectWinner(Media::thumb);
}
TEST_P(ManualPrecedence, FirstExistingCandidateWins)
{
    expectWinner(Media::manual);
}

// Puts the row's name into the test's name in place of its index. Names must be unique within a
// table and hold only letters, digits and underscores; "letterCaseIgnored" may appear under both
// covers and thumbs.
const auto caseName = [](const auto& info) { return std::string(info.param.name); };

// The search goes from the outside in: folder name, then the folder itself before its direct
// subfolders, then the name's suffix, then the extension. So Sonic.jpg beats Sonic_cover.png,
// Sonic_cover.webp beats Sonic_box.png, and Megadrive/Sonic_box.png beats Megadrive/Box/Sonic.png,
// which in turn would beat a file in "Sega Megadrive". Letter case is ignored, but an exact match
// goes first; otherwise code point order decides, so SONIC.png comes before soNIC.png and
// sonic.png because "S" is 0x53 and "s" is 0x73. For the same reason ".a" precedes "B" and "b".
INSTANTIATE_TEST_SUITE_P(
    Covers, CoverPrecedence,
    ::testing::Values(
        PrecedenceCase{
            "extensionBeforeSuffix",
            "Megadrive/Sonic.zip",
            {"Covers/Megadrive/Sonic_cover.png", "Covers/Megadrive/Sonic.webp", "Covers/Megadrive/Sonic.jpg"},
            {},
            "Covers/Megadrive/Sonic.jpg"},
        PrecedenceCase{"suffixOrder",
                       "Megadrive/Sonic.zip",
                       {"Covers/Megadrive/Sonic_box.png", "Covers/Megadrive/Sonic_cover.webp"},
                       {},
                       "Covers/Megadrive/Sonic_cover.webp"},
        PrecedenceCase{"systemFolderBeforeItsSubFolders",
                       "Megadrive/Sonic.zip",
                       {"Covers/Megadrive/Box/Sonic.png", "Covers/Megadrive/Sonic_box.png"},
                       {},
                       "Covers/Megadrive/Sonic_box.png"},
        PrecedenceCase{"subFoldersBeforeTheNextName",
                       "Megadrive/Sonic.zip",
                       {"Covers/Sega Megadrive/Sonic.png", "Covers/Megadrive/Box/Sonic.webp"},
                       {},
                       "Covers/Megadrive/Box/Sonic.webp"},
        PrecedenceCase{
            "subFoldersInCodePointOrder",
            "Megadrive/Sonic.zip",
            {"Covers/Megadrive/b/Sonic.png", "Covers/Megadrive/B/Sonic.png", "Covers/Megadrive/.a/Sonic.png"},
            {},
            "Covers/Megadrive/.a/Sonic.png"},
        PrecedenceCase{"secondName",
                       "Megadrive/Sonic.zip",
                       {"Covers/Sega Megadrive/Sonic.webp"},
                       {},
                       "Covers/Sega Megadrive/Sonic.webp"},
        PrecedenceCase{"twoLevelsDownIsNeverFound",
                       "Megadrive/Sonic.zip",
                       {"Covers/Megadrive/A/B/Sonic.png"},
                       {},
                       nullptr},
        PrecedenceCase{
            "thumbSuffixIsNoCover", "Megadrive/Sonic.zip", {"Covers/Megadrive/Sonic_thumb.png"}, {}, nullptr},
        PrecedenceCase{"letterCaseIgnored",
                       "megadrive/Sonic.zip",
                       {"covers/MEGADRIVE/sonic.PNG"},
                       {},
                       "covers/MEGADRIVE/sonic.PNG"},
        PrecedenceCase{
            "exactCaseWins",
            "Megadrive/Sonic.zip",
            {"Covers/Megadrive/SONIC.png", "Covers/Megadrive/Sonic.png", "Covers/Megadrive/sonic.png"},
            {},
            "Covers/Megadrive/Sonic.png"},
        PrecedenceCase{
            "elseFirstVariantInCodePointOrder",
            "Megadrive/Sonic.zip",
            {"Covers/Megadrive/sonic.png", "Covers/Megadrive/SONIC.png", "Covers/Megadrive/soNIC.png"},
            {},
            "Covers/Megadrive/SONIC.png"},
        PrecedenceCase{"exactSystemFolderWins",
                       "Megadrive/Sonic.zip",
                       {"Covers/MEGADRIVE/Sonic.png", "Covers/Megadrive/Sonic.jpg"},
                       {},
                       "Covers/Megadrive/Sonic.jpg"},
        PrecedenceCase{"folderNamedLikeAnImageIsNoCover",
                       "Megadrive/Sonic.zip",
                       {"Covers/Megadrive/Sonic.jpg"},
                       {"Covers/Megadrive/Sonic.png"},
                       "Covers/Megadrive/Sonic.jpg"},
        PrecedenceCase{"butIsSearchedAsASubFolder",
                       "Megadrive/Sonic.zip",
                       {"Covers/Megadrive/Sonic.png/Sonic.png"},
                       {},
                       "Covers/Megadrive/Sonic.png/Sonic.png"},
        PrecedenceCase{"onlyTheLastExtensionGoes",
                       "Arcade/Street.Fighter.II.zip",
                       {"Covers/Arcade/Street.Fighter.png", "Covers/Arcade/Street.Fighter.II.jpeg"},
                       {},
                       "Covers/Arcade/Street.Fighter.II.jpeg"},
        PrecedenceCase{"perGameFolderIsItsOwnName",
                       "PSX/Final Fantasy VII/disc1.chd",
                       {"Covers/PSX/disc1.png", "Covers/Final Fantasy VII/disc1.png"},
                       {},
                       "Covers/Final Fantasy VII/disc1.png"},
        PrecedenceCase{"neoGeoCoverSkipsTheSharedFolder",
                       "NeoGeoAES/mslug.zip",
                       {"Covers/NeoGeo/mslug.png"},
                       {},
                       nullptr}),
    caseName);

// Thumbs differ from covers in two ways. Some systems look in a related folder first: NeoGeo
// before NeoGeoAES, and PC-Engine before PC-EngineCD. The folder outranks the suffix, so
// NeoGeo/mslug_thumb.png beats the plain NeoGeoAES/mslug.png. Subfolders are not searched, so
// Megadrive/Box/Sonic.png is no thumb although the same layout gives a cover.
INSTANTIATE_TEST_SUITE_P(
    Thumbs, ThumbPrecedence,
    ::testing::Values(
        PrecedenceCase{"neoGeoSharedFolderFirst",
                       "NeoGeoAES/mslug.zip",
                       {"Thumbs/NeoGeoAES/mslug.png", "Thumbs/NeoGeo/mslug_thumb.png"},
                       {},
                       "Thumbs/NeoGeo/mslug_thumb.png"},
        PrecedenceCase{"pcEngineCdInPcEngineFirst",
                       "PC-EngineCD/Ys.cue",
                       {"Thumbs/PC-EngineCD/Ys.png", "Thumbs/PC-Engine/Ys.jpg"},
                       {},
                       "Thumbs/PC-Engine/Ys.jpg"},
        PrecedenceCase{"thumbSuffix",
                       "Megadrive/Sonic.zip",
                       {"Thumbs/Megadrive/Sonic_thumb.png"},
                       {},
                       "Thumbs/Megadrive/Sonic_thumb.png"},
        PrecedenceCase{
            "noSubFolderSearch", "Megadrive/Sonic.zip", {"Thumbs/Megadrive/Box/Sonic.png"}, {}, nullptr},
        PrecedenceCase{"letterCaseIgnored",
                       "Megadrive/Sonic.zip",
                       {"thumbs/megaDrive/SONIC_THUMB.JPG"},
                       {},
                       "thumbs/megaDrive/SONIC_THUMB.JPG"}),
    caseName);

// For manuals the suffixed name goes first, the reverse of covers. The suffix also outranks the
// file type: Sonic_manual.jpg beats Sonic.pdf, and the PDF is preferred only between files of the
// same name, as with Sonic.pdf and Sonic.jpg. A folder with a manual's name does not count.
INSTANTIATE_TEST_SUITE_P(
    Manuals, ManualPrecedence,
    ::testing::Values(PrecedenceCase{"suffixedPdfFirst",
                                     "Megadrive/Sonic.zip",
                                     {"Manuals/Megadrive/Sonic.pdf", "Manuals/Megadrive/Sonic_manual.pdf"},
                                     {},
                                     "Manuals/Megadrive/Sonic_manual.pdf"},
                      PrecedenceCase{"suffixBeforeExtension",
                                     "Megadrive/Sonic.zip",
                                     {"Manuals/Megadrive/Sonic_manual.jpg", "Manuals/Megadrive/Sonic.pdf"},
                                     {},
                                     "Manuals/Megadrive/Sonic_manual.jpg"},
                      PrecedenceCase{"bareNameWhenNoSuffixedOne",
                                     "Megadrive/Sonic.zip",
                                     {"Manuals/Megadrive/Sonic.jpg", "Manuals/Megadrive/Sonic.pdf"},
                                     {},
                                     "Manuals/Megadrive/Sonic.pdf"},
                      PrecedenceCase{"imageCounts",
                                     "Megadrive/Sonic.zip",
                                     {"Manuals/Megadrive/Sonic.png"},
                                     {},
                                     "Manuals/Megadrive/Sonic.png"},
                      PrecedenceCase{"webpImageCounts",
                                     "Megadrive/Sonic.zip",
                                     {"Manuals/Megadrive/Sonic_manual.webp"},
                                     {},
                                     "Manuals/Megadrive/Sonic_manual.webp"},
                      PrecedenceCase{"folderNamedLikeAManualIsNone",
                                     "Megadrive/Sonic.zip",
                                     {},
                                     {"Manuals/Megadrive/Sonic.pdf"},
                                     nullptr}),
    caseName);

// Checks the folder names derived from a ROM path without creating files. Lists are compared in
// order, because an earlier name wins the search. The name comes from the folder that directly
// holds the ROM, so disc1.chd gives "Final Fantasy VII" and not "PSX". The two lists differ only
// in the Neo Geo AES rows, where thumbs try "NeoGeo" first.
TEST(CoverResolverTables, SubFolderNamesForTheRomFolder)
{
    struct Case {
        const char* rom;
        QStringList covers;
        QStringList thumbs;
    };
    const Case cases[] = {
        {"/r/Megadrive/Sonic.zip", {"Megadrive", "Sega Megadrive"}, {"Megadrive", "Sega Megadrive"}},
        {"/r/megadrive/Sonic.zip", {"Megadrive", "Sega Megadrive"}, {"Megadrive", "Sega Megadrive"}},
        {"/r/NeoGeoAES/mslug.zip",
         {"NeoGeoAES", "SNK Neo Geo AES", "Neo Geo AES"},
         {"NeoGeo", "NeoGeoAES", "SNK Neo Geo AES", "Neo Geo AES"}},
        {"/r/famicom/zelda.fds",
         {"FAMICOM", "Famicom Disk System", "Famicom", "Nintendo Famicom", "FDS"},
         {"FAMICOM", "Famicom Disk System", "Famicom", "Nintendo Famicom", "FDS"}},
        {"/r/Panasonic 3DO/gex.iso", {"Panasonic 3DO", "3DO"}, {"Panasonic 3DO", "3DO"}},
        {"/r/PSX/Final Fantasy VII/disc1.chd", {"Final Fantasy VII"}, {"Final Fantasy VII"}},
        // Other aliases of a system reach its row through the systems catalogue.
        {"/r/TurboGrafx-16/bonk.pce",
         {"PC-Engine", "NEC PC-Engine", "PCEngine"},
         {"PC-Engine", "NEC PC-Engine", "PCEngine"}},
        {"/r/sega genesis/sonic.md", {"Megadrive", "Sega Megadrive"}, {"Megadrive", "Sega Megadrive"}},
        {"/r/SNK Neo Geo AES/mslug.zip",
         {"NeoGeoAES", "SNK Neo Geo AES", "Neo Geo AES"},
         {"NeoGeo", "NeoGeoAES", "SNK Neo Geo AES", "Neo Geo AES"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CoverResolver::coverSystemSubfolderVariations(QString::fromUtf8(c.rom)), c.covers) << c.rom;
        EXPECT_EQ(CoverResolver::systemSubfolderVariations(QString::fromUtf8(c.rom)), c.thumbs) << c.rom;
    }
}

TEST_F(MediaTree, FoundCoversAndThumbsAreRememberedUntilInvalidated)
{
    const QString rom = path(QStringLiteral("SNES/Zelda.sfc"));
    touch(QStringLiteral("Covers/SNES/Zelda.png"));
    touch(QStringLiteral("Thumbs/SNES/Zelda.png"));
    ASSERT_TRUE(CoverResolver::findCover(rom));
    ASSERT_TRUE(CoverResolver::findThumb(rom));

    // The files are deleted behind the resolver's back. The finders must still give the old paths,
    // which proves that they answer from memory, while findAllCovers looks again and finds
    // nothing.
    QDir(path(QStringLiteral("Covers"))).removeRecursively();
    QDir(path(QStringLiteral("Thumbs"))).removeRecursively();
    EXPECT_EQ(relative(CoverResolver::findCover(rom)), QStringLiteral("Covers/SNES/Zelda.png"));
    EXPECT_EQ(relative(CoverResolver::findThumb(rom)), QStringLiteral("Thumbs/SNES/Zelda.png"));
    EXPECT_TRUE(CoverResolver::findAllCovers(rom).isEmpty());

    // One call forgets both the cover and the thumb of this ROM.
    CoverResolver::invalidateCache(rom);
    EXPECT_EQ(CoverResolver::findCover(rom), std::nullopt);
    EXPECT_EQ(CoverResolver::findThumb(rom), std::nullopt);

    // A miss is not remembered.
    touch(QStringLiteral("Covers/SNES/Zelda_box.jpg"));
    EXPECT_EQ(relative(CoverResolver::findCover(rom)), QStringLiteral("Covers/SNES/Zelda_box.jpg"));
}

// The cover and the manual exist, so the empty answers can only come from the missing root.
TEST_F(MediaTree, NoRomRootFindsNothing)
{
    touch(QStringLiteral("Covers/SNES/Mario.png"));
    touch(QStringLiteral("Manuals/SNES/Mario.pdf"));
    AppPrefs::setRomRootPath(std::nullopt);
    const QString rom = path(QStringLiteral("SNES/Mario.sfc"));
    EXPECT_EQ(CoverResolver::findCover(rom), std::nullopt);
    EXPECT_EQ(CoverResolver::findThumb(rom), std::nullopt);
    EXPECT_EQ(CoverResolver::findManual(rom), std::nullopt);
}

TEST_F(MediaTree, AFolderThatCannotBeListedStillAnswersExactNames)
{
    const QString systemFolder = path(QStringLiteral("Covers/Saturn"));
    // The folder path is captured by value because the lister stays installed until TearDown,
    // after this test's local variables are gone.
    CoverResolver::setFolderLister(
        [systemFolder](const QString& folder) -> std::optional<QList<FolderIndex::Entry>> {
            if (folder == systemFolder)
                return std::nullopt;
            return FolderIndex::listFolder(folder);
        });

    // Both files can be found only by listing the folder: one sits in a subfolder, the other
    // differs in letter case from "Nights". With the listing refused, neither may be found.
    touch(QStringLiteral("Covers/Saturn/Sub/Nights.png"));
    touch(QStringLiteral("Covers/Saturn/NIGHTS_cover.png"));
    EXPECT_EQ(CoverResolver::findCover(path(QStringLiteral("Saturn/Nights.cue"))), std::nullopt);

    // This name matches exactly, letter case included, so it can be probed without a listing. The
    // miss just before must not have been remembered.
    touch(QStringLiteral("Covers/Saturn/Nights_box.webp"));
    EXPECT_EQ(relative(CoverResolver::findCover(path(QStringLiteral("Saturn/Nights.cue")))),
              QStringLiteral("Covers/Saturn/Nights_box.webp"));
}

TEST(FolderIndexOrder, CodePointOrderPutsAstralCharactersLast)
{
    // "A" is 0x41 and "a" is 0x61. On the next line a name that is the start of another goes
    // first.
    EXPECT_TRUE(FolderIndex::codePointLess(QStringLiteral("A"), QStringLiteral("a")));
    EXPECT_TRUE(FolderIndex::codePointLess(QStringLiteral("ab"), QStringLiteral("abc")));
    // U+FF21 (full-width A) comes before U+1F600, although its UTF-16 unit is larger.
    EXPECT_TRUE(FolderIndex::codePointLess(QString::fromUtf8("Ａ"), QString::fromUtf8("😀")));
    // In UTF-16 the emoji starts with the unit 0xD83D, below 0xFF21, so comparing units would give
    // true here.
    EXPECT_FALSE(FolderIndex::codePointLess(QString::fromUtf8("😀"), QString::fromUtf8("Ａ")));
}
