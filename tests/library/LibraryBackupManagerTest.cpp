/*
 * Runs LibraryBackupManager against real files in a temporary folder: writes, snapshots, rotation
 * and restores, with dates passed in so that file names and ages come out the same on every run. A
 * typical test lays out a library and its backups with put, calls the manager, then reads the disk
 * back through bytesOf, gameCount or namesIn. Faults are injected through the FileSystem argument,
 * while those helpers use Qt directly and so still see the true content. One test starts this same
 * binary again as a child that writes in a loop and kills it; the last tests carry a KnownFile
 * from one write to the next.
 */
#include "library/LibraryBackupManager.h"
#include "library/LibraryJsonFile.h"
#include "support/FaultyFileSystem.h"
#include "support/GameBuilder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <unistd.h>

namespace {

using Kind = LibraryWriteOutcome::Kind;

// In order: how many of the newest snapshots are kept, how many days back the newest snapshot of a
// day is kept as well, and how many seconds must pass between two snapshots of one session. The
// rotation and timing tables below are worked out from 12, 14 and 900, so a change here shifts
// their expected results.
constexpr LibraryBackupPolicy kPolicy{12, 14, 900};

// Local time matters: the stamps in file names and the day limits used by rotation are expected in
// local time, so the literal names in the tests hold in whatever time zone the machine runs.
QDateTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

// The fixed clock of the tests. Its stamp is 2024-03-05_14-07-09, which several tests spell out in
// full as part of an expected file name.
QDateTime now()
{
    return at(2024, 3, 5, 14, 7, 9);
}

// Must match the stamp the manager writes into its file names, since tests build existing
// snapshots with it and expect the manager to read the date back.
QString stampOf(const QDateTime& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

// The same n gives an equal game on each call, so two lists built apart encode to equal bytes. The
// number is padded to the last 12 digits of the id: game(7) ends in 000000000007, and game(9000)
// cannot clash with the members of games(600).
Game game(int n)
{
    return GameBuilder()
        .id(QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))))
        .titolo(QStringLiteral("Game %1").arg(n))
        .anno(1990 + n % 20)
        .sviluppatore(QStringLiteral("SNK"))
        .voto(7)
        .rom(QStringLiteral("/roms/NeoGeoAES/game%1.zip").arg(n))
        .core(QStringLiteral("fbneo"))
        .system(QStringLiteral("Neo Geo"))
        .descrizione(QStringLiteral("A fighting game with a long description, number %1.").arg(n));
}

// Holds game(0) to game(count - 1); a count of 0 gives the empty list that a write refuses to put
// over a library with games.
QList<Game> games(int count)
{
    QList<Game> list;
    for (int n = 0; n < count; ++n)
        list.append(game(n));
    return list;
}

// Uses the encoder of the library itself, so these bytes can be compared directly with what a
// write leaves on disk.
QByteArray libraryBytes(int count)
{
    return LibraryJsonFile::encode(games(count));
}

// Creates the parent folders and truncates an existing file in place, so the path keeps the same
// underlying file. The fatal assertion returns from this helper only; a caller goes on after a
// failed open, with the failure recorded. The bytes reach the disk at the latest when the QFile is
// destroyed on return.
void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Keeps a file that cannot be opened (nullopt) apart from a file of 0 bytes (an empty array). The
// guard tests need the difference, because an empty library is set aside as damaged while an
// absent one is simply created.
std::optional<QByteArray> bytesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Gives -1 both for a file that cannot be opened and for one that does not decode, and 0 for a
// valid empty array. A check for a count above 0 therefore also proves that the file is whole.
qsizetype gameCount(const QString& path)
{
    const auto bytes = bytesOf(path);
    const auto decoded = bytes ? gamesFromJsonData(*bytes) : std::nullopt;
    return decoded ? decoded->size() : -1;
}

// Hidden files are included so that a leftover dot file would show up as a difference. The list is
// sorted by name, and a folder that does not exist gives an empty list, which lets tests expect no
// backups without creating the folder first.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Every file below `root` with its bytes, folders as empty entries with a trailing "/".
QMap<QString, QByteArray> treeOf(const QString& root)
{
    // Keys are relative to root, so two calls on the same root can be compared entry by entry. The
    // trailing slash keeps an empty folder apart from an empty file of the same name, whose values
    // would otherwise be equal.
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (it.fileInfo().isDir())
            tree.insert(relative + QLatin1Char('/'), {});
        else
            tree.insert(relative, bytesOf(path).value_or("<unreadable>"));
    }
    return tree;
}

class LibraryWriterTest : public ::testing::Test {
  public:
    // The order of these members is needed: each path is built from the one above it, and members
    // are initialised in the order they are declared. They are public because the arrange
    // functions of the failure table are plain lambdas that change them from outside. The
    // temporary folder is removed with the fixture.
    QTemporaryDir root;
    QString folder = root.path() + QStringLiteral("/Zorvane");
    QString library = folder + QStringLiteral("/Library.json");
    QString backupsFolder = folder + QStringLiteral("/Backups");

    QString backup(const QString& name) const { return backupsFolder + QLatin1Char('/') + name; }

    // Passes no KnownFile, so a write made through here has nothing remembered from an earlier
    // one. By default it counts as the first write of a session, which makes a snapshot due
    // without waiting for the 900 seconds.
    LibraryWriteOutcome write(const QList<Game>& list, const QDateTime& when = now(), bool first = true,
                              FileSystem& fm = LocalFileSystem::shared())
    {
        return LibraryBackupManager::write(list, library, backupsFolder, when, kPolicy, first, fm);
    }
};

TEST_F(LibraryWriterTest, DefaultLocationIsTheDocumentsFolder)
{
    // Only the end of the path is checked, as the documents folder in front of it depends on the
    // user and the machine.
    const QString path = LibraryBackupManager::defaultLibraryPath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Zorvane/Library.json"))) << path.toStdString();
    EXPECT_EQ(LibraryBackupManager::backupsDirectoryFor(library), backupsFolder);
}

// One starting state of the library file, the size of the list written over it, and what must be
// found afterwards. Where a file lands in Backups, it must hold exactly the bytes of onDisk.
struct GuardCase {
    const char* name;
    std::optional<QByteArray> onDisk; // nullopt: no library file
    int toWrite;
    Kind kind;
    bool setAside; // the damaged file lands in Backups as Corrupt-Library-<stamp>.json
    bool snapshot; // the previous file lands in Backups as Library-<stamp>.json
};

