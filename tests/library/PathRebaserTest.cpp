/*
 * Pins how a path whose file is gone gets re-rooted under a new ROM folder. The single-path
 * overload asks a file-exists callback about the path itself and then about ever shorter tails of
 * it under the root; the first hit wins, and no answer means the path stays. The game overload
 * applies this to the ROM, cover, video and variants, and the list overload adds a count of
 * changed games. Most tests answer the callback from a set of names, so no such files are needed;
 * the last one leaves the callback out and uses real files.
 */
#include "library/LibraryPathRebaser.h"

#include "RuleTestGames.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Kept without a final slash, since the tests append "/..." to it and the path table adds the
// slashed form itself.
const QString kRoot = QStringLiteral("/Volumes/Games/ROMs");

// A fake file system that also records what was asked, in order.
struct FakeFiles {
    QSet<QString> present;
    QStringList asked;

    LibraryPathRebaser::FileExists exists()
    {
        // The lambda holds a pointer to this object, so the FakeFiles must outlive the call that
        // uses the callback.
        return [this](const QString& path) {
            asked.append(path);
            return present.contains(path);
        };
    }
};

} // namespace

TEST(LibraryPathRebaser, PathTable)
{
    struct Case {
        const char* name;
        QString path;
        QStringList present;
        // An empty optional means "leave the path alone", which is a different answer from
        // returning the same path again.
        std::optional<QString> expected;
    };
    const QString zelda = QStringLiteral("/Users/ann/ROMs/SNES/Zelda.sfc");
    // The sibling case matters because "/Volumes/Games/ROMsOld" begins with the text of the root:
    // a prefix test that ignores the separator would take it as already under the root and skip
    // the rebase.
    const std::vector<Case> cases{
        {"relative paths are never rebased", "SNES/Zelda.sfc", {kRoot + "/SNES/Zelda.sfc"}, std::nullopt},
        {"an existing path stays", zelda, {zelda, kRoot + "/SNES/Zelda.sfc"}, std::nullopt},
        {"missing but under the root stays", kRoot + "/SNES/Zelda.sfc", {kRoot + "/Zelda.sfc"}, std::nullopt},
        {"'..' blocks the rebase",
         "/Users/ann/../ann/SNES/Zelda.sfc",
         {kRoot + "/SNES/Zelda.sfc"},
         std::nullopt},
        {"system folder and file line up", zelda, {kRoot + "/SNES/Zelda.sfc"}, kRoot + "/SNES/Zelda.sfc"},
        {"the longest tail wins",
         zelda,
         {kRoot + "/SNES/Zelda.sfc", kRoot + "/ROMs/SNES/Zelda.sfc"},
         kRoot + "/ROMs/SNES/Zelda.sfc"},
        {"a bare file name is not enough", zelda, {kRoot + "/Zelda.sfc"}, std::nullopt},
        {"nothing found leaves it", zelda, {}, std::nullopt},
        {"two components", "/Old/Zelda.sfc", {kRoot + "/Old/Zelda.sfc"}, kRoot + "/Old/Zelda.sfc"},
        {"one component is never rebased", "/Zelda.sfc", {kRoot + "/Zelda.sfc"}, std::nullopt},
        {"a sibling folder sharing the root's name is not under it",
         "/Volumes/Games/ROMsOld/SNES/Zelda.sfc",
         {kRoot + "/SNES/Zelda.sfc"},
         kRoot + "/SNES/Zelda.sfc"},
        {"doubled slashes are ignored",
         "//Users//ann/SNES//Zelda.sfc",
         {kRoot + "/SNES/Zelda.sfc"},
         kRoot + "/SNES/Zelda.sfc"},
    };
    for (const Case& c : cases) {
        // The expected paths are built from the unslashed root. A root ending in "/" that was
        // simply joined would ask for "ROMs//SNES/Zelda.sfc", which is not in the set, and the
        // case would fail.
        for (const QString& root : QStringList{kRoot, kRoot + u'/'}) {
            FakeFiles files{QSet<QString>(c.present.begin(), c.present.end()), {}};
            EXPECT_EQ(LibraryPathRebaser::rebase(c.path, root, files.exists()), c.expected)
                << c.name << " with root " << root.toStdString();
        }
    }
}

TEST(LibraryPathRebaser, CandidatesAreTriedLongestFirst)
{
    // With no file present each candidate fails, so the search runs to its end and the whole
    // sequence is recorded.
    FakeFiles files;
    EXPECT_EQ(
        LibraryPathRebaser::rebase(QStringLiteral("/Users/ann/ROMs/SNES/Zelda.sfc"), kRoot, files.exists()),
        std::nullopt);
    // The path has five components, so after the path itself come tails of five, four, three and
    // two. "Zelda.sfc" alone is not asked for: another system's game of that name could match.
    EXPECT_EQ(files.asked, (QStringList{
                               "/Users/ann/ROMs/SNES/Zelda.sfc",
                               kRoot + "/Users/ann/ROMs/SNES/Zelda.sfc",
                               kRoot + "/ann/ROMs/SNES/Zelda.sfc",
                               kRoot + "/ROMs/SNES/Zelda.sfc",
                               kRoot + "/SNES/Zelda.sfc",
                           }));
}

