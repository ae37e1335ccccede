/*
 * Tests how one sync store file is read, written and set aside, over real files in a temporary
 * folder. Reads go through a file system that can be told to fail for chosen paths, so each
 * failure is produced without touching permissions or filling a disk. A read sorts a file into
 * missing, empty, corrupted, unreadable or valid; a write reports its error, if any, and a
 * quarantine returns the new path, or nothing when the move failed. The last test leaves the
 * faulty file system aside and checks the real move.
 */
#include "sync/SyncStoreIO.h"
#include "SyncTestSupport.h"
#include "sync/FavoritesStore.h"
#include "sync/StatsStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

class SyncStoreIOTest : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    // Fails only for paths put into its sets, compared as given, so a test must insert the same
    // path string that it passes to the call.
    FaultyFileSystem fs;
};

} // namespace

TEST_F(SyncStoreIOTest, ReadTellsEveryOutcomeApart)
{
    using K = SyncFileStateKind;
    struct Case {
        const char* name;
        std::optional<QByteArray> bytes; // none: no file
        K kind;
    };
    // Only the four JSON white space characters (space, tab, CR, LF) count as emptiness; a form
    // feed or vertical tab is damaged content. Valid JSON is still corrupted when the store cannot
    // be made from it, as with the member spelled "favourites", while an unknown member such as
    // "extra" does no harm.
    const std::vector<Case> cases{
        {"no file", std::nullopt, K::missing},
        {"zero bytes", QByteArray(), K::empty},
        {"white space only", QByteArray(" \t\r\n  \n"), K::empty},
        {"form feed is content", QByteArray("\f"), K::corrupted},
        {"vertical tab is content", QByteArray("\v \n"), K::corrupted},
        {"not JSON", QByteArray("{\"favorites\": [}"), K::corrupted},
        {"trailing garbage", QByteArray("{\"favorites\":[]} x"), K::corrupted},
        {"an array, not an object", QByteArray("[]"), K::corrupted},
        {"missing required member", QByteArray("{\"favourites\":[]}"), K::corrupted},
        {"wrong member type", QByteArray("{\"favorites\":[1]}"), K::corrupted},
        {"valid", QByteArray("\n{\"favorites\":[\"snes|zelda\"],\"extra\":1}\n"), K::valid},
    };
    for (const Case& c : cases) {
        const QString file = path(QStringLiteral("favorites.json"));
        // Every case uses the same path, so the bytes of the case before must go first.
        QFile::remove(file);
        if (c.bytes)
            writeFile(file, *c.bytes);
        const auto state = SyncStoreIO::read<FavoritesStore>(file, fs);
        EXPECT_EQ(state.kind, c.kind) << c.name;
        // A value comes with valid and with no other kind, and an error text with corrupted alone:
        // missing and empty files are not errors.
        EXPECT_EQ(state.value.has_value(), c.kind == K::valid) << c.name;
        EXPECT_EQ(state.error.isEmpty(), c.kind != K::corrupted)
            << c.name << ": " << state.error.toStdString();
    }
}

TEST_F(SyncStoreIOTest, ReadFailuresOfTheFileItself)
{
    const QString file = path(QStringLiteral("stats.json"));
    writeFile(file, "{\"games\":{}}");

    // The file holds a valid store, so the outcome comes from the failing read and not from its
    // content.
    fs.unreadable.insert(file);
    auto state = SyncStoreIO::read<StatsStore>(file, fs);
    EXPECT_EQ(state.kind, SyncFileStateKind::unreadable);
    EXPECT_EQ(state.error, QStringLiteral("Permission denied"));

    // Gone between the existence check and the read: missing, not unreadable.
    fs.unreadable.clear();
    fs.vanishing.insert(file);
    EXPECT_EQ(SyncStoreIO::read<StatsStore>(file, fs).kind, SyncFileStateKind::missing);

    // A folder where the file should be cannot be read.
    fs.vanishing.clear();
    // mkpath cannot make a folder where a file of that name stands.
    QFile::remove(file);
    QDir().mkpath(file);
    EXPECT_EQ(SyncStoreIO::read<StatsStore>(file, fs).kind, SyncFileStateKind::unreadable);
}