// Walks through what a write does with the file it finds. A file that does not decode to a list of
// games is moved aside and the write goes on, even with an empty list. A file with games is
// snapshotted first, or kept untouched when the new list is empty. An empty array holds nothing
// worth a snapshot and may be overwritten by anything.
TEST_F(LibraryWriterTest, GuardsOfOneWrite)
{
    // Well-formed JSON, but the record has only an id and a title. It shows that parsing alone is
    // not enough for a file to count as a library.
    const QByteArray missingKey =
        QByteArrayLiteral(R"([{"id":"00000000-0000-4000-8000-000000000001","titolo":"x"}])");
    const std::vector<GuardCase> cases{
        {"no file", std::nullopt, 2, Kind::written, false, false},
        {"no file, empty list", std::nullopt, 0, Kind::written, false, false},
        {"empty array, empty list", QByteArrayLiteral("[]"), 0, Kind::written, false, false},
        {"empty array, games", QByteArrayLiteral("[]"), 2, Kind::written, false, false},
        {"games, games", libraryBytes(3), 2, Kind::written, false, true},
        {"games, empty list", libraryBytes(3), 0, Kind::refusedEmptyOverwrite, false, false},
        {"0 bytes", QByteArray(), 2, Kind::written, true, false},
        {"0 bytes, empty list", QByteArray(), 0, Kind::written, true, false},
        {"not JSON", QByteArrayLiteral("[{\"id\":"), 2, Kind::written, true, false},
        {"object, not array", QByteArrayLiteral("{}"), 2, Kind::written, true, false},
        {"record without a required key", missingKey, 2, Kind::written, true, false},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes at the same second, so a backup left by the case before would take the
        // plain name and push the next one to a name with a counter.
        QDir(folder).removeRecursively();
        if (c.onDisk)
            put(library, *c.onDisk);

        const LibraryWriteOutcome outcome = write(games(c.toWrite));

        EXPECT_EQ(outcome.kind, c.kind);
        // Built with the Corrupt- name first, which is also the sorted order that namesIn returns.
        QStringList expectedBackups;
        if (c.setAside)
            expectedBackups << QStringLiteral("Corrupt-Library-2024-03-05_14-07-09.json");
        if (c.snapshot)
            expectedBackups << QStringLiteral("Library-2024-03-05_14-07-09.json");
        EXPECT_EQ(namesIn(backupsFolder), expectedBackups);
        for (const QString& name : expectedBackups)
            EXPECT_EQ(bytesOf(backup(name)), c.onDisk) << name.toStdString();
        if (c.kind == Kind::written) {
            EXPECT_EQ(outcome.count, c.toWrite);
            EXPECT_EQ(gameCount(library), c.toWrite);
        } else {
            // A refused write must leave the old bytes, not just the old number of games.
            EXPECT_EQ(bytesOf(library), c.onDisk);
        }
    }
}

// The refusal must come before any other step. The call is made as the first write of a session
// and an hour later, so a snapshot would be due, and the 20 old snapshots are 30 to 49 days old,
// outside the 14 days, so a rotation would keep 12 of them and delete 8. Comparing the whole tree
// catches either.
TEST_F(LibraryWriterTest, EmptyListOverAFullLibraryChangesNothing)
{
    put(library, libraryBytes(3));
    put(backup(QStringLiteral("Corrupt-Library-2024-01-01_00-00-00.json")), "junk");
    // More snapshots than the policy keeps: a rotation would delete some.
    for (int i = 0; i < 20; ++i)
        put(backup(QStringLiteral("Library-%1.json").arg(stampOf(now().addDays(-30 - i)))), libraryBytes(1));
    const auto before = treeOf(root.path());

    const LibraryWriteOutcome outcome = write({}, now().addSecs(3600), true);

    EXPECT_EQ(outcome, LibraryWriteOutcome::refusedEmptyOverwrite());
    EXPECT_EQ(treeOf(root.path()), before);
}

// One way for a write to fail. The arrange function gets the fixture as well as the file system,
// because some faults are real obstacles on disk and others are injected by path.
struct FailureCase {
    const char* name;
    std::function<void(LibraryWriterTest&, FaultyFileSystem&)> arrange;
    QList<Game> toWrite;
    LibraryWriteFailure failure;
    QString reason; // exact text; empty when it carries a system text checked by prefix
    QString reasonPrefix;
};

