/*
 * Checks how a JSON journal of favorites operations is read, written and removed, and which path
 * it gets. The fixture's tests work in a temporary directory through a file system object that can
 * be told to fail for chosen paths. A read hands back an outcome together with the operations, the
 * number dropped, a version and an error text, and the tests compare these. The last test touches
 * no journal and depends on the process environment instead.
 */
#include "SyncTestSupport.h"
#include "support/ScopedVariable.h"
#include "sync/FavoritesOperation.h"
#include "sync/SyncJournalIO.h"
#include "sync/SyncJournalLocation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using Read = SyncJournalRead<FavoritesOperation>;
using R = Read::Result;

// The members stand in alphabetical order, the same order the write test expects byte for byte.
const char* setA = R"({"set":{"isFavorite":true,"key":"a"}})";
const char* setB = R"({"set":{"isFavorite":false,"key":"b"}})";
const char* unionC = R"({"union":{"keys":["c"]}})";

class SyncJournalTest : public ::testing::Test {
  protected:
    // Puts the text at the journal path and reads it from there, so a case passes through the file
    // system object as well as the parser.
    Read readText(const QByteArray& text)
    {
        writeFile(journal, text);
        return SyncJournalIO::read<FavoritesOperation>(journal, fs);
    }
    // Joins raw text by hand, so a case can hold entries or versions that are malformed on
    // purpose. The text in rest has to begin with a comma, because it directly follows the closing
    // bracket of the array.
    static QByteArray file(const QByteArray& operations,
                           const QByteArray& rest = R"(,"store":"favorites.json","version":1)")
    {
        return "{\"operations\":[" + operations + "]" + rest + "}";
    }

    // The directory has to be declared before the journal path: members are initialised in
    // declaration order, and the path's initialiser calls dir.
    QTemporaryDir dir;
    // GoogleTest builds a new fixture for each test, so a path marked as failing in one test is
    // not marked in the next.
    FaultyFileSystem fs;
    QString journal = dir.filePath(QStringLiteral("favorites.pending.json"));
};

} // namespace

TEST_F(SyncJournalTest, ReadOutcomes)
{
    const QByteArray all = QByteArray(setA) + "," + setB + "," + unionC;
    struct Case {
        const char* name;
        QByteArray text;
        R result;
        qsizetype operations;
        qsizetype dropped;
    };
    // The version outranks the rest: a version 2 document is unsupported even when its operations
    // are the number 7. An empty array is valid, yet an array in which nothing can be read is
    // corrupted, with dropped at 0 rather than 2. Only a mix is salvaged: five entries, two of
    // them unreadable, give 3 operations and 2 dropped.
    const std::vector<Case> cases{
        {"valid", file(all), R::valid, 3, 0},
        {"valid and empty", file(""), R::valid, 0, 0},
        {"version 2 wins over everything", file(all, R"(,"store":"favorites.json","version":2)"),
         R::unsupportedVersion, 0, 0},
        {"version 2 with garbage operations", R"({"version":2,"operations":7})", R::unsupportedVersion, 0, 0},
        {"no version", file(all, R"(,"store":"favorites.json")"), R::corrupted, 0, 0},
        {"text version", file(all, R"(,"store":"favorites.json","version":"1")"), R::corrupted, 0, 0},
        {"white space only", " \n", R::corrupted, 0, 0},
        {"not JSON", "{\"version\":1,", R::corrupted, 0, 0},
        {"two of five unreadable",
         file(QByteArray(setA) + R"(,{"unset":{"key":"x"}},)" + setB + R"(,{"set":{"key":"y"}},)" + unionC),
         R::salvaged, 3, 2},
        {"none readable", file(R"({"bogus":{}},{"set":{}})"), R::corrupted, 0, 0},
        {"all readable but no store member", file(all, R"(,"version":1)"), R::corrupted, 0, 0},
        {"operations not an array", R"({"operations":{},"store":"favorites.json","version":1})", R::corrupted,
         0, 0},
    };
    for (const Case& c : cases) {
        const Read read = readText(c.text);
        EXPECT_EQ(read.result, c.result) << c.name;
        EXPECT_EQ(read.operations.size(), c.operations) << c.name;
        EXPECT_EQ(read.dropped, c.dropped) << c.name;
        if (c.result == R::corrupted) {
            EXPECT_FALSE(read.error.isEmpty()) << c.name;
        }
    }
    // Cases are picked by position, so a row inserted earlier in the table shifts these indexes: 8
    // is the row with two unreadable entries, 2 the first version 2 row. The surviving operations
    // have to keep their order in the file.
    const Read salvaged = readText(cases[8].text);
    EXPECT_EQ(salvaged.operations, (QList<FavoritesOperation>{{FavoritesOperation::Set{"a", true}},
                                                              {FavoritesOperation::Set{"b", false}},
                                                              {FavoritesOperation::Union{{"c"}}}}));
    EXPECT_EQ(readText(cases[2].text).version, 2);
    EXPECT_EQ(readText(" \n").error, SyncJournalIO::emptyFileError());
}

