/*
 * Covers the JSON copy of the library that lives inside the ROM folder. exportLibrary keeps the
 * games whose ROM lies under the root, makes their paths relative and drops per-device fields;
 * load turns the paths back into absolute ones and keeps the games whose ROM is there. The fixture
 * gives each test its own temporary root and raw access to the copy, so tests can plant text,
 * compare bytes or look at the file's inode. PortableCopyWriter does the same export in the
 * background, and its result may be read only after waitUntilIdle.
 */
#include "library/PortableLibrary.h"

#include "library/PortableCopyWriter.h"

#include "core/JsonReader.h"

#include "RuleTestGames.h"
#include "support/GameBuilder.h"
#include "support/LogRecorder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// Creates an empty file and the folders above it. A failed ASSERT here returns from this helper
// only: the calling test is marked as failed but carries on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

class PortableLibraryTest : public ::testing::Test {
  protected:
    QTemporaryDir temp;
    // Must stay declared after temp: members are initialised in declaration order and this one
    // reads temp.path().
    QString root = temp.path() + QStringLiteral("/ROMs");

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/SNES"))); }

    QString copyPath() const { return root + QStringLiteral("/Zorvane/Library.json"); }

    // A copy that is missing or cannot be opened reads as empty bytes, so it looks the same as an
    // empty file.
    QByteArray readCopy() const
    {
        QFile file(copyPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Plants exact bytes, replacing whatever was there. The folder is made first because no export
    // may have run yet.
    void writeCopy(const QByteArray& bytes) const
    {
        QDir().mkpath(root + QStringLiteral("/Zorvane"));
        QFile file(copyPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A missing file, broken JSON and a document that is not an array all give an empty array, so
    // a size check catches each of them.
    QJsonArray copyArray() const { return QJsonDocument::fromJson(readCopy()).array(); }

    // A game with every per-device field set, its media under the root.
    Game ownedGame(const QString& rom) const
    {
        return GameBuilder(testGame(QStringLiteral("Zelda"), rom))
            .immagine(root + QStringLiteral("/Covers/zelda.png"))
            .video(root + QStringLiteral("/Videos/zelda.mp4"))
            .favorite(true)
            .openCount(5)
            .totalPlayTimeSeconds(600)
            .completato(true)
            .lastOpened(testDate(1000))
            .note(QStringLiteral("mine"))
            .userEdited(true)
            .votoStelle(4.5)
            .source(QStringLiteral("manual"));
    }
};

} // namespace

TEST_F(PortableLibraryTest, RootWithOrWithoutFinalSlashGivesTheSameCopy)
{
    // Only the first game may be exported. "ROMsExtra" merely shares the root's text, the relative
    // path is not known to lie under the root, "SNES/../../x.sfc" ends up beside the root, and the
    // root itself leaves no relative path to store.
    const QList<Game> library{
        ownedGame(root + QStringLiteral("/SNES/zelda.sfc")),
        testGame(QStringLiteral("sibling folder"), root + QStringLiteral("Extra/x.zip")),
        testGame(QStringLiteral("stored relative"), QStringLiteral("SNES/zelda.sfc")),
        testGame(QStringLiteral("climbs out"), root + QStringLiteral("/SNES/../../x.sfc")),
        testGame(QStringLiteral("the root itself"), root + QStringLiteral("/")),
    };
    PortableLibrary::exportLibrary(library, root);
    const QByteArray plain = readCopy();
    // Without this, a second export that wrote nothing would still pass, because the first copy
    // would be compared with itself.
    QFile::remove(copyPath());
    PortableLibrary::exportLibrary(library, root + QStringLiteral("/"));
    EXPECT_EQ(readCopy(), plain);

    const QJsonArray array = copyArray();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject record = array[0].toObject();
    EXPECT_EQ(record.value("rom").toString(), QStringLiteral("SNES/zelda.sfc"));
    EXPECT_EQ(record.value("immagine").toString(), QStringLiteral("Covers/zelda.png"));
    EXPECT_EQ(record.value("video").toString(), QStringLiteral("Videos/zelda.mp4"));
}

TEST_F(PortableLibraryTest, PerDeviceFieldsStayBehind)
{
    const Game game = ownedGame(root + QStringLiteral("/SNES/zelda.sfc"));
    PortableLibrary::exportLibrary({game}, root);

    const QJsonObject record = copyArray()[0].toObject();
    // The keys must be absent, not stored as null or false. Rating, source and the edited mark
    // describe the game and not its use on one device, so they travel with it, as does the id.
    for (const char* key :
         {"favorite", "openCount", "totalPlayTimeSeconds", "completato", "lastOpened", "note"})
        EXPECT_FALSE(record.contains(QLatin1String(key))) << key;
    EXPECT_EQ(record.value("id").toString(), uuidText(game.id));
    EXPECT_EQ(record.value("userEdited"), QJsonValue(true));
    EXPECT_EQ(record.value("votoStelle"), QJsonValue(4.5));
    EXPECT_EQ(record.value("source"), QJsonValue("manual"));
    EXPECT_TRUE(readCopy().contains("\n    ")) << "pretty-printed like the library file";
}

TEST_F(PortableLibraryTest, PathsOutsideTheRootAreLeftOut)
{
    Game game = testGame(QStringLiteral("mslug"), root + QStringLiteral("/NeoGeoAES/mslug.zip"), "Neo Geo");
    game.immagine = QStringLiteral("/elsewhere/cover.png");
    // Starts with the root's text but leaves it through "..", so a plain prefix test would let it
    // in.
    game.video = root + QStringLiteral("/../video.mp4");
    game.variants = QList<GameVariant>{
        testVariant("AES", game.rom, "Neo Geo"),
        testVariant("CD", QStringLiteral("/media/other/mslug.chd"), "Neo Geo CD"),
        testVariant("CD", root + QStringLiteral("/NeoGeoCD/mslug.chd"), "Neo Geo CD"),
    };
    Game noVariants = testGame(QStringLiteral("a"), root + QStringLiteral("/SNES/a.sfc"));
    Game emptyVariants = testGame(QStringLiteral("b"), root + QStringLiteral("/SNES/b.sfc"));
    // An empty list of variants differs from none: it is written as an empty array, while a game
    // without variants gets no key at all.
    emptyVariants.variants = QList<GameVariant>{};
    PortableLibrary::exportLibrary({game, noVariants, emptyVariants}, root);

    const QJsonArray array = copyArray();
    ASSERT_EQ(array.size(), 3);
    const QJsonObject record = array[0].toObject();
    EXPECT_FALSE(record.contains("immagine"));
    EXPECT_FALSE(record.contains("video"));
    const QJsonArray variants = record.value("variants").toArray();
    // Three variants go in and the one under "/media/other" drops out; the other two keep their
    // order. The game itself stays, since its own ROM is under the root.
    ASSERT_EQ(variants.size(), 2);
    EXPECT_EQ(variants[0].toObject().value("rom").toString(), QStringLiteral("NeoGeoAES/mslug.zip"));
    EXPECT_EQ(variants[1].toObject().value("rom").toString(), QStringLiteral("NeoGeoCD/mslug.chd"));
    EXPECT_FALSE(array[1].toObject().contains("variants"));
    EXPECT_EQ(array[2].toObject().value("variants"), QJsonValue(QJsonArray()));
}

TEST_F(PortableLibraryTest, NothingUnderTheRootLeavesTheOldCopyUntouched)
{
    // The two trailing spaces are a marker: an export that wrote an empty array again would lose
    // them.
    writeCopy("[]  ");
    LogRecorder log;
    PortableLibrary::exportLibrary({}, root);
    PortableLibrary::exportLibrary({testGame(QStringLiteral("x"), QStringLiteral("/elsewhere/x.sfc"))}, root);
    EXPECT_EQ(readCopy(), QByteArray("[]  "));
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST_F(PortableLibraryTest, UnwritableTargetLogsOneWarning)
{
    struct Case {
        const char* name;
        // Puts an obstacle in the way of the export, which runs right after it.
        std::function<void(const QString& root)> block;
    };
    const std::vector<Case> cases{
        {"a file where the folder goes",
         [](const QString& root) { touch(root + QStringLiteral("/Zorvane")); }},
        {"a missing root", [](const QString& root) { QDir(root).removeRecursively(); }},
        {"a folder where the file goes",
         [](const QString& root) { QDir().mkpath(root + QStringLiteral("/Zorvane/Library.json")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the case before: it may have left a folder or a plain file under this name, or no
        // root at all. Each call deals with one of these and does nothing for the others.
        QDir(root + QStringLiteral("/Zorvane")).removeRecursively();
        QFile::remove(root + QStringLiteral("/Zorvane"));
        QDir().mkpath(root);
        c.block(root);
        // Taken after the obstacle is in place, so one check serves all cases: it is false only
        // where the root was removed, and there the export must not bring it back.
        const bool rootExisted = QFileInfo::exists(root);
        LogRecorder log;
        PortableLibrary::exportLibrary({testGame(QStringLiteral("x"), root + QStringLiteral("/SNES/x.sfc"))},
                                       root);
        EXPECT_EQ(QFileInfo::exists(root), rootExisted) << "a missing root is not recreated";
        ASSERT_EQ(log.entries().size(), 1);
        EXPECT_EQ(log.entries()[0].type, QtWarningMsg);
        EXPECT_EQ(log.entries()[0].category, QStringLiteral("com.zorvane.general"));
        EXPECT_TRUE(
            log.entries()[0].text.contains(QStringLiteral("Impossibile scrivere la libreria portabile: ")));
    }
}

TEST_F(PortableLibraryTest, LoadKeepsTheGamesWhoseRomIsPresent)
{
    Game kept = ownedGame(root + QStringLiteral("/SNES/zelda.sfc"));
    kept.variants = QList<GameVariant>{testVariant("AES", root + QStringLiteral("/SNES/zelda.sfc"), "SNES")};
    const Game deleted = testGame(QStringLiteral("gone"), root + QStringLiteral("/SNES/gone.sfc"));
    const Game outside = testGame(QStringLiteral("outside"), temp.path() + QStringLiteral("/other/x.sfc"));
    touch(kept.rom);
    touch(deleted.rom);
    // Written with a final slash and loaded without one, so both spellings must lead to the same
    // absolute paths.
    PortableLibrary::exportLibrary({kept, deleted, outside}, root + QStringLiteral("/"));
    // Removed after the export, so the copy still lists the game and load has to notice that its
    // ROM is gone.
    QFile::remove(deleted.rom);

    LogRecorder log;
    const QList<Game> loaded = PortableLibrary::load(root);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].id, kept.id);
    EXPECT_EQ(loaded[0].rom, kept.rom);
    EXPECT_EQ(loaded[0].immagine, kept.immagine);
    EXPECT_EQ(loaded[0].video, kept.video);
    EXPECT_EQ(loaded[0].variants, kept.variants);
    EXPECT_EQ(loaded[0].favorite, std::nullopt);
    EXPECT_EQ(loaded[0].note, std::nullopt);
    EXPECT_EQ(loaded[0].userEdited, true);
    // Two of the three games were exported, as "outside" is not under the root, and one of those
    // two still has its ROM: hence 1/2.
    EXPECT_EQ(log.lines(),
              QStringList{"📦 Libreria portabile trovata: 1/2 giochi presenti in questa cartella"});
}

TEST_F(PortableLibraryTest, HostileStoredPathsAreRefused)
{
    touch(root + QStringLiteral("/SNES/ok.sfc"));
    // This file really exists, so "../secret.sfc" and the absolute path must be refused for where
    // they point, not because nothing is there.
    touch(temp.path() + QStringLiteral("/secret.sfc"));
    const QString outsideFile = temp.path() + QStringLiteral("/secret.sfc");
    struct Case {
        QString rom;
        bool kept;
    };
    // Empty text and "./." name no file below the root. "SNES/../../secret.sfc" goes down one
    // folder and up two, ending beside the root.
    const std::vector<Case> cases{
        {"SNES/ok.sfc", true},
        {"SNES//ok.sfc", true},
        {"./SNES/ok.sfc", true},
        {outsideFile, false},
        {"~/SNES/ok.sfc", false},
        {"", false},
        {"./.", false},
        {"../secret.sfc", false},
        {"SNES/../../secret.sfc", false},
        {"SNES/missing.sfc", false},
    };
    QJsonArray stored;
    for (const Case& c : cases) {
        // The stored path doubles as the title. Load rewrites the ROM path but not the title, so
        // the title tells afterwards which cases survived.
        Game g = testGame(c.rom, c.rom);
        g.immagine = QStringLiteral("../secret.png");
        g.video = outsideFile;
        g.variants = QList<GameVariant>{
            testVariant("AES", "SNES/ok.sfc", "SNES"), testVariant("CD", outsideFile, "SNES"),
            testVariant("CD", "~/x", "SNES"), testVariant("CD", "SNES/../../x", "SNES")};
        // Serialised directly and not through exportLibrary, which would itself leave out most of
        // these paths.
        stored.append(g.toJson());
    }
    writeCopy(QJsonDocument(stored).toJson());

    const QList<Game> loaded = PortableLibrary::load(root);
    QStringList keptTitles;
    for (const Game& g : loaded) {
        keptTitles.append(g.titolo);
        // For "./SNES/ok.sfc" this also shows that the leading "." is dropped when the path is
        // joined to the root.
        EXPECT_TRUE(g.rom.startsWith(root + QStringLiteral("/SNES/"))) << g.rom.toStdString();
        EXPECT_EQ(g.immagine, std::nullopt);
        EXPECT_EQ(g.video, std::nullopt);
        ASSERT_TRUE(g.variants);
        // Of the four variants only "SNES/ok.sfc" remains; a refused cover, video or variant does
        // not cost the game its place.
        ASSERT_EQ(g.variants->size(), 1);
        EXPECT_EQ(g.variants->at(0).rom, root + QStringLiteral("/SNES/ok.sfc"));
    }
    EXPECT_EQ(keptTitles, (QStringList{"SNES/ok.sfc", "SNES//ok.sfc", "./SNES/ok.sfc"}));
}

TEST_F(PortableLibraryTest, UnusableCopyGivesAnEmptyList)
{
    {
        LogRecorder log;
        EXPECT_TRUE(PortableLibrary::load(root).isEmpty());
        EXPECT_TRUE(log.entries().isEmpty()) << "a missing copy is silent";
    }
    // Three kinds of unusable text: not JSON at all, JSON that is an object and not an array, and
    // an array whose record holds a number as its id.
    for (const QByteArray& bytes : {QByteArray("{not json"), QByteArray("{}"), QByteArray(R"([{"id":1}])")}) {
        writeCopy(bytes);
        LogRecorder log;
        EXPECT_TRUE(PortableLibrary::load(root).isEmpty());
        ASSERT_EQ(log.entries().size(), 1) << bytes.toStdString();
        EXPECT_EQ(log.entries()[0].type, QtWarningMsg);
        EXPECT_TRUE(log.entries()[0].text.contains(
            QStringLiteral("Libreria portabile illeggibile, verrà ignorata: ")));
        EXPECT_EQ(readCopy(), bytes) << "the copy stays as it was";
    }
}

// An empty root must not turn "/" into the root and write "/Zorvane/Library.json".
TEST_F(PortableLibraryTest, EmptyRootWritesAndReadsNothing)
{
    const QString strayFolder = QStringLiteral("/Zorvane");
    // Guards the cleanup below: if the folder were there beforehand, the test would delete
    // something it did not make.
    ASSERT_FALSE(QFileInfo::exists(strayFolder));
    PortableLibrary::exportLibrary({testGame(QStringLiteral("x"), root + QStringLiteral("/SNES/x.sfc"))},
                                   QString());
    // Remembered before the cleanup, so that a failing run tidies up and still reports the
    // failure.
    const bool written = QFileInfo::exists(strayFolder);
    if (written)
        QDir(strayFolder).removeRecursively();
    EXPECT_FALSE(written);
    EXPECT_TRUE(PortableLibrary::load(QString()).isEmpty());
}

// The copy is rewritten only when its text changes: per-device edits leave it alone. An
// atomic write replaces the file, so a rewrite shows as a new inode.
TEST_F(PortableLibraryTest, UnchangedCopyIsNotRewritten)
{
    // Gives 0 when the file cannot be read by stat; the ASSERT_NE below keeps two such failures
    // from passing as "same inode".
    const auto inode = [this] {
        struct stat s {};
        return ::stat(QFile::encodeName(copyPath()).constData(), &s) == 0 ? s.st_ino : ino_t(0);
    };
    Game game = ownedGame(root + QStringLiteral("/SNES/zelda.sfc"));
    PortableLibrary::exportLibrary({game}, root);
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));

    // Both fields are left out of the copy, so the new text equals the old one and the file must
    // stay in place. The title further down is stored, so changing it must replace the file.
    game.openCount = 99;
    game.favorite = false;
    PortableLibrary::exportLibrary({game}, root);
    EXPECT_EQ(inode(), first);

    game.titolo = QStringLiteral("Zelda II");
    PortableLibrary::exportLibrary({game}, root);
    EXPECT_NE(inode(), first);
    EXPECT_TRUE(readCopy().contains("Zelda II"));
}

// A ROM is kept only when no component of its path under the root is "..": a name that merely
// starts or ends with two dots is a name like any other.
TEST_F(PortableLibraryTest, OnlyRomsThatClimbOutAreLeftOut)
{
    // "/SNES/../x.sfc" would still resolve inside the root but is refused as well: one ".."
    // component is enough, wherever the path ends.
    const struct {
        const char* underRoot;
        bool kept;
    } cases[] = {
        {"/SNES/..b.sfc", true}, {"/..a/x.sfc", true}, {"/SNES/x..", true}, {"/SNES/../x.sfc", false},
        {"/../x.sfc", false},    {"/SNES/..", false},  {"/..", false},      {"/SNES/../../x.sfc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.underRoot);
        // An export with nothing to keep leaves the old copy alone, so without this a refused case
        // would find the record of the kept case before it.
        QFile::remove(copyPath());
        PortableLibrary::exportLibrary({testGame(QStringLiteral("g"), root + QLatin1String(c.underRoot))},
                                       root);
        EXPECT_EQ(copyArray().size(), c.kept ? 1 : 0);
    }
}

// A copy made in stretches of games is one JSON document, byte for byte as the JSON writer
// itself writes it, whether the list ends on a stretch's boundary, just past it or within one; a
// game whose ROM climbs out of the root is left out wherever it stands.
TEST_F(PortableLibraryTest, CopyMadeInStretchesIsOneDocument)
{
    for (const int count : {1, 1024, 1025, 2049}) {
        SCOPED_TRACE(count);
        QList<Game> games;
        for (int i = 0; i < count; ++i)
            games.append(ownedGame(root + QStringLiteral("/SNES/game%1.sfc").arg(i)));
        // The extra game goes in the middle: index 0 when count is 1, index 512 when it is 1024.
        // Being left out, it must not leave a stray comma or gap.
        games.insert(games.size() / 2,
                     testGame(QStringLiteral("out"), root + QStringLiteral("/SNES/../../x.sfc")));
        PortableLibrary::exportLibrary(games, root);
        const QByteArray text = readCopy();
        const QJsonDocument document = QJsonDocument::fromJson(text);
        ASSERT_EQ(document.array().size(), count);
        // Parsing alone would accept odd spacing; writing the parsed document again and comparing
        // bytes does not.
        EXPECT_EQ(document.toJson(QJsonDocument::Indented), text);
        // Checks the last record by its number, so a game lost or repeated along the way would
        // show.
        EXPECT_EQ(document.array()[count - 1].toObject().value("rom").toString(),
                  QStringLiteral("SNES/game%1.sfc").arg(count - 1));
    }
}

// A copy of the same length is compared byte for byte, in every part of a long list: a change of
// one letter anywhere is written, and so is the change back.
TEST_F(PortableLibraryTest, ChangeOfTheSameLengthIsWrittenWherever)
{
    QList<Game> games;
    for (int i = 0; i < 2500; ++i) {
        // Numbers are padded to four digits, so "Game 0007" and "Game ####" both have nine
        // characters and the size of the copy gives no hint of the change.
        Game g = ownedGame(root + QStringLiteral("/SNES/game%1.sfc").arg(i, 4, 10, QLatin1Char('0')));
        g.titolo = QStringLiteral("Game %1").arg(i, 4, 10, QLatin1Char('0'));
        games.append(g);
    }
    PortableLibrary::exportLibrary(games, root);
    const QByteArray first = readCopy();

    // The first game, one past the first 1024, and the last of the 2500.
    for (const int changed : {0, 1024, 2499}) {
        SCOPED_TRACE(changed);
        QList<Game> edited = games;
        edited[changed].titolo = QStringLiteral("Game ####");
        PortableLibrary::exportLibrary(edited, root);
        const QByteArray text = readCopy();
        EXPECT_EQ(text.size(), first.size());
        EXPECT_TRUE(text.contains("\"titolo\": \"Game ####\"")) << "rewritten";

        // Restores the original list, which also gives the next round the same starting copy.
        PortableLibrary::exportLibrary(games, root);
        EXPECT_EQ(readCopy(), first);
    }
}

// The copy on disk is compared with the new text as it is made: one that agrees with it only in
// part (cut short, with more after it, or differing past the first stretch of games) is replaced
// by the whole new text, the agreed bytes included.
TEST_F(PortableLibraryTest, CopyThatAgreesOnlyInPartIsReplacedWhole)
{
    QList<Game> games;
    for (int i = 0; i < 1500; ++i)
        games.append(
            testGame(QStringLiteral("Game %1").arg(i), root + QStringLiteral("/SNES/%1.sfc").arg(i)));
    PortableLibrary::exportLibrary(games, root);
    const QByteArray text = readCopy();
    ASSERT_GT(text.size(), 100);
    // Offset of the title of the game at index 1024. Only one title contains this text, as the
    // numbers stop at 1499.
    const qsizetype secondStretch = text.indexOf("Game 1024");
    ASSERT_GT(secondStretch, 0);
    struct Case {
        const char* name;
        QByteArray onDisk;
    };
    // The replacement swaps nine bytes for nine, and the last case swaps one byte for a space, so
    // both keep the full length. The others differ from the new text in length.
    const QList<Case> cases{
        {"empty", QByteArray()},
        {"cut short", text.first(text.size() - 1)},
        {"with more after it", text + "\n"},
        {"differing in the second stretch", QByteArray(text).replace(secondStretch, 9, "Game ####")},
        {"differing in its last byte", text.first(text.size() - 1) + ' '},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeCopy(c.onDisk);
        PortableLibrary::exportLibrary(games, root);
        EXPECT_EQ(readCopy(), text);
    }
}

// Copies handed over in a row, faster than they are written, leave the newest list on disk.
TEST_F(PortableLibraryTest, TheBackgroundWriterEndsWithTheNewestList)
{
    PortableCopyWriter writer;
    Game game = ownedGame(root + QStringLiteral("/SNES/zelda.sfc"));
    QList<Game> library;
    // A list of 200 games makes each copy take some work, so that submissions can overtake the
    // writing.
    for (int i = 0; i < 200; ++i)
        library.append(
            testGame(QStringLiteral("Game %1").arg(i), root + QStringLiteral("/SNES/%1.sfc").arg(i)));
    for (int round = 1; round <= 20; ++round) {
        game.titolo = QStringLiteral("Zelda %1").arg(round);
        // Replaces the first game and adds none, so the size stays 200 in each round.
        library[0] = game;
        writer.submit(library, root);
    }
    // The copy may be read only from here on. Earlier rounds may or may not have reached the disk;
    // the test asks only that round 20 is the one left there.
    writer.waitUntilIdle();
    const QJsonArray copy = copyArray();
    ASSERT_EQ(copy.size(), 200);
    EXPECT_EQ(copy[0].toObject().value(QStringLiteral("titolo")).toString(), QStringLiteral("Zelda 20"));

    game.titolo = QStringLiteral("Zelda 21");
    library[0] = game;
    writer.submit(library, root); // after a pause: a new round of the writer
    writer.waitUntilIdle();
    EXPECT_EQ(copyArray()[0].toObject().value(QStringLiteral("titolo")).toString(),
              QStringLiteral("Zelda 21"));
}