// Each case sets up its fault, records the tree, writes, and checks the kind of failure, its text
// and that every earlier entry still has its bytes. The writes count as the first of a session, so
// a snapshot may already have been taken when the library itself fails to be written.
TEST_F(LibraryWriterTest, FailuresKeepTheLibraryAndEveryBackup)
{
    QList<Game> withNaN = games(2);
    // JSON has no way to write NaN, so encoding this list has to fail. Only the second game
    // carries it, which puts the fault in the middle of an otherwise valid list.
    withNaN[1].votoStelle = std::numeric_limits<double>::quiet_NaN();
    const QString blockedFolder = QStringLiteral("/Blocker/Zorvane");
    const std::vector<FailureCase> cases{
        {"library path is a folder",
         [](LibraryWriterTest& t, FaultyFileSystem&) {
             QDir().mkpath(t.library + QStringLiteral("/inside"));
         },
         games(2),
         LibraryWriteFailure::unreadable,
         {},
         QStringLiteral("Library.json is unreadable (")},
        {"library cannot be read",
         [](LibraryWriterTest& t, FaultyFileSystem& fm) {
             put(t.library, libraryBytes(3));
             fm.unreadable.insert(t.library);
         },
         games(2),
         LibraryWriteFailure::unreadable,
         QStringLiteral("Library.json is unreadable (Permission denied); not overwriting it"),
         {}},
        {"damaged library cannot be moved",
         [](LibraryWriterTest& t, FaultyFileSystem& fm) {
             put(t.library, "garbage");
             fm.unmovable.insert(t.library);
         },
         games(2),
         LibraryWriteFailure::corruptNotPreserved,
         QStringLiteral("Library.json is corrupt and could not be preserved; not overwriting it"),
         {}},
        {"damaged library, backups folder blocked by a file",
         [](LibraryWriterTest& t, FaultyFileSystem&) {
             put(t.library, QByteArray());
             put(t.backupsFolder, "a file, not a folder");
         },
         games(2),
         LibraryWriteFailure::corruptNotPreserved,
         QStringLiteral("Library.json is corrupt and could not be preserved; not overwriting it"),
         {}},
        {"a number JSON cannot hold",
         [](LibraryWriterTest& t, FaultyFileSystem&) { put(t.library, libraryBytes(3)); },
         withNaN,
         LibraryWriteFailure::cannotEncode,
         {},
         QStringLiteral("cannot encode library: ")},
        {"folder of the library blocked by a file",
         [blockedFolder](LibraryWriterTest& t, FaultyFileSystem&) {
             put(t.root.path() + QStringLiteral("/Blocker"), "file");
             // Points the library below a plain file, so its folder can never be made. Both text
             // fields of this case stay empty because the message contains the temporary path,
             // which is known only at run time; it is put together and checked after the write.
             t.library = t.root.path() + blockedFolder + QStringLiteral("/Library.json");
         },
         games(2),
         LibraryWriteFailure::cannotCreateFolder,
         {},
         {}},
        {"disk full",
         [](LibraryWriterTest& t, FaultyFileSystem& fm) {
             put(t.library, libraryBytes(3));
             put(t.backup(QStringLiteral("Library-2024-01-01_00-00-00.json")), libraryBytes(1));
             // The injected error reads as a full disk and hits only the library path, so the
             // backup copies can still be written.
             fm.unwritable.insert(t.library);
         },
         games(2),
         LibraryWriteFailure::cannotWrite,
         QStringLiteral("cannot write Library.json: No space left on device"),
         {}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the whole root and not just the library folder, since one case puts its blocking
        // file beside that folder. The library path is set again for the same reason: that case
        // changes it.
        QDir(root.path()).removeRecursively();
        QDir().mkpath(root.path());
        library = folder + QStringLiteral("/Library.json");
        FaultyFileSystem fm;
        c.arrange(*this, fm);
        // Taken after the fault is arranged, so the blocking files and folders count as part of
        // what must survive.
        const auto before = treeOf(root.path());

        const LibraryWriteOutcome outcome = write(c.toWrite, now(), true, fm);

        EXPECT_EQ(outcome.kind, Kind::failed);
        EXPECT_EQ(outcome.failure, c.failure);
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(outcome.reason, c.reason);
        }
        if (!c.reasonPrefix.isEmpty()) {
            EXPECT_TRUE(outcome.reason.startsWith(c.reasonPrefix)) << outcome.reason.toStdString();
        }
        if (c.failure == LibraryWriteFailure::cannotCreateFolder) {
            EXPECT_EQ(outcome.reason, QStringLiteral("cannot create ") + root.path() + blockedFolder +
                                          QStringLiteral(": Not a directory"));
        }
        // Nothing that was there before is changed or gone (a snapshot may have been added).
        const auto after = treeOf(root.path());
        // Goes through the old entries only, which is what allows an added snapshot. The fallback
        // text is needed because a folder or a file of 0 bytes has an empty value, and a plain
        // default would make a deleted one look unchanged.
        for (auto it = before.begin(); it != before.end(); ++it)
            EXPECT_EQ(after.value(it.key(), "<gone>"), it.value()) << it.key().toStdString();
    }
}

TEST_F(LibraryWriterTest, FileIsPrettyPrintedWithSortedKeysAnd2001Dates)
{
    Game g = game(1);
    // One minute past midnight UTC on 1 January 2001. Dates are stored as seconds since that
    // midnight, so the file must hold 60, whatever the local time zone.
    g.lastOpened = QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC);
    g.variants = QList<GameVariant>{{QUuid(QStringLiteral("11111111-2222-4333-8444-555555555555")),
                                     QStringLiteral("CD"), QStringLiteral("/roms/cd.chd"),
                                     QStringLiteral("neocd"), QStringLiteral("Neo Geo CD")}};
    ASSERT_EQ(write({g}).kind, Kind::written);

    const QByteArray text = *bytesOf(library);
    EXPECT_TRUE(text.contains("\"lastOpened\": 60")) << text.constData();
    EXPECT_TRUE(text.contains("\n ")) << "pretty printed";
    // Looks for each key from the place where the previous one was found, so it returns true only
    // if the keys appear in the given order; other text may lie between them. The quotes and the
    // colon are part of the search, so a value that happens to equal a key does not match.
    const auto inOrder = [&](const QList<QByteArray>& keys, qsizetype from) {
        for (const QByteArray& key : keys) {
            const qsizetype found = text.indexOf(QByteArray("\"" + key + "\":"), from);
            if (found < 0)
                return false;
            from = found;
        }
        return true;
    };
    EXPECT_TRUE(inOrder({"anno", "core", "descrizione", "id", "lastOpened", "rom", "sviluppatore", "system",
                         "titolo", "variants", "voto"},
                        0));
    // Starts at the variants key, because core, id, rom and system also occur earlier as keys of
    // the game itself.
    EXPECT_TRUE(inOrder({"core", "id", "label", "rom", "system"}, text.indexOf("\"variants\"")));
}

// The clock does not move, so all three files want the same name. The first gets the plain stamp,
// the next ones -1 and -2, and no earlier file is overwritten. The different contents 0, 1 and 2
// prove that each name holds the file moved in that round.
TEST_F(LibraryWriterTest, SetAsideNamesCountUpWithinOneSecond)
{
    QStringList moved;
    for (int i = 0; i < 3; ++i) {
        put(library, QByteArray::number(i));
        const auto target = LibraryBackupManager::preserveCorruptFile(library, backupsFolder, now());
        ASSERT_TRUE(target);
        moved << QFileInfo(*target).fileName();
        EXPECT_EQ(bytesOf(*target), QByteArray::number(i));
        EXPECT_FALSE(QFileInfo::exists(library));
    }
    EXPECT_EQ(moved, (QStringList{"Corrupt-Library-2024-03-05_14-07-09.json",
                                  "Corrupt-Library-2024-03-05_14-07-09-1.json",
                                  "Corrupt-Library-2024-03-05_14-07-09-2.json"}));
}