TEST(LibraryPathRebaser, GameTable)
{
    const QString oldRoot = QStringLiteral("/home/ann/ROMs");
    // Only files under the new root exist, so the paths under the old root all count as missing.
    FakeFiles files{
        {kRoot + "/NeoGeoAES/mslug.zip", kRoot + "/NeoGeoCD/mslug.chd", kRoot + "/Covers/mslug.png"}, {}};

    Game moved = testGame(QStringLiteral("mslug"), oldRoot + "/NeoGeoAES/mslug.zip", "Neo Geo");
    moved.immagine = oldRoot + "/Covers/mslug.png";
    moved.video = oldRoot + "/Videos/mslug.mp4";
    moved.variants = QList<GameVariant>{testVariant("AES", oldRoot + "/NeoGeoAES/mslug.zip", "Neo Geo"),
                                        testVariant("CD", oldRoot + "/NeoGeoCD/mslug.chd", "Neo Geo CD")};
    const auto rebased = LibraryPathRebaser::rebase(moved, kRoot, files.exists());
    ASSERT_TRUE(rebased);
    EXPECT_EQ(rebased->rom, kRoot + "/NeoGeoAES/mslug.zip");
    EXPECT_EQ(rebased->immagine, kRoot + "/Covers/mslug.png");
    EXPECT_EQ(rebased->video, moved.video) << "no file there: left alone";
    ASSERT_EQ(rebased->variants->size(), 2);
    EXPECT_EQ(rebased->variants->at(0).rom, kRoot + "/NeoGeoAES/mslug.zip");
    EXPECT_EQ(rebased->variants->at(1).rom, kRoot + "/NeoGeoCD/mslug.chd");
    EXPECT_EQ(rebased->variants->at(1).id, moved.variants->at(1).id);

    // Two variants that become equal once moved: the second goes.
    Game twins = moved;
    twins.variants->append(testVariant("AES", kRoot + "/NeoGeoAES/mslug.zip", "Neo Geo"));
    EXPECT_EQ(LibraryPathRebaser::rebase(twins, kRoot, files.exists())->variants->size(), 2);

    // Only a duplicated variant: still a change.
    Game duplicate = testGame(QStringLiteral("x"), kRoot + "/NeoGeoAES/mslug.zip", "Neo Geo");
    const GameVariant aes = testVariant("AES", duplicate.rom, "Neo Geo");
    duplicate.variants = QList<GameVariant>{aes, testVariant("AES", duplicate.rom, "Neo Geo")};
    const auto deduplicated = LibraryPathRebaser::rebase(duplicate, kRoot, files.exists());
    ASSERT_TRUE(deduplicated);
    ASSERT_EQ(deduplicated->variants->size(), 1);
    EXPECT_EQ(deduplicated->variants->at(0).id, aes.id);

    // One variant and a ROM that is already present leave nothing to change, so the result is
    // empty, not an equal game.
    Game untouched = duplicate;
    untouched.variants = QList<GameVariant>{aes};
    EXPECT_EQ(LibraryPathRebaser::rebase(untouched, kRoot, files.exists()), std::nullopt);

    const auto list =
        LibraryPathRebaser::rebase(QList<Game>{untouched, moved, duplicate}, kRoot, files.exists());
    // Counts changed games, not moved paths: "duplicate" only loses a variant, yet it counts along
    // with "moved". The unchanged game still stands in its place in the list.
    EXPECT_EQ(list.moved, 2);
    ASSERT_EQ(list.games.size(), 3);
    EXPECT_TRUE(sameFields(list.games[0], untouched));
    EXPECT_TRUE(sameFields(list.games[1], *rebased));
    EXPECT_TRUE(sameFields(list.games[2], *deduplicated));
}

TEST(LibraryPathRebaser, ChecksTheRealDiskByDefault)
{
    QTemporaryDir temp;
    const QString root = temp.path() + QStringLiteral("/new");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/SNES")));
    QFile file(root + QStringLiteral("/SNES/Zelda.sfc"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An empty file is enough, since only its existence is asked about.
    file.close();
    EXPECT_EQ(LibraryPathRebaser::rebase(temp.path() + QStringLiteral("/old/SNES/Zelda.sfc"), root),
              root + QStringLiteral("/SNES/Zelda.sfc"));
}
