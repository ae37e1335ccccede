/*
 * Checks the overlay reports and their text helpers against fixed expectations. The helpers for
 * folder lookup, edit distance, closest title and grouping run on tables or lists in memory, while
 * the report tests create empty files below a temporary ROM root and pass a game list plus a
 * Context to the find functions. Expected rows are compared as whole lists, so a changed sort
 * order fails just like a wrong row. The asynchronous entry point takes only the games, so its ROM
 * root has to come from AppPrefs, which the fixture points at a settings file of its own.
 */
#include "launching/OverlayDiagnostics.h"

#include "core/AppPrefs.h"
#include "support/GameBuilder.h"
#include "support/QStringPrinter.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace OverlayDiagnostics;

namespace OverlayDiagnostics {
// Readable failure messages for the report rows.
void PrintTo(const MissingOverlayGame& row, std::ostream* out)
{
    *out << '{' << row.system.toStdString() << ", " << row.title.toStdString() << '}';
}
// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads have to stay in the
// namespace of the row types; elsewhere a failure would print raw bytes or some other fallback. A
// missing suggestion prints as "none".
void PrintTo(const UnmatchedOverlay& row, std::ostream* out)
{
    *out << '{' << row.system.toStdString() << ", " << row.fileName.toStdString() << ", "
         << (row.suggestion ? row.suggestion->toStdString() : std::string("none")) << '}';
}
void PrintTo(const StrayImage& row, std::ostream* out)
{
    *out << '{' << row.system.toStdString() << ", " << row.fileName.toStdString() << '}';
}
} // namespace OverlayDiagnostics

namespace {

// GoogleTest builds a new fixture for each test, so files, settings and changes to the context do
// not carry over from one test to the next.
class OverlayDiagnosticsTest : public ::testing::Test {
  protected:
    // The settings file is switched before currentContext() is called, so anything that call takes
    // from the preferences comes from the temporary file. The ROM root is then set on the context
    // alone; the preference stays unset, which the asynchronous tests depend on.
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to
        // write below an invalid directory.
        ASSERT_TRUE(m_dir.isValid());
        AppPrefs::useSettingsFile(m_dir.filePath(QStringLiteral("Zorvane.conf")));
        context = currentContext();
        context.romRoot = root();
    }
    // Runs before the fixture's members are destroyed, so the settings path is replaced while the
    // temporary directory still exists.
    void TearDown() override { AppPrefs::useSettingsFile({}); }

    // Only a path: the folder itself comes into being with the first touch() or mkpath() below it,
    // so a test that creates no files has no ROM root on disk.
    QString root() const { return m_dir.filePath(QStringLiteral("roms")); }

    // Creates a file below the ROM root (and its folders).
    void touch(const QString& relative) const
    {
        const QString path = root() + QLatin1Char('/') + relative;
        // mkpath also succeeds when the folder already exists, so several files can go into one
        // folder. A failed ASSERT here leaves only this helper; the test is marked as failed but
        // its body continues.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        // Opening for writing is enough to create the file, and the QFile destructor closes it.
        // The files stay empty because the tests depend on names and locations, not contents.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    }
    void overlay(const QString& relative) const { touch(QStringLiteral("Overlay/") + relative); }

    // Builds a game with an absolute ROM path but does not create the ROM. Most games here
    // therefore point at files that do not exist, and the expected reports must come out right all
    // the same.
    Game game(const char* system, const char* title, const QString& romRelative) const
    {
        return GameBuilder()
            .system(QString::fromUtf8(system))
            .titolo(QString::fromUtf8(title))
            .rom(root() + QLatin1Char('/') + romRelative);
    }

    QTemporaryDir m_dir;
    // Tests adjust this copy to change the surroundings of a report, for example by clearing
    // romRoot or replacing list.
    Context context;
};

// Games that differ only in their title, in the order given; the order matters where two titles
// are equally close.
QList<Game> titled(std::initializer_list<const char*> titles)
{
    QList<Game> games;
    for (const char* title : titles)
        games.append(GameBuilder().titolo(QString::fromUtf8(title)));
    return games;
}

} // namespace