// One write in a sequence that shares a single library and backups folder. The seconds count from
// the common start, not from the step before, and the steps depend on the files left by earlier
// ones, so their order cannot be changed.
struct SnapshotStep {
    const char* name;
    int secondsAfterStart;
    bool firstWriteOfSession;
    int toWrite;
    const char* newSnapshot; // name of the snapshot this write takes, or nullptr
};

// Within a session a snapshot waits for 900 seconds since the newest one: none at 600, one at 900.
// The first write of a session does not wait, so the restart at 900 takes another in the same
// second and gets the suffix -1. In both cases a file equal to the newest snapshot is not copied
// again: at 980 the library still holds the 5 games saved at 970, and at 9000 the 6 games saved at
// 4600.
TEST_F(LibraryWriterTest, SnapshotTiming)
{
    const QDateTime start = at(2024, 3, 5, 10, 0, 0);
    const std::vector<SnapshotStep> steps{
        {"first write after start", 0, true, 2, "Library-2024-03-05_10-00-00.json"},
        {"10 minutes later", 600, false, 3, nullptr},
        {"15 minutes after the first", 900, false, 4, "Library-2024-03-05_10-15-00.json"},
        {"restart within the same second", 900, true, 5, "Library-2024-03-05_10-15-00-1.json"},
        {"restart, file differs from the newest", 970, true, 5, "Library-2024-03-05_10-16-10.json"},
        {"restart, file equals the newest", 980, true, 6, nullptr},
        {"an hour later, file changed", 4600, false, 6, "Library-2024-03-05_11-16-40.json"},
        {"much later, file unchanged", 9000, false, 7, nullptr},
    };
    put(library, libraryBytes(1));
    for (const SnapshotStep& step : steps) {
        SCOPED_TRACE(step.name);
        const QStringList before = namesIn(backupsFolder);
        // A snapshot holds the file as it was before the write, so the bytes must be read here and
        // not afterwards.
        const QByteArray previous = *bytesOf(library);

        const auto outcome =
            write(games(step.toWrite), start.addSecs(step.secondsAfterStart), step.firstWriteOfSession);

        ASSERT_EQ(outcome.kind, LibraryWriteOutcome::Kind::written);
        ASSERT_EQ(outcome.count, step.toWrite);
        QStringList expected = before;
        if (step.newSnapshot) {
            expected << QString::fromUtf8(step.newSnapshot);
            // Appending is not enough to match the order of namesIn: a hyphen sorts before a dot,
            // so the name ending in 10-15-00-1.json comes before 10-15-00.json although it is
            // newer.
            expected.sort();
            EXPECT_EQ(bytesOf(backup(QString::fromUtf8(step.newSnapshot))), previous);
        }
        EXPECT_EQ(namesIn(backupsFolder), expected);
    }
}

// A snapshot is an extra and the write is what the user needs, so a snapshot that cannot be
// written must neither turn the outcome into a failure nor leave part of a file in the backups
// folder.
TEST_F(LibraryWriterTest, FailedSnapshotDoesNotStopTheWrite)
{
    put(library, libraryBytes(3));
    FaultyFileSystem fm;
    fm.unwritable.insert(backup(QStringLiteral("Library-2024-03-05_14-07-09.json")));

    EXPECT_EQ(write(games(2), now(), true, fm), LibraryWriteOutcome::written(2));
    EXPECT_EQ(gameCount(library), 2);
    EXPECT_EQ(namesIn(backupsFolder), QStringList());
}