TEST_F(SyncJournalTest, MissingAndUnreadableJournals)
{
    // Nothing has been written yet, so this read has to come before the file is created.
    EXPECT_EQ(SyncJournalIO::read<FavoritesOperation>(journal, fs).result, R::none);
    writeFile(journal, file(setA));
    // The text on disk is valid, so the failure has to come from the refused read and not from
    // parsing.
    fs.unreadable.insert(journal);
    const Read read = SyncJournalIO::read<FavoritesOperation>(journal, fs);
    EXPECT_EQ(read.result, R::unreadable);
    EXPECT_EQ(read.error, QStringLiteral("Permission denied"));
}

TEST_F(SyncJournalTest, WriteNamesTheStoreAndRemoveToleratesNoFile)
{
    const QString nested = dir.filePath(QStringLiteral("Zorvane/PendingSync/favorites.pending.json"));
    // A false result means success; on failure the value holds the error text, as the last check
    // of this test shows. The two directories above the file do not exist beforehand.
    ASSERT_FALSE(SyncJournalIO::write(QList<FavoritesOperation>{{FavoritesOperation::Set{"a", true}}},
                                      QStringLiteral("/shared/Zorvane Saves/favorites.json"), nested, fs));
    EXPECT_EQ(readFile(nested), QByteArray(R"({"operations":[{"set":{"isFavorite":true,"key":"a"}}],)"
                                           R"("store":"favorites.json","version":1})"));
    EXPECT_EQ(SyncJournalIO::read<FavoritesOperation>(nested, fs).result, R::valid);

    EXPECT_FALSE(SyncJournalIO::remove(nested, fs));
    EXPECT_FALSE(QFileInfo::exists(nested));
    EXPECT_FALSE(SyncJournalIO::remove(nested, fs));

    writeFile(journal, "x");
    fs.unremovable.insert(journal);
    EXPECT_EQ(SyncJournalIO::remove(journal, fs), QStringLiteral("Operation not permitted"));
}

TEST(SyncJournalLocation, OnDiskInTheDataFolderNeverTheRuntimeFolder)
{
    // The variable has to be set before the test runs. Unset, it would read as an empty string and
    // the expected path would start at the root directory.
    EXPECT_EQ(SyncJournalLocation::path(QStringLiteral("favorites.pending.json")),
              qEnvironmentVariable("XDG_DATA_HOME") +
                  QStringLiteral("/Zorvane/PendingSync/favorites.pending.json"));
    // Without XDG_DATA_HOME the default data folder is used, never the runtime folder (memory).
    const ScopedVariable unset("XDG_DATA_HOME", QByteArray());
    // Checked while the named object above is in scope; an unnamed temporary would be destroyed at
    // the end of its own statement.
    EXPECT_EQ(SyncJournalLocation::path(QStringLiteral("stats.pending.json")),
              QDir::homePath() + QStringLiteral("/.local/share/Zorvane/PendingSync/stats.pending.json"));
}