// The lists are compared in order. A system can yield several folders, as the long Super Nintendo
// name gives SNES and then NES, or none at all. "N-E_S" shows that dashes and underscores are
// ignored, and "NAOMI 2" must give NAOMI2 without also giving NAOMI.
TEST(OverlayDiagnosticsTable, EachRowIsAppliedOnItsOwn)
{
    const struct {
        const char* system;
        QStringList folders;
    } cases[] = {
        {"PSX", {"PSX"}},
        {"Sony PlayStation", {"PSX"}},
        {"Amiga CD32", {"Amiga"}},
        {"PC-Engine CD", {"PC-Engine"}},
        {"TurboGrafx-16", {"PC-Engine"}},
        {"Sega CD", {"SegaCD"}},
        {"Genesis", {"Megadrive"}},
        {"NES", {"NES"}},
        {"N-E_S", {"NES"}},
        {"Super Nintendo Entertainment System", {"SNES", "NES"}},
        {"Master System", {"MasterSystem"}},
        {"Famicom Disk System", {"FAMICOM"}},
        {"Sega 32X", {"Sega 32X"}},
        {"NAOMI 2", {"NAOMI2"}},
        {"NAOMI", {"NAOMI"}},
        {"Nintendo 64", {"N64"}},
        {"Dreamcast", {}},
        {"Neo Geo", {}},
        {"Game Boy", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(perGameFolders(QString::fromUtf8(c.system)), c.folders) << c.system;
}

// Case counts as a difference at this level, so "Sonic" and "sonic" are one edit apart;
// closestTitle evens out case before it compares. Each flag is a pair of code points and four
// UTF-16 units, yet swapping one flag for another must cost a single edit.
TEST(OverlayDiagnosticsDistance, EditsOverUserPerceivedCharacters)
{
    const struct {
        const char16_t* a;
        const char16_t* b;
        int distance;
    } cases[] = {
        {u"", u"", 0},
        {u"abc", u"", 3},
        {u"", u"h\u00e9llo", 5},
        {u"kitten", u"sitting", 3},
        {u"flaw", u"lawn", 2},
        {u"sonichedgehog3", u"sonichedgehog2", 1},
        {u"Sonic", u"sonic", 1},
        {u"caf\u00e9", u"cafe\u0301", 0},                      // canonically equal
        {u"e\u0301", u"e", 1},                                 // a letter with its mark is one character
        {u"\U0001F1EE\U0001F1F9", u"\U0001F1EB\U0001F1F7", 1}, // two flags
        {u"\U0001F44D\U0001F3FD", u"\U0001F44D", 1},           // a thumb with and without skin tone
        {u"a\r\nb", u"a\nb", 1},
        {u"\u30bd\u30cb\u30c3\u30af", u"\u30bd\u30cb\u30c3\u30af2", 1},
    };
    // Each pair is measured in both directions, since the distance must not depend on the argument
    // order.
    for (const auto& c : cases) {
        const QString a = QString::fromUtf16(c.a);
        const QString b = QString::fromUtf16(c.b);
        EXPECT_EQ(levenshtein(a, b), c.distance) << a.toStdString() << " / " << b.toStdString();
        EXPECT_EQ(levenshtein(b, a), c.distance) << b.toStdString() << " / " << a.toStdString();
    }
}

// Names are compared without case, spaces, dashes and underscores, which is why
// "sonic_the-hedgehog" matches at a maximum of 0, but the title is returned as written.
// "SonicHedgehog" is one edit from both numbered titles, so the first wins; "SonicHedgehog3" is
// one edit from the first and none from the second, so the later title wins. The name " - _" gives
// no result although "x" would be just one edit from an empty string, and a negative maximum rules
// out even an exact match.
TEST(OverlayDiagnosticsClosestTitle, AtMostTheMaximumFirstOfEqualsWins)
{
    const struct {
        const char* name;
        QList<Game> games;
        int maxDistance;
        std::optional<QString> title;
    } cases[] = {
        {"SonicHedgehog3", titled({"Sonic Hedgehog 2"}), 3, QStringLiteral("Sonic Hedgehog 2")},
        {"SonicHedgehog", titled({"Sonic Hedgehog 2", "Sonic Hedgehog 3"}), 3,
         QStringLiteral("Sonic Hedgehog 2")},
        {"SonicHedgehog3", titled({"Sonic Hedgehog 2", "Sonic Hedgehog 3"}), 3,
         QStringLiteral("Sonic Hedgehog 3")},
        {"abcdefg", titled({"abcdXYZ"}), 3, QStringLiteral("abcdXYZ")}, // exactly three edits
        {"abcdefg", titled({"abcWXYZ"}), 3, std::nullopt},              // four edits
        {"abc", titled({"abcdefg"}), 3, std::nullopt},                  // four insertions
        {"abc", titled({"abcdef"}), 3, QStringLiteral("abcdef")},
        {"sonic_the-hedgehog", titled({"Other", "Sonic The Hedgehog"}), 0,
         QStringLiteral("Sonic The Hedgehog")},
        {"Sonic", titled({"", " - _", "Sonic"}), 3, QStringLiteral("Sonic")}, // blank titles are skipped
        {" - _", titled({"", "x"}), 3, std::nullopt},                         // nothing left of the name
        {"Sonic", titled({}), 3, std::nullopt},
        {"Sonic", titled({"Sonic"}), -1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(closestTitle(QString::fromUtf8(c.name), c.games, c.maxDistance), c.title) << c.name;
}

TEST_F(OverlayDiagnosticsTest, MissingReportUsesTheLaunchRulesWithoutSystemFiles)
{
    // Serves kof98.zip by its ROM name from a folder unrelated to the system: Neo Geo has no
    // per-game folder, and the file still counts at this depth.
    overlay(QStringLiteral("Some/Deep/Folder/kof98.cfg"));
    // A file named after the whole system does not count as an overlay for a game, so Tekken and
    // Streets of Rage must still be reported.
    overlay(QStringLiteral("psx.cfg"));
    overlay(QStringLiteral("megadrive.cfg"));
    // The folder is found despite its lower-case spelling, and the file matches the ROM name
    // Crash, not the title "Crash Bandicoot".
    overlay(QStringLiteral("psx/Crash.cfg"));
    // Here the title makes the match, ignoring case, because the ROM is called s2.md.
    overlay(QStringLiteral("Megadrive/Sonic the Hedgehog 2.cfg"));
    overlay(QStringLiteral("Megadrive/Ridge Racer.cfg"));
    // Matches a game with an empty title through its ROM name, although that name also has an
    // apostrophe and a bracketed region.
    overlay(QStringLiteral("PC-Engine/Bomberman 94.cfg"));
    // Shenmue has no overlay either but is absent from the expected rows: Dreamcast is left out of
    // the report, while Neo Geo is covered although it too has no per-game folder.
    const QList<Game> games{
        game("Dreamcast", "Shenmue", QStringLiteral("Dreamcast/shenmue.gdi")),
        game("Neo Geo", "Metal Slug", QStringLiteral("NeoGeoAES/mslug.zip")),
        game("Neo Geo", "The King of Fighters '98", QStringLiteral("NeoGeoAES/kof98.zip")),
        game("PSX", "Crash Bandicoot", QStringLiteral("PSX/Crash.cue")),
        game("PSX", "Ridge Racer",
             QStringLiteral("PSX/Ridge Racer.cue")),             // its file lies in another system's folder
        game("PSX", "Tekken", QStringLiteral("PSX/Tekken.cue")), // only psx.cfg serves it
        game("Megadrive", "Sonic The Hedgehog 2", QStringLiteral("Megadrive/s2.md")),
        game("Megadrive", "Streets of Rage", QStringLiteral("Megadrive/sor.md")), // only megadrive.cfg
        game("PC-Engine", "", QStringLiteral("PC-Engine/Bomberman '94 (Japan).pce")),
    };

    EXPECT_EQ(findGamesMissingOverlays(games, context),
              (QList<MissingOverlayGame>{
                  {QStringLiteral("Megadrive"), QStringLiteral("Streets of Rage")},
                  {QStringLiteral("Neo Geo"), QStringLiteral("Metal Slug")},
                  {QStringLiteral("PSX"), QStringLiteral("Ridge Racer")},
                  {QStringLiteral("PSX"), QStringLiteral("Tekken")},
              }));
}

TEST_F(OverlayDiagnosticsTest, MissingReportSortsBySystemThenTitleIgnoringCase)
{
    // No overlay exists, so every game is reported and only the order is tested. "SNES" and "snes"
    // sort as one system, which puts Axelay before zelda, yet each row keeps its own spelling.
    // "Beta" and "beta" come out in the order they were given.
    const QList<Game> games{
        game("snes", "zelda", QStringLiteral("SNES/z.sfc")),
        game("PSX", "gamma", QStringLiteral("PSX/g.cue")),
        game("PSX", "Beta", QStringLiteral("PSX/b.cue")),
        game("Amiga", "Zool", QStringLiteral("Amiga/z.adf")),
        game("PSX", "alpha", QStringLiteral("PSX/a.cue")),
        game("SNES", "Axelay", QStringLiteral("SNES/a.sfc")),
        game("PSX", "beta", QStringLiteral("PSX/b2.cue")),
    };
    EXPECT_EQ(findGamesMissingOverlays(games, context),
              (QList<MissingOverlayGame>{
                  {QStringLiteral("Amiga"), QStringLiteral("Zool")},
                  {QStringLiteral("PSX"), QStringLiteral("alpha")},
                  {QStringLiteral("PSX"), QStringLiteral("Beta")},
                  {QStringLiteral("PSX"), QStringLiteral("beta")},
                  {QStringLiteral("PSX"), QStringLiteral("gamma")},
                  {QStringLiteral("SNES"), QStringLiteral("Axelay")},
                  {QStringLiteral("snes"), QStringLiteral("zelda")},
              }));
}

TEST_F(OverlayDiagnosticsTest, UnmatchedReportSuggestsTheClosestTitleOfTheRow)
{
    overlay(QStringLiteral("PSX/mslug.cfg")); // no PSX games: never reported
    // Matched by the first game's title ignoring case, so it is not reported.
    overlay(QStringLiteral("Megadrive/Sonic the Hedgehog 2.cfg"));
    overlay(QStringLiteral("Megadrive/SonicHedgehog3.cfg"));
    overlay(QStringLiteral("Megadrive/Sonic Hedgehog 5678.cfg")); // four edits away
    // Not a .cfg file, so it is ignored.
    overlay(QStringLiteral("Megadrive/notes.txt"));
    overlay(QStringLiteral("Megadrive/Extra/Golden Axe.cfg")); // matches, but is never reported itself
    // No game matches this one, but files in subfolders are not listed, so it stays out of the
    // report as well.
    overlay(QStringLiteral("Megadrive/Extra/Unused.cfg"));
    // The NAOMI 2 game has exactly this title but serves only the NAOMI2 folder, so the copy here
    // is unmatched. The suggestion also comes from this folder's own games: "Crazy Tax", one edit
    // away.
    overlay(QStringLiteral("NAOMI/Crazy Taxi.cfg"));
    overlay(QStringLiteral("NAOMI2/Crazy Taxi.cfg"));
    const QList<Game> games{
        game("Megadrive", "Sonic The Hedgehog 2", QStringLiteral("Megadrive/s2.md")),
        game("Megadrive", "Sonic Hedgehog 2", QStringLiteral("Megadrive/other.md")),
        game("Megadrive", "Golden Axe", QStringLiteral("Megadrive/ga.md")),
        game("NAOMI 2", "Crazy Taxi", QStringLiteral("NAOMI2/ct.zip")),
        game("NAOMI", "Crazy Tax", QStringLiteral("NAOMI/other.zip")),
    };

    // Rows are ordered by file name, not by system, so NAOMI comes first. For SonicHedgehog3 the
    // second game wins with one edit; "Sonic The Hedgehog 2" needs four, three for "the" and one
    // for the digit.
    EXPECT_EQ(findUnmatchedOverlays(games, context),
              (QList<UnmatchedOverlay>{
                  {QStringLiteral("NAOMI"), QStringLiteral("Crazy Taxi.cfg"), QStringLiteral("Crazy Tax")},
                  {QStringLiteral("Megadrive"), QStringLiteral("Sonic Hedgehog 5678.cfg"), std::nullopt},
                  {QStringLiteral("Megadrive"), QStringLiteral("SonicHedgehog3.cfg"),
                   QStringLiteral("Sonic Hedgehog 2")},
              }));
}

TEST_F(OverlayDiagnosticsTest, UnmatchedReportSortsByFileNameKeepingTableOrderForEqualNames)
{
    // The folder on disk is lower-case, but the rows are expected to carry the system as "PSX".
    for (const char* name : {"sonic.cfg", "Alien.cfg", "beta.cfg"})
        overlay(QStringLiteral("psx/") + QString::fromUtf8(name));
    overlay(QStringLiteral("Amiga/alien.cfg"));
    const QList<Game> games{
        game("PSX", "Zzz", QStringLiteral("PSX/zzz.cue")),
        game("Amiga", "Qqq", QStringLiteral("Amiga/qqq.adf")),
    };

    QStringList order;
    for (const UnmatchedOverlay& row : findUnmatchedOverlays(games, context))
        order.append(row.system + QLatin1Char('/') + row.fileName);
    // The two alien files count as equal when case is ignored, and Amiga comes first although the
    // PSX game heads the list. A case-sensitive sort would put PSX/Alien.cfg first, as upper-case
    // letters have lower codes.
    EXPECT_EQ(order, QStringList({QStringLiteral("Amiga/alien.cfg"), QStringLiteral("PSX/Alien.cfg"),
                                  QStringLiteral("PSX/beta.cfg"), QStringLiteral("PSX/sonic.cfg")}));
}

TEST_F(OverlayDiagnosticsTest, UnlistableFolderContributesNothing)
{
    overlay(QStringLiteral("PSX/Alien.cfg"));
    overlay(QStringLiteral("Amiga/Other.cfg"));
    // Stands in for the real folder listing, with nullopt meaning that a folder cannot be read.
    // The suffix test hits PSX both under the ROM root and under Overlay, while the exact
    // comparison hits only the Amiga ROM folder. Overlay/Amiga therefore still yields Other.cfg,
    // but Amiga/box.png disappears from the stray images.
    context.list = [this](const QString& path) -> std::optional<QList<FolderIndex::Entry>> {
        if (path.endsWith(QLatin1String("/PSX")) || path == root() + QStringLiteral("/Amiga"))
            return std::nullopt;
        return FolderIndex::listFolder(path);
    };
    touch(QStringLiteral("Amiga/box.png"));
    touch(QStringLiteral("SNES/box.png"));
    const QList<Game> games{
        game("PSX", "Zzz", QStringLiteral("PSX/zzz.cue")),
        game("Amiga", "Qqq", QStringLiteral("Amiga/qqq.adf")),
        game("SNES", "Rrr", QStringLiteral("SNES/rrr.sfc")),
    };

    EXPECT_EQ(
        findUnmatchedOverlays(games, context),
        (QList<UnmatchedOverlay>{{QStringLiteral("Amiga"), QStringLiteral("Other.cfg"), std::nullopt}}));
    EXPECT_EQ(findStrayOverlayImages(games, context),
              (QList<StrayImage>{{QStringLiteral("SNES"), QStringLiteral("box.png")}}));
}

TEST_F(OverlayDiagnosticsTest, StrayImagesAreVisibleImageFilesDirectlyInRomFolders)
{
    // Only box.png, Cover.JPG, art.bmp and Sub/elsewhere.png should be found. The rest fail one
    // condition each: a hidden name, no image extension, a folder that is not looked up, or no
    // folder at all.
    for (const char* file :
         {"PSX/box.png", "PSX/.hidden.png", "PSX/game.cue", "PSX/Cover.JPG", "PSX/Sub/inner.png",
          "PSX/Sub/game2.cue", "SNES/art.bmp", "Sub/elsewhere.png", "loose.png"})
        touch(QString::fromUtf8(file));
    // A directory with an image-like name must not be taken for an image.
    ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("/PSX/folder.png")));
    // The ROM path is overwritten afterwards because game() puts the root in front of whatever it
    // is given. Neither the bare file name nor the path through ".." may add a folder to search,
    // so loose.png in the root stays unreported.
    Game loose = game("PSX", "Loose", QString());
    loose.rom = QStringLiteral("game.cue");
    Game dotted = game("PSX", "Dotted", QString());
    dotted.rom = root() + QStringLiteral("/PSX/../game.cue");
    const QList<Game> games{
        game("PSX", "A", QStringLiteral("PSX/game.cue")),
        game("PSX", "B",
             QStringLiteral("PSX/Sub/game2.cue")), // "Sub" is looked up directly under the ROM root
        game("SNES", "C", QStringLiteral("SNES/c.sfc")),
        game("PSX", "D", QStringLiteral("PSX/game.cue")),
        loose,
        dotted,
    };

    // Sorted by file name ignoring case across systems, so Cover.JPG follows box.png. Two games
    // share the PSX folder, but its images appear once.
    EXPECT_EQ(findStrayOverlayImages(games, context),
              (QList<StrayImage>{
                  {QStringLiteral("SNES"), QStringLiteral("art.bmp")},
                  {QStringLiteral("PSX"), QStringLiteral("box.png")},
                  {QStringLiteral("PSX"), QStringLiteral("Cover.JPG")},
                  {QStringLiteral("Sub"), QStringLiteral("elsewhere.png")},
              }));
}

TEST_F(OverlayDiagnosticsTest, NoRomRootGivesEmptyReports)
{
    overlay(QStringLiteral("PSX/Alien.cfg"));
    touch(QStringLiteral("PSX/box.png"));
    const QList<Game> games{game("PSX", "Zzz", QStringLiteral("PSX/zzz.cue"))};
    // The files and the game would give rows in all three reports, so empty results can only come
    // from the absent root.
    context.romRoot.reset();

    EXPECT_TRUE(findGamesMissingOverlays(games, context).isEmpty());
    EXPECT_TRUE(findUnmatchedOverlays(games, context).isEmpty());
    EXPECT_TRUE(findStrayOverlayImages(games, context).isEmpty());
    // This call does not see the context; it finds no root because the preference was not set in
    // this test's settings file. waitFor blocks until the coroutine has finished.
    const Reports reports = QCoro::waitFor(allReportsAsync(games));
    EXPECT_TRUE(reports.missing.isEmpty() && reports.unmatched.isEmpty() && reports.stray.isEmpty());
}

TEST_F(OverlayDiagnosticsTest, AsyncReportsReadTheRomRootPreference)
{
    overlay(QStringLiteral("PSX/Alien.cfg"));
    touch(QStringLiteral("PSX/box.png"));
    const QList<Game> games{game("PSX", "Zzz", QStringLiteral("PSX/zzz.cue"))};
    // The blanks and the newline around the path must be stripped somewhere between storing and
    // use, or the folders would not be found and the rows below would be missing.
    AppPrefs::setRomRootPath(QStringLiteral("  ") + root() + QStringLiteral("\n"));

    const Reports reports = QCoro::waitFor(allReportsAsync(games));

    // One small tree feeds all three reports: Alien.cfg does not match Zzz, so the game lacks an
    // overlay and the file lacks a game. The names are five edits apart, too far for a suggestion.
    EXPECT_EQ(reports.missing, (QList<MissingOverlayGame>{{QStringLiteral("PSX"), QStringLiteral("Zzz")}}));
    EXPECT_EQ(reports.unmatched,
              (QList<UnmatchedOverlay>{{QStringLiteral("PSX"), QStringLiteral("Alien.cfg"), std::nullopt}}));
    EXPECT_EQ(reports.stray, (QList<StrayImage>{{QStringLiteral("PSX"), QStringLiteral("box.png")}}));
}

TEST(OverlayDiagnosticsGrouping, SystemsCollateIgnoringCaseAndKeepTheirEntriesInOrder)
{
    // The two psx entries are kept apart in the input and are in reverse alphabetical order, so
    // the test shows both that they are merged and that they are not re-sorted within the group.
    const QList<StrayImage> stray{
        {QStringLiteral("psx"), QStringLiteral("b.png")},
        {QStringLiteral("Arcade"), QStringLiteral("z.png")},
        {QStringLiteral("PSX-Extra"), QStringLiteral("a.png")},
        {QStringLiteral("psx"), QStringLiteral("a.png")},
        {QStringLiteral("Zx81"), QStringLiteral("c.png")},
        {QStringLiteral("amiga"), QStringLiteral("d.png")},
    };
    const QList<SystemGroup<StrayImage>> groups = groupedBySystem(stray);

    QStringList systems;
    for (const auto& group : groups)
        systems.append(group.system);
    // A lower-case name does not sort after every upper-case one.
    EXPECT_EQ(systems, (QStringList{QStringLiteral("amiga"), QStringLiteral("Arcade"), QStringLiteral("psx"),
                                    QStringLiteral("PSX-Extra"), QStringLiteral("Zx81")}));
    // Index 2 is psx in the order checked above; PSX-Extra stays a group of its own.
    EXPECT_EQ(groups[2].items, (QList<StrayImage>{{QStringLiteral("psx"), QStringLiteral("b.png")},
                                                  {QStringLiteral("psx"), QStringLiteral("a.png")}}));
    EXPECT_TRUE(groupedBySystem(QList<StrayImage>{}).isEmpty());
}