// Eight files, four of them snapshots. Prefix and extension are matched with their exact case, and
// set-aside files do not count. The date comes from the stamp in the name, with a counter such as
// -1 ignored, then from the modification time.
TEST_F(LibraryWriterTest, BackupsListsSnapshotsNewestFirst)
{
    const QStringList names{
        "Library-2024-03-04_10-00-00-1.json",
        "Library-2024-03-05_14-07-09.json",
        "Library-manual.json",  // no stamp: modification time
        "Library-undated.json", // no stamp, no modification time: last
        "library-2024-03-06_00-00-00.json",
        "Library-2024-03-06_00-00-00.JSON",
        "Corrupt-Library-2024-03-06_00-00-00.json",
        "notes.txt",
    };
    for (const QString& name : names)
        put(backup(name), libraryBytes(1));
    QFile manual(backup(QStringLiteral("Library-manual.json")));
    // Setting a file time needs an open file, and ReadWrite opens it without truncating. Midnight
    // of 5 March places the file between the stamps of 5 March 14:07:09 and 4 March 10:00:00, so
    // the expected order shows that stamps and file times are compared with each other.
    ASSERT_TRUE(manual.open(QIODevice::ReadWrite));
    ASSERT_TRUE(manual.setFileTime(at(2024, 3, 5, 0, 0, 0), QFileDevice::FileModificationTime));
    manual.close();
    FaultyFileSystem fm;
    fm.undated.insert(backup(QStringLiteral("Library-undated.json")));

    const auto list = LibraryBackupManager::backups(backupsFolder, fm);

    QStringList order;
    for (const auto& b : list)
        order << QFileInfo(b.path).fileName();
    EXPECT_EQ(order, (QStringList{"Library-2024-03-05_14-07-09.json", "Library-manual.json",
                                  "Library-2024-03-04_10-00-00-1.json", "Library-undated.json"}));
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].date, now());
    EXPECT_EQ(list[1].date, at(2024, 3, 5, 0, 0, 0));
    EXPECT_EQ(list[2].date, at(2024, 3, 4, 10, 0, 0));
    // A file without any date still gets listed, with a date so early that it sorts behind every
    // real one.
    EXPECT_LT(list[3].date, QDateTime(QDate(1000, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_TRUE(LibraryBackupManager::backups(root.path() + QStringLiteral("/missing")).isEmpty());
}

// Describes a snapshot to be created; the date becomes the stamp in its name, not its modification
// time.
struct SnapshotFile {
    QDateTime date;
    int games; // 0 writes an empty array: not usable
};

// The survivors are indexes into the snapshots of the same case, so inserting a snapshot in the
// middle of a list shifts them.
struct RotationCase {
    const char* name;
    LibraryBackupPolicy policy;
    QDateTime now;
    std::vector<SnapshotFile> snapshots;
    std::vector<int> survivors; // indexes into snapshots
};

// Newest first, one minute apart: with a count of 13 and a newest of 14:07:09 the last one is from
// 13:55:09, still the same day.
std::vector<SnapshotFile> everyMinute(int count, const QDateTime& newest)
{
    std::vector<SnapshotFile> list;
    for (int i = 0; i < count; ++i)
        list.push_back({newest.addSecs(-60 * i), 1});
    return list;
}

// Half-open: range(0, 12) gives 0 to 11, the twelve newest of a list that starts with the newest.
std::vector<int> range(int from, int to)
{
    std::vector<int> list;
    for (int i = from; i < to; ++i)
        list.push_back(i);
    return list;
}

// A snapshot stays if any of three rules keeps it: it is among the newest ones, it is the newest
// of its day within the window, or it is the newest that holds games. In the 30 day case the first
// rule keeps 30 to 19 March and the second adds 18, 17 and 16 March, which makes indexes 0 to 14.
TEST_F(LibraryWriterTest, RotationKeepsNewestDailyAndNewestUsable)
{
    const QDateTime march30 = at(2024, 3, 30, 12, 0, 0);
    std::vector<SnapshotFile> daily;
    for (int i = 0; i < 30; ++i)
        daily.push_back({march30.addDays(-i), 1});
    const QDateTime day0 = at(2024, 3, 20, 12, 30);
    // The window cases agree on one limit: a day counts if its midnight is not earlier than now
    // less one day more than the policy says. With 1 day and now at 20 March 00:00 the limit is 18
    // March 00:00, so the snapshot of 18 March stays and that of 17 March 23:59:59 goes. With 2
    // days and now at 20 March 12:30 the limit is 17 March 12:30, later than the midnight of the
    // 17th, so that day is out.
    const std::vector<RotationCase> cases{
        {"12 today", kPolicy, now(), everyMinute(12, now()), range(0, 12)},
        {"13 today: the oldest goes", kPolicy, now(), everyMinute(13, now()), range(0, 12)},
        {"one a day for 30 days: 12 newest and the days within 15 days", kPolicy, march30, daily,
         range(0, 15)},
        {"newest of each day in the window",
         {2, 2, 900},
         day0,
         {{day0.addSecs(-1800), 1},
          {day0.addSecs(-5400), 1},
          {day0.addDays(-1).addSecs(-1800), 1},
          {day0.addDays(-1).addSecs(-5400), 1},
          {day0.addDays(-2).addSecs(-1800), 1},
          {day0.addDays(-2).addSecs(-5400), 1},
          {day0.addDays(-3), 1},
          {day0.addDays(-4), 1}},
         {0, 1, 2, 4}},
        {"a day that started exactly at the window's edge stays",
         {1, 1, 900},
         at(2024, 3, 20, 0, 0, 0),
         {{at(2024, 3, 20, 0, 0, 0), 1}, {at(2024, 3, 18, 12, 0, 0), 1}, {at(2024, 3, 17, 23, 59, 59), 1}},
         {0, 1}},
        {"the newest usable survives outside the rule",
         {1, 0, 900},
         now(),
         {{now().addSecs(-60), 0}, {now().addDays(-3), 0}, {now().addDays(-5), 2}, {now().addDays(-6), 2}},
         {0, 2}},
    };
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(backupsFolder).removeRecursively();
        QStringList names;
        for (const SnapshotFile& s : c.snapshots) {
            names << QStringLiteral("Library-%1.json").arg(stampOf(s.date));
            put(backup(names.last()), s.games ? libraryBytes(s.games) : QByteArrayLiteral("[]"));
        }
        // Neither name is a snapshot, so rotation must leave both, however old the stamp in the
        // first one is.
        const QStringList others{"Corrupt-Library-2020-01-01_00-00-00.json", "notes.txt"};
        for (const QString& name : others)
            put(backup(name), "keep me");

        LibraryBackupManager::rotate(backupsFolder, c.now, c.policy);

        QStringList expected = others;
        for (int i : c.survivors)
            expected << names.at(i);
        expected.sort();
        EXPECT_EQ(namesIn(backupsFolder), expected);
    }
}

TEST_F(LibraryWriterTest, WriteRotatesAfterwards)
{
    // At 40 days old these are kept only by the count of 12, not by the daily rule, so one more
    // snapshot is enough to make one of them go.
    for (const SnapshotFile& s : everyMinute(12, now().addDays(-40)))
        put(backup(QStringLiteral("Library-%1.json").arg(stampOf(s.date))), libraryBytes(1));
    put(library, libraryBytes(3));

    ASSERT_EQ(write(games(2)).kind, Kind::written);

    // The new snapshot pushes the oldest of the twelve out.
    const QStringList names = namesIn(backupsFolder);
    EXPECT_EQ(names.size(), 12);
    EXPECT_TRUE(names.contains(QStringLiteral("Library-2024-03-05_14-07-09.json")));
    // The oldest of the twelve is 11 steps of 60 seconds, or 660 seconds, before the newest.
    EXPECT_FALSE(
        names.contains(QStringLiteral("Library-%1.json").arg(stampOf(now().addDays(-40).addSecs(-660)))));
}

// The faults function receives the paths in the order of the snapshots, so a case can spoil one of
// them by its index. An index of -1 means that nothing is restored and no library file may appear.
struct RestoreCase {
    const char* name;
    std::vector<QByteArray> snapshots; // newest first
    std::function<void(FaultyFileSystem&, const QStringList& paths, const QString& library)> faults;
    int restored; // index of the snapshot restored, or -1
    qint64 count;
};

// The search goes from the newest snapshot back and skips what is empty, damaged or unreadable. In
// the second case indexes 0 and 1 do not decode and 2 cannot be read, so index 3 with its 5 games
// is taken and the older one with 1 game is left alone. A failed write of the library gives no
// result, even though a usable snapshot was found.
TEST_F(LibraryWriterTest, RestoreTakesTheNewestUsableSnapshot)
{
    const auto none = [](FaultyFileSystem&, const QStringList&, const QString&) {};
    const std::vector<RestoreCase> cases{
        {"newest holds an empty array", {"[]", libraryBytes(2), libraryBytes(3)}, none, 1, 2},
        {"damaged and unreadable newer ones",
         {QByteArray(), "[{", libraryBytes(4), libraryBytes(5), libraryBytes(1)},
         [](FaultyFileSystem& fm, const QStringList& paths, const QString&) {
             fm.unreadable.insert(paths[2]);
         },
         3,
         5},
        {"nothing usable", {"[]", QByteArray(), "not json"}, none, -1, 0},
        {"no snapshots", {}, none, -1, 0},
        {"library cannot be written",
         {libraryBytes(2)},
         [](FaultyFileSystem& fm, const QStringList&, const QString& library) {
             fm.unwritable.insert(library);
         },
         -1,
         0},
    };
    for (const RestoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        QDir().mkpath(backupsFolder);
        QStringList paths;
        for (size_t i = 0; i < c.snapshots.size(); ++i) {
            // One hour apart and going back in time, so index 0 is the newest. The cast keeps the
            // multiplication signed, as i itself is unsigned.
            paths << backup(QStringLiteral("Library-%1.json").arg(stampOf(now().addSecs(-3600 * qint64(i)))));
            put(paths.last(), c.snapshots[i]);
        }
        FaultyFileSystem fm;
        c.faults(fm, paths, library);

        const auto restored = LibraryBackupManager::restoreNewestValidBackup(library, backupsFolder, fm);

        if (c.restored < 0) {
            EXPECT_FALSE(restored);
            EXPECT_FALSE(QFileInfo::exists(library));
        } else {
            ASSERT_TRUE(restored);
            EXPECT_EQ(restored->backup, paths[c.restored]);
            EXPECT_EQ(restored->count, c.count);
            // The library gets the exact bytes of the snapshot and is not encoded again. The
            // snapshot is copied, not moved, which the count of files below confirms.
            EXPECT_EQ(bytesOf(library), c.snapshots[c.restored]);
        }
        EXPECT_EQ(namesIn(backupsFolder).size(), qsizetype(c.snapshots.size())) << "snapshots stay";
    }
}

// --- A writer killed half-way -------------------------------------------------------

constexpr char kWriterLoopVariable[] = "ZORVANE_TEST_LIBRARY_WRITER_LOOP";
// The parent accepts these three counts and no others, so the sizes here and the check in the test
// have to change together.
constexpr int kLoopSizes[] = {600, 700, 800};

// Says on standard output, before each atomic write, that one starts, so the parent
// can kill the process while the bytes go to disk.
class AnnouncingFileSystem : public LocalFileSystem {
  public:
    // Both ways of starting an atomic write are overridden, so a write is announced whichever one
    // the manager uses. The flush is needed because standard output is fully buffered when it goes
    // to a pipe: without it the parent would read the line long after the write had ended and kill
    // at the wrong moment.
    FileResult<> writePiecesAtomically(const QString& path, const QList<QByteArrayView>& pieces) override
    {
        std::fputs("writing\n", stdout);
        std::fflush(stdout);
        return LocalFileSystem::writePiecesAtomically(path, pieces);
    }
    std::unique_ptr<AtomicWrite> beginAtomicWrite(const QString& path) override
    {
        std::fputs("writing\n", stdout);
        std::fflush(stdout);
        return LocalFileSystem::beginAtomicWrite(path);
    }
};

// Body of the child copy of this binary: writes ever-changing libraries into the folder
// until killed (or orphaned), one line per write outcome.
[[noreturn]] void runWriterLoop(const QString& folder)
{
    // Remembered at the start because an orphaned process gets a new parent: once getppid returns
    // another value the test is gone, and the loop ends instead of writing on for its 10000
    // rounds.
    const pid_t parent = getppid();
    const QString library = folder + QStringLiteral("/Library.json");
    AnnouncingFileSystem fm;
    for (int i = 0; i < 10000 && getppid() == parent; ++i) {
        const int size = kLoopSizes[i % std::size(kLoopSizes)];
        // The clock moves 1000 seconds a round, more than the 900 of the policy, so the snapshot
        // interval has always passed and kills can hit a snapshot as well as the library. The size
        // changes every round, so the file never equals the one before it.
        const auto outcome = LibraryBackupManager::write(games(size), library,
                                                         LibraryBackupManager::backupsDirectoryFor(library),
                                                         now().addSecs(1000 * i), kPolicy, i == 0, fm);
        // A failed write prints its reason in place of the word the parent expects, so the reason
        // shows up in the test's own failure message.
        std::fputs(outcome.kind == Kind::written ? "written\n"
                                                 : qPrintable(outcome.reason + QLatin1Char('\n')),
                   stdout);
        std::fflush(stdout);
    }
    // Ends the process without running destructors or exit handlers, as it is still in static
    // initialisation and main has not begun. It does not flush output either, which is why each
    // line is flushed when it is printed.
    std::_Exit(0);
}

// Runs before main() in the child; in a normal test run the variable is unset.
[[maybe_unused]] const bool kIsWriterChild = [] {
    // The variable holds the folder to write to. When it is set, the call below never returns, so
    // the child does not reach the test runner and cannot start children of its own.
    const QByteArray folder = qgetenv(kWriterLoopVariable);
    if (!folder.isEmpty())
        runWriterLoop(QString::fromLocal8Bit(folder));
    return false;
}();

// Twelve rounds use the same folder, so each new child starts from whatever the killed one left. A
// library cut short would show in two ways: as a count other than the three sizes, or as a
// Corrupt- file set aside by the next child.
TEST_F(LibraryWriterTest, KilledWriterNeverLeavesAPartialFile)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kWriterLoopVariable), folder);
    put(library, libraryBytes(600));
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForStarted());

        // Kill at the n-th atomic write: a snapshot or the library itself.
        const int killAt = 1 + round % 6;
        // Counts announcements until the wanted one arrives. Only complete lines are read, since
        // output can arrive in pieces; when none is left the outer loop waits up to 30 seconds for
        // more. A child that ends early or stays silent leaves the count too low, and the
        // assertion after the kill reports it.
        int starts = 0;
        while (starts < killAt && child.waitForReadyRead(30000)) {
            while (starts < killAt && child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line == "writing")
                    ++starts;
                else
                    EXPECT_EQ(line, "written");
            }
        }
        child.kill();
        child.waitForFinished();
        ASSERT_EQ(starts, killAt) << child.readAllStandardError().constData();

        const qsizetype count = gameCount(library);
        // A file that is absent or cut short gives -1 and fails here.
        EXPECT_TRUE(count == 600 || count == 700 || count == 800) << count;
        for (const QString& name : namesIn(backupsFolder)) {
            EXPECT_FALSE(name.startsWith(QStringLiteral("Corrupt-"))) << name.toStdString();
            // Only finished snapshot names are decoded; a file under another name, such as the
            // remains of an interrupted write, is passed over.
            if (name.endsWith(QStringLiteral(".json"))) {
                EXPECT_GT(gameCount(backup(name)), 0) << name.toStdString();
            }
        }
    }
}

} // namespace

