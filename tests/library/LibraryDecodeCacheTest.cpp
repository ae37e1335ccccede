#include "library/LibraryDecodeCache.h"
#include "LibraryManagerFixture.h"
#include "RuleTestGames.h"
#include "core/ReferenceDate.h"
#include "library/GameFields.h"
#include "library/LibraryDecodeCacheWriter.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

namespace {

// A game with every key the library file knows, from the fixture file.
Game gameWithEveryKey()
{
    const QByteArray text =
        FileTree::read(QStringLiteral(ZORVANE_TEST_AREA_DIR "/fixtures/game-with-every-key.json"));
    const std::optional<Game> game = Game::fromJson(QJsonDocument::fromJson(text).object());
    EXPECT_TRUE(game);
    return game.value_or(Game());
}

QByteArray encodedList(const QList<Game>& games)
{
    return QJsonDocument(gamesToJson(games)).toJson(QJsonDocument::Compact);
}

QList<Game> numberedGames(int count)
{
    QList<Game> games;
    for (int i = 0; i < count; ++i)
        games.append(testGame(QStringLiteral("Game %1 ✓").arg(i), QStringLiteral("/r/SNES/%1.sfc").arg(i)));
    return games;
}

// Gives the file at `path` the modification time of the file at `from`, to the nanosecond.
void copyModificationTime(const QString& from, const QString& path)
{
    struct stat source {};
    ASSERT_EQ(::stat(QFile::encodeName(from).constData(), &source), 0);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class LibraryDecodeCacheTest : public ::testing::Test {
  protected:
    // Writes `games` as the library file at `path` and caches them for it.
    void writeAndCache(const QList<Game>& games, const QString& path)
    {
        FileTree::write(path, encodedList(games));
        const auto file = LibraryFileIdentity::of(path);
        ASSERT_TRUE(file);
        ASSERT_TRUE(cache.write(games, path, *file));
        ASSERT_TRUE(cache.holds(path, *file));
    }

    QTemporaryDir dir;
    const QString libraryPath = dir.filePath(QStringLiteral("Documents/Zorvane/Library.json"));
    const LibraryDecodeCache cache{dir.filePath(QStringLiteral("cache/Library.cache"))};
};

} // namespace

TEST_F(LibraryDecodeCacheTest, EveryFieldOfEveryGameSurvivesTheCache)
{
    const Game full = gameWithEveryKey();
    // The fixture must name every field, or a field the cache forgets would pass unseen.
    const QJsonObject fullJson = full.toJson();
    for (const GameFields::Field& field : GameFields::all())
        EXPECT_TRUE(fullJson.contains(QLatin1String(field.name))) << "fixture lacks " << field.name;
    ASSERT_EQ(full.variants.value_or(QList<GameVariant>()).size(), 2);
    EXPECT_TRUE(full.variants->first().label) << "a variant with every key";

    Game bare = testGame(QStringLiteral(""), QStringLiteral("/r/SNES/bare.sfc"));
    Game emptyLists = testGame(QStringLiteral("Empty lists"), QStringLiteral("/r/SNES/empty.sfc"));
    emptyLists.romSHA1s = QStringList();
    emptyLists.variants = QList<GameVariant>();
    emptyLists.descrizione = QString();
    emptyLists.lastOpened = ReferenceDate::epoch().addMSecs(-1500);
    const QList<QList<Game>> lists{{}, {full, bare, emptyLists}, numberedGames(2500)};
    for (const QList<Game>& games : lists) {
        SCOPED_TRACE(games.size());
        writeAndCache(games, libraryPath);
        const auto read = cache.read(libraryPath);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->size, QFileInfo(libraryPath).size());
        EXPECT_EQ(encodedList(read->games), encodedList(games));
    }
}