TEST_F(SyncStoreIOTest, WriteCreatesMissingFoldersAndWritesCompactSortedJson)
{
    const QString file = path(QStringLiteral("Zorvane/PendingSync/favorites.json"));
    // The result holds an error or nothing, so false means success. The names go in as b, a and
    // must come out sorted, which gives the same bytes for the same set.
    ASSERT_FALSE(SyncStoreIO::write(FavoritesStore{{"b", "a"}}.toJson(), file, fs));
    EXPECT_EQ(readFile(file), QByteArray(R"({"favorites":["a","b"]})"));
    // The listing includes hidden files, so a temporary file left behind by the write would show
    // here too.
    EXPECT_EQ(fileNames(path(QStringLiteral("Zorvane/PendingSync"))), QStringList{"favorites.json"});
}

TEST_F(SyncStoreIOTest, FailedWriteKeepsTheOldFile)
{
    const QString file = path(QStringLiteral("favorites.json"));
    writeFile(file, "old");
    fs.unwritable.insert(file);
    const auto error = SyncStoreIO::write(FavoritesStore{{"a"}}.toJson(), file, fs);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, QStringLiteral("No space left on device"));
    // The old content must survive whole: a write that truncated the target before failing would
    // leave it empty.
    EXPECT_EQ(readFile(file), QByteArray("old"));

    // The folder cannot be made: a file stands where it should be.
    writeFile(path(QStringLiteral("blocker")), "x");
    EXPECT_TRUE(
        SyncStoreIO::write(FavoritesStore{}.toJson(), path(QStringLiteral("blocker/favorites.json")), fs));
}

TEST_F(SyncStoreIOTest, QuarantineNamesAreUniqueWithinASecond)
{
    // The 750 milliseconds are cut off, not rounded: the name says 42Z. The colons of the time
    // become hyphens.
    const QDateTime now = utc("2025-03-01T09:15:42.750Z");
    const QString file = path(QStringLiteral("favorites.json"));
    QStringList moved;
    // Three files are set aside at the same instant. The first gets the plain name, the next two
    // -2 and -3, and reading back 0, 1 and 2 shows that none replaced an earlier one.
    for (int i = 0; i < 3; ++i) {
        writeFile(file, QByteArray::number(i));
        const auto target = SyncStoreIO::quarantine(file, fs, now);
        ASSERT_TRUE(target);
        moved.append(QFileInfo(*target).fileName());
        EXPECT_EQ(readFile(*target), QByteArray::number(i));
    }
    EXPECT_EQ(moved, (QStringList{"favorites.corrupt-2025-03-01T09-15-42Z.json",
                                  "favorites.corrupt-2025-03-01T09-15-42Z-2.json",
                                  "favorites.corrupt-2025-03-01T09-15-42Z-3.json"}));
    EXPECT_FALSE(QFileInfo::exists(file));

    // Only the last extension is split off.
    const QString journal = path(QStringLiteral("stats.pending.json"));
    // The stamp goes before ".json", and "stats.pending" stays together as the base name.
    writeFile(journal, "x");
    EXPECT_EQ(QFileInfo(*SyncStoreIO::quarantine(journal, fs, now)).fileName(),
              QStringLiteral("stats.pending.corrupt-2025-03-01T09-15-42Z.json"));
}

TEST_F(SyncStoreIOTest, FailedQuarantineLeavesTheFileInPlace)
{
    const QString file = path(QStringLiteral("stats.json"));
    writeFile(file, "damaged");
    fs.unmovable.insert(file);
    EXPECT_FALSE(SyncStoreIO::quarantine(file, fs, utc("2025-03-01T09:15:42Z")));
    EXPECT_EQ(readFile(file), QByteArray("damaged"));
    // Nothing but the original is in the folder: a failed move leaves no half-made copy under a
    // quarantine name.
    EXPECT_EQ(fileNames(dir.path()), QStringList{"stats.json"});
}

TEST_F(SyncStoreIOTest, RealMoveNeverReplacesAFile)
{
    writeFile(path(QStringLiteral("a")), "a");
    writeFile(path(QStringLiteral("b")), "b");
    // A taken target makes the move fail and keeps its own bytes; the free name "c" then shows
    // that the same source can still be moved.
    EXPECT_FALSE(
        LocalFileSystem::shared().moveNoReplace(path(QStringLiteral("a")), path(QStringLiteral("b"))).ok());
    EXPECT_EQ(readFile(path(QStringLiteral("b"))), QByteArray("b"));
    EXPECT_TRUE(
        LocalFileSystem::shared().moveNoReplace(path(QStringLiteral("a")), path(QStringLiteral("c"))).ok());
    EXPECT_EQ(readFile(path(QStringLiteral("c"))), QByteArray("a"));
}