// Equal content must be recognised before the disk is touched for writing. The last write, with 4
// games, fails on the same path and so proves that the injected fault was really in force during
// the first one.
TEST_F(LibraryWriterTest, AListTheFileAlreadyHoldsIsNotWrittenAgain)
{
    put(library, libraryBytes(3));
    FaultyFileSystem fm;
    fm.unwritable.insert(library); // any attempt to rewrite it would fail the write
    const auto outcome = write(games(3), now(), false, fm);
    EXPECT_EQ(outcome, LibraryWriteOutcome::alreadyOnDisk(3));
    EXPECT_EQ(bytesOf(library), libraryBytes(3));

    EXPECT_EQ(write(games(4), now(), false, fm).failure, LibraryWriteFailure::cannotWrite);
}

// A file of the very length of the new text that differs in one byte is replaced: only equal
// bytes count as held.
TEST_F(LibraryWriterTest, AFileOfTheSameLengthWithOtherBytesIsWritten)
{
    // The title Game 1 becomes Zame 1, one byte different and the same length. The two assertions
    // below check exactly that, because otherwise the test would pass without testing anything.
    QList<Game> other = games(3);
    other[1].titolo = QString(other[1].titolo).replace(0, 1, QLatin1Char('Z'));
    const QByteArray otherBytes = LibraryJsonFile::encode(other);
    ASSERT_EQ(otherBytes.size(), libraryBytes(3).size());
    ASSERT_NE(otherBytes, libraryBytes(3));
    put(library, otherBytes);

    const auto outcome = write(games(3), now(), false);
    EXPECT_EQ(outcome, LibraryWriteOutcome::written(3));
    EXPECT_EQ(bytesOf(library), libraryBytes(3));
}