// A write given up (an edit of the list it reads came) writes nothing: the cache still holds the
// file it held, and no part of the new one is left beside it.
TEST_F(LibraryDecodeCacheTest, AWriteGivenUpLeavesTheCacheAsItWas)
{
    const QList<Game> first = numberedGames(3);
    writeAndCache(first, libraryPath);
    const auto firstFile = LibraryFileIdentity::of(libraryPath);
    ASSERT_TRUE(firstFile);
    const QList<Game> next = numberedGames(2500); // three blocks
    FileTree::write(libraryPath, encodedList(next));
    const auto nextFile = LibraryFileIdentity::of(libraryPath);
    ASSERT_TRUE(nextFile);
    for (const int blocksWritten : {0, 1, 2}) {
        SCOPED_TRACE(blocksWritten);
        int asked = 0;
        EXPECT_FALSE(cache.write(next, libraryPath, *nextFile, [&] { return asked++ == blocksWritten; }));
        EXPECT_EQ(asked, blocksWritten + 1);
        EXPECT_TRUE(cache.holds(libraryPath, *firstFile));
        EXPECT_FALSE(cache.read(libraryPath));
        EXPECT_EQ(QDir(QFileInfo(cache.path()).absolutePath()).entryList(QDir::Files),
                  QStringList{QStringLiteral("Library.cache")});
    }
}

// Texts that repeat are read once: a variant naming its game's ROM, core and system holds the
// game's own texts, and short texts equal from game to game share one copy. Short texts that
// differ in a byte stay apart.
TEST_F(LibraryDecodeCacheTest, RepeatedTextsAreHeldOnce)
{
    const QStringList systems{QStringLiteral("SNES"), QStringLiteral("snes"), QStringLiteral("SNE"),
                              QStringLiteral(""), QStringLiteral("Sega Mega Drive ✓")};
    QList<Game> games;
    for (int i = 0; i < 10; ++i) {
        const QString system = systems[i % systems.size()];
        Game game =
            testGame(QStringLiteral("Game %1").arg(i), QStringLiteral("/r/SNES/%1.sfc").arg(i), system);
        game.variants = QList<GameVariant>{
            GameVariant{QUuid(), QStringLiteral("AES"), game.rom, game.core, system},
            testVariant(QStringLiteral("CD"), QStringLiteral("/r/CD/%1.cue").arg(i), QStringLiteral("SNES"))};
        games.append(game);
    }
    writeAndCache(games, libraryPath);
    const auto read = cache.read(libraryPath);
    ASSERT_TRUE(read);
    ASSERT_EQ(encodedList(read->games), encodedList(games));

    const QList<Game>& back = read->games;
    for (const Game& game : back) {
        SCOPED_TRACE(game.titolo.toStdString());
        const GameVariant& own = game.variants->first();
        EXPECT_EQ(own.rom.constData(), game.rom.constData());
        EXPECT_EQ(own.core.constData(), game.core.constData());
        EXPECT_EQ(own.system.constData(), game.system.constData());
        EXPECT_EQ(own.label->constData(), back.first().variants->first().label->constData());
        EXPECT_EQ(game.core.constData(), back.first().core.constData());
    }
    for (qsizetype i = systems.size(); i < back.size(); ++i)
        EXPECT_EQ(back[i].system.constData(), back[i - systems.size()].system.constData()) << i;
}