// The write remembers the file it left so the next one need not decode it; a file changed
// behind its back in any way is examined afresh.
TEST_F(LibraryWriterTest, AFileChangedSinceTheLastWriteIsExaminedAgain)
{
    // The first replacement has the size of the file it replaces, so size alone cannot reveal the
    // change. The third is a valid library with fewer games and must not be set aside.
    const struct {
        const char* name;
        QByteArray replacement;
        bool setAside;
        Kind kind;
    } cases[] = {
        {"damaged, same size", QByteArray(libraryBytes(3).size(), 'x'), true, Kind::written},
        {"emptied", QByteArray(), true, Kind::written},
        {"another library", libraryBytes(2), false, Kind::written},
    };
    for (const auto& c : cases) {
        QDir(folder).removeRecursively();
        // Empty at first and filled in by the write. The caller owns it and hands the same object
        // to the next write, which both reads it and replaces it.
        std::optional<LibraryBackupManager::KnownFile> known;
        ASSERT_EQ(LibraryBackupManager::write(games(3), library, backupsFolder, now(), kPolicy, true,
                                              LocalFileSystem::shared(), &known)
                      .kind,
                  Kind::written);
        ASSERT_TRUE(known) << c.name;
        EXPECT_EQ(known->count, 3);
        put(library, c.replacement);

        const auto outcome = LibraryBackupManager::write(games(4), library, backupsFolder, now().addSecs(5),
                                                         kPolicy, false, LocalFileSystem::shared(), &known);
        EXPECT_EQ(outcome.kind, c.kind) << c.name;
        EXPECT_EQ(gameCount(library), 4) << c.name;
        // Looks for set-aside files only, because a snapshot may be in the folder as well.
        const bool setAside = !namesIn(backupsFolder).filter(QStringLiteral("Corrupt-Library-")).isEmpty();
        EXPECT_EQ(setAside, c.setAside) << c.name;
        ASSERT_TRUE(known) << c.name;
        EXPECT_EQ(known->count, 4) << c.name;
    }
}

// Writing nothing over a file that the last write left with games is still refused.
TEST_F(LibraryWriterTest, TheRememberedFileStillRefusesAnEmptyList)
{
    std::optional<LibraryBackupManager::KnownFile> known;
    LibraryBackupManager::write(games(3), library, backupsFolder, now(), kPolicy, true,
                                LocalFileSystem::shared(), &known);
    const auto outcome = LibraryBackupManager::write({}, library, backupsFolder, now().addSecs(5), kPolicy,
                                                     false, LocalFileSystem::shared(), &known);
    EXPECT_EQ(outcome.kind, Kind::refusedEmptyOverwrite);
    EXPECT_EQ(gameCount(library), 3);

    // Also while a recent snapshot leaves the file unread; a list with games then goes through.
    ASSERT_EQ(LibraryBackupManager::write(games(4), library, backupsFolder, now().addSecs(10), kPolicy, false,
                                          LocalFileSystem::shared(), &known)
                  .kind,
              Kind::written);
    const QStringList snapshots = namesIn(backupsFolder);
    ASSERT_EQ(snapshots.size(), 1);
    EXPECT_EQ(LibraryBackupManager::write({}, library, backupsFolder, now().addSecs(15), kPolicy, false,
                                          LocalFileSystem::shared(), &known)
                  .kind,
              Kind::refusedEmptyOverwrite);
    EXPECT_EQ(gameCount(library), 4);
    EXPECT_EQ(LibraryBackupManager::write(games(5), library, backupsFolder, now().addSecs(20), kPolicy, false,
                                          LocalFileSystem::shared(), &known)
                  .kind,
              Kind::written);
    EXPECT_EQ(gameCount(library), 5);
    EXPECT_EQ(namesIn(backupsFolder), snapshots);
}