// A cache of the file as it was, or of another file, is never used: any change of the library
// file's size or time, or another path, is a miss.
TEST_F(LibraryDecodeCacheTest, AStaleMissingOrForeignCacheIsIgnored)
{
    const QList<Game> games = numberedGames(3);
    const QString otherPath = dir.filePath(QStringLiteral("Other/Library.json"));
    struct Case {
        const char* name;
        std::function<void()> change;
        QString readPath;
    };
    const QList<Case> cases{
        {"another size", [&] { FileTree::write(libraryPath, encodedList(numberedGames(4))); }, libraryPath},
        {"same bytes, another time", [&] { FileTree::makeOlder(libraryPath, 60); }, libraryPath},
        {"same size, another time",
         [&] {
             QList<Game> renamed = games;
             renamed.first().titolo = QStringLiteral("Game X ✓");
             FileTree::write(libraryPath, encodedList(renamed));
             FileTree::makeOlder(libraryPath, 60);
         },
         libraryPath},
        {"library file gone", [&] { QFile::remove(libraryPath); }, libraryPath},
        {"cache deleted", [&] { QFile::remove(cache.path()); }, libraryPath},
        {"another library file with the same bytes and time",
         [&] {
             FileTree::write(otherPath, FileTree::read(libraryPath));
             copyModificationTime(libraryPath, otherPath);
         },
         otherPath},
        {"the same file under another name (only the path differs)",
         [&] {
             QFile::remove(otherPath);
             QDir().mkpath(QFileInfo(otherPath).absolutePath());
             ASSERT_TRUE(QFile::rename(libraryPath, otherPath));
         },
         otherPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAndCache(games, libraryPath);
        c.change();
        EXPECT_FALSE(cache.read(c.readPath));
        if (const auto file = LibraryFileIdentity::of(c.readPath)) {
            EXPECT_FALSE(cache.holds(c.readPath, *file));
        }
    }
    EXPECT_FALSE(LibraryDecodeCache(QString()).read(libraryPath)) << "no path, no cache";
}

TEST_F(LibraryDecodeCacheTest, ADamagedCacheIsIgnored)
{
    writeAndCache({gameWithEveryKey()}, libraryPath);
    const QByteArray good = FileTree::read(cache.path());
    quint32 headerLength = 0;
    std::memcpy(&headerLength, good.constData(), 4);
    const qsizetype blockStart = 8 + headerLength;
    const auto flipped = [&](qsizetype at) {
        QByteArray bytes = good;
        bytes[at] = char(bytes[at] ^ 0x20);
        return bytes;
    };
    // The header of another format version, with a checksum that matches it.
    QByteArray otherVersion = good;
    quint32 version = 0;
    std::memcpy(&version, otherVersion.constData() + 12, 4);
    ++version;
    std::memcpy(otherVersion.data() + 12, &version, 4);
    const quint32 sum =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(otherVersion.constData() + 8), headerLength));
    std::memcpy(otherVersion.data() + 4, &sum, 4);

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QList<Case> cases{
        {"empty", {}},
        {"cut inside the first frame", good.left(6)},
        {"cut at the end of the header", good.left(blockStart)},
        {"cut inside the block", good.left(blockStart + (good.size() - blockStart) / 2)},
        {"last byte missing", good.chopped(1)},
        {"a byte more", good + QByteArray(1, '\0')},
        {"flipped byte in the header", flipped(8 + headerLength / 2)},
        {"flipped byte in a block's length", flipped(blockStart + 1)},
        {"flipped byte in a block's checksum", flipped(blockStart + 5)},
        {"flipped byte in a block", flipped(blockStart + (good.size() - blockStart) / 2)},
        {"flipped last byte", flipped(good.size() - 1)},
        {"another format version", otherVersion},
        {"not a cache", QByteArray("[{\"id\": 1}]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileTree::write(cache.path(), c.bytes);
        EXPECT_FALSE(cache.read(libraryPath));
    }
    FileTree::write(cache.path(), good);
    EXPECT_TRUE(cache.read(libraryPath)) << "the untouched cache still reads";
}

namespace {

// The load with the cache on: a healthy file is decoded once and then read from the cache; a
// damaged file still goes through the check and its recovery, and a damaged cache is ignored and
// written again.
class LibraryDecodeCacheLoadTest : public LibraryManagerFixture {
  protected:
    void SetUp() override
    {
        LibraryManagerFixture::SetUp();
        env.decodeCachePath = dir.filePath(QStringLiteral("cache/Library.cache"));
    }
    LibraryDecodeCache cache() const { return LibraryDecodeCache(env.decodeCachePath); }
    int libraryReads() const { return files.calls(FaultyFileSystem::Op::read, env.libraryPath); }
    // A load, the save it schedules and the cache that save leaves.
    void loadAndSettle()
    {
        load();
        settle();
        LibraryDecodeCacheWriter::shared().waitUntilIdle();
    }
    // The cache holds exactly the file on disk.
    void expectCacheHoldsTheFile()
    {
        LibraryDecodeCacheWriter::shared().waitUntilIdle();
        const auto cached = cache().read(env.libraryPath);
        ASSERT_TRUE(cached);
        EXPECT_EQ(encodedList(cached->games), encodedList(onDisk()));
    }
};

} // namespace

TEST_F(LibraryDecodeCacheLoadTest, AnUnchangedFileIsReadFromTheCacheOnTheNextStart)
{
    const QList<Game> games{gameWithEveryKey(),
                            testGame(QStringLiteral("Beta"), QStringLiteral("/r/SNES/b.sfc"))};
    writeLibrary(games);
    makeManager();
    loadAndSettle();
    EXPECT_EQ(libraryReads(), 1) << "a missing cache: the file is decoded";
    expectCacheHoldsTheFile();

    // The next start: the file is not read at all.
    GameLibraryManager& next = makeManager();
    loadAndSettle();
    EXPECT_EQ(libraryReads(), 1);
    EXPECT_EQ(encodedList(next.games()), encodedList(onDisk()));
}

TEST_F(LibraryDecodeCacheLoadTest, ADamagedCacheIsIgnoredAndWrittenAgain)
{
    const QList<Game> games{testGame(QStringLiteral("Alpha"), QStringLiteral("/r/SNES/a.sfc"))};
    writeLibrary(games);
    makeManager();
    loadAndSettle();
    QByteArray damaged = FileTree::read(env.decodeCachePath);
    ASSERT_FALSE(damaged.isEmpty());
    damaged[damaged.size() - 3] = char(damaged[damaged.size() - 3] ^ 0x01);
    FileTree::write(env.decodeCachePath, damaged);

    GameLibraryManager& next = makeManager();
    loadAndSettle();
    EXPECT_EQ(libraryReads(), 2) << "the file is decoded again";
    ASSERT_EQ(next.games().size(), 1);
    EXPECT_EQ(next.games().first().titolo, QStringLiteral("Alpha"));
    expectCacheHoldsTheFile();
}

TEST_F(LibraryDecodeCacheLoadTest, ADamagedLibraryFileIsRecoveredDespiteTheCache)
{
    const QList<Game> one{testGame(QStringLiteral("Alpha"), QStringLiteral("/r/SNES/a.sfc"))};
    writeLibrary(one);
    writeSnapshot(QStringLiteral("2026-01-01_10-00-00"), one);
    makeManager();
    loadAndSettle();
    ASSERT_TRUE(cache().read(env.libraryPath));

    // Damaged in place, at its old length (and another time: the clock may not have moved on).
    QByteArray bytes = FileTree::read(env.libraryPath);
    bytes.fill('x');
    FileTree::write(env.libraryPath, bytes);
    FileTree::makeOlder(env.libraryPath, 60);
    GameLibraryManager& next = makeManager();
    loadAndSettle();
    EXPECT_TRUE(next.libraryLoadNotice().value_or(QString()).startsWith(QStringLiteral("recovered|")));
    ASSERT_EQ(next.games().size(), 1);
    EXPECT_EQ(next.games().first().titolo, QStringLiteral("Alpha"));
    expectCacheHoldsTheFile();
}

TEST_F(LibraryDecodeCacheLoadTest, EachSaveLeavesTheCacheOfTheFileItWrote)
{
    GameLibraryManager& m = makeManager();
    loadAndSettle();
    for (const QList<Game>& games : {numberedGames(3), numberedGames(1500)}) {
        SCOPED_TRACE(games.size());
        m.replaceAll(games, true);
        settle();
        ASSERT_EQ(onDisk().size(), games.size());
        expectCacheHoldsTheFile();
    }
}