// A due snapshot of the file the last write left is a second name for it where the disk has hard
// links, a copy where it has none or where the library path is a symbolic link; either way it
// holds the replaced bytes. A snapshot that would still share the file a failed write left in
// place is taken back.
TEST_F(LibraryWriterTest, SnapshotOfTheRememberedFileHoldsItsBytes)
{
    // The expected snapshots are listed oldest first, the order in which their stamped names sort.
    const struct {
        const char* name;
        bool linksFail;
        bool writeFails;
        bool libraryIsLink;
        QList<QByteArray> snapshots;
    } cases[] = {
        {"hard links", false, false, false, {libraryBytes(3), libraryBytes(4)}},
        {"no hard links", true, false, false, {libraryBytes(3), libraryBytes(4)}},
        {"library path is a symbolic link", false, false, true, {libraryBytes(3), libraryBytes(4)}},
        {"write fails", false, true, false, {}},
        {"write fails, no hard links", true, true, false, {libraryBytes(3)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        // Creates the link before its target exists, so the first write has to go through it and
        // make Elsewhere.json. At the end the library path must still be a link and not a plain
        // file that took its place.
        if (c.libraryIsLink) {
            QDir().mkpath(folder);
            ASSERT_TRUE(QFile::link(root.path() + QStringLiteral("/Elsewhere.json"), library));
        }
        // The function is asked about each operation: an error number makes it fail, nullopt lets
        // it through. EPERM stands for a disk without hard links.
        FaultyFileSystem fm(
            [&c](FaultyFileSystem::Op op, const QString&, const QString&) -> std::optional<int> {
                return c.linksFail && op == FaultyFileSystem::Op::link ? std::optional(EPERM) : std::nullopt;
            });
        std::optional<LibraryBackupManager::KnownFile> known;
        ASSERT_EQ(
            LibraryBackupManager::write(games(3), library, backupsFolder, now(), kPolicy, true, fm, &known)
                .kind,
            Kind::written);
        if (c.writeFails)
            fm.unwritable.insert(library);

        // Each write late enough for a snapshot of the file it replaces; a failed one is the last.
        for (int n = 4; n <= (c.writeFails ? 4 : 5); ++n)
            LibraryBackupManager::write(games(n), library, backupsFolder, now().addSecs(1000 * (n - 3)),
                                        kPolicy, false, fm, &known);

        EXPECT_EQ(gameCount(library), c.writeFails ? 3 : 5);
        EXPECT_EQ(QFileInfo(library).isSymLink(), c.libraryIsLink);
        QList<QByteArray> snapshots;
        for (const QString& name : namesIn(backupsFolder))
            snapshots.append(bytesOf(backup(name)).value_or("<unreadable>"));
        EXPECT_EQ(snapshots, c.snapshots);
        // Shows that a link was tried in every case, so the copies come from falling back and not
        // from never trying.
        EXPECT_GT(fm.calls(FaultyFileSystem::Op::link), 0);
    }
}

// A write after another takes the texts of the games it left unchanged from the file it left, and
// the file holds what a full encode writes. A file changed behind its back, before or while it is
// read, or one that cannot be read, gives nothing: the list is encoded anew.
TEST_F(LibraryWriterTest, UnchangedGamesAreTakenFromTheFileTheLastWriteLeft)
{
    QList<Game> next = games(600);
    next.insert(300, game(9000));
    next[10].voto = 1;
    QList<Game> other = games(600);
    for (Game& g : other)
        g.voto = 2;
    // Puts a different file under the library path, where put would only rewrite the existing one.
    // The old file is removed first because QFile::rename does not overwrite.
    const auto replace = [this](const QByteArray& bytes) {
        const QString elsewhere = folder + QStringLiteral("/Other.json");
        put(elsewhere, bytes);
        ASSERT_TRUE(QFile::remove(library));
        ASSERT_TRUE(QFile::rename(elsewhere, library));
    };
    const struct {
        const char* name;
        bool replacedBefore;
        bool rewrittenWhileRead;
        bool unreadable;
    } cases[] = {
        {"untouched", false, false, false},
        {"replaced by another program", true, false, false},
        {"rewritten while read", false, true, false},
        {"unreadable", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        bool rewritten = false;
        FaultyFileSystem fm([&](FaultyFileSystem::Op op, const QString& path,
                                const QString&) -> std::optional<int> {
            // Changes the file at the moment it is about to be read, after any check made before
            // the read. The flag limits this to one time, and the two added line breaks make the
            // length differ from a plain encode of the other list.
            if (c.rewrittenWhileRead && op == FaultyFileSystem::Op::read && path == library && !rewritten) {
                rewritten = true;
                put(library, LibraryJsonFile::encode(other) + "\n\n");
            }
            return std::nullopt;
        });
        std::optional<LibraryBackupManager::KnownFile> known;
        ASSERT_EQ(
            LibraryBackupManager::write(games(600), library, backupsFolder, now(), kPolicy, true, fm, &known)
                .kind,
            Kind::written);
        ASSERT_TRUE(known && known->layout);
        if (c.replacedBefore)
            replace(LibraryJsonFile::encode(other));
        if (c.unreadable)
            fm.unreadable.insert(library);
        // Equal bytes alone would not show where the texts came from, as a full encode gives the
        // same result. An increase in the reads of the library during the write proves that the
        // untouched file was used.
        const int readsBefore = fm.calls(FaultyFileSystem::Op::read, library);

        const auto outcome = LibraryBackupManager::write(next, library, backupsFolder, now().addSecs(5),
                                                         kPolicy, false, fm, &known);
        EXPECT_EQ(outcome.kind, Kind::written);
        fm.unreadable.clear();
        EXPECT_EQ(bytesOf(library), LibraryJsonFile::encode(next));
        if (!c.replacedBefore && !c.rewrittenWhileRead && !c.unreadable) {
            EXPECT_GT(fm.calls(FaultyFileSystem::Op::read, library), readsBefore)
                << "texts taken from the file";
        }
        // The file left is described for the write after.
        ASSERT_TRUE(known && known->layout);
        // After a fallback, too, the new layout must fit the file now on disk, or the next write
        // would have nothing to take texts from.
        EXPECT_TRUE(known->layout->describes(library, LibraryFileIdentity::of(library)));
    }
}
