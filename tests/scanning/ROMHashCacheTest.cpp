#include "scanning/ROMHashCache.h"
#include "scanning/SHA1Calculator.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Sets a file's modification time (seconds and nanoseconds since 1970).
void setModified(const QString& path, time_t seconds, long nanoseconds = 0)
{
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// A whole-file hash that counts how often a file is really read.
struct CountingHash {
    int calls = 0;
    ROMHashCache::HashFunction of(const QString& path)
    {
        return [this, path] {
            ++calls;
            return SHA1Calculator::calculateSHA1(path);
        };
    }
};

QJsonObject savedJson(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

TEST(ROMHashCache, UnchangedFilesAreNeverReadAgain)
{
    const TempTree tree;
    const QString cacheFile = tree.path("support/ROMHashCache.json");
    const QStringList roms{tree.file("roms/a.nes", "aaa"), tree.file("roms/b.nes", "bbbb")};
    setModified(roms[0], 1700000000, 123456789);

    CountingHash hash;
    {
        ROMHashCache first(cacheFile);
        for (const QString& rom : roms) {
            EXPECT_FALSE(first.isUnchanged(rom));
            EXPECT_EQ(first.sha1(rom, hash.of(rom)), SHA1Calculator::calculateSHA1(rom));
        }
        EXPECT_EQ(hash.calls, 2);
        first.saveIfNeeded();
    }
    ASSERT_TRUE(QFile::exists(cacheFile));
    const QByteArray text = [&] {
        QFile f(cacheFile);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_FALSE(text.contains('\n')) << "compact JSON";
    const QJsonObject entry = savedJson(cacheFile).value(roms[0]).toObject();
    EXPECT_EQ(entry.value("size").toInteger(), 3);
    EXPECT_DOUBLE_EQ(entry.value("modificationDate").toDouble(), 1700000000.123456789);
    EXPECT_EQ(entry.value("sha1").toString(), *SHA1Calculator::calculateSHA1(roms[0]));
    EXPECT_FALSE(entry.contains("sha1s"));

    // A later run: the stored size and date are compared exactly after the round trip.
    ROMHashCache second(cacheFile);
    for (const QString& rom : roms) {
        EXPECT_TRUE(second.isUnchanged(rom));
        EXPECT_EQ(second.sha1(rom, hash.of(rom)), SHA1Calculator::calculateSHA1(rom));
    }
    EXPECT_EQ(hash.calls, 2);
    ASSERT_TRUE(QFile::remove(cacheFile));
    second.saveIfNeeded();
    EXPECT_FALSE(QFile::exists(cacheFile)) << "nothing changed, nothing written";
}

TEST(ROMHashCache, SavesOnlyWhenAnEntryChangedAndKeepsEveryEntry)
{
    const TempTree tree;
    const QString cacheFile = tree.path("ROMHashCache.json");
    // Names the saved text must escape, or hold as they are.
    const QStringList roms{
        tree.file(QStringLiteral("a \"quoted\" \\ name.nes")), tree.file(QStringLiteral("tab\there.nes")),
        tree.file(QStringLiteral("Poke\u0301mon \U0001F3AE.gb")), tree.file(QStringLiteral("plain.zip"))};
    setModified(roms[0], 1700000000, 987654321);
    const auto digest = [](const QString& text) { return [text] { return std::optional<QString>(text); }; };
    const auto nothing = [] { return std::optional<QString>(); };
    {
        ROMHashCache cache(cacheFile);
        for (const QString& rom : roms)
            cache.sha1(rom, digest(QStringLiteral("d:") + rom));
        cache.sha1s(roms[3], [] { return std::optional<QStringList>(QStringList{"m1", "m2"}); });
        cache.sha1(tree.path("unreadable.nes"), nothing); // no stamp: never stored
        cache.saveIfNeeded();
        ASSERT_TRUE(QFile::remove(cacheFile));

        // Digests asked again: nothing changed.
        for (const QString& rom : roms)
            cache.sha1(rom, digest(QStringLiteral("other")));
        cache.saveIfNeeded();
        EXPECT_FALSE(QFile::exists(cacheFile));

        // One entry changes: the whole cache is written, the others as they were.
        setModified(roms[1], 1600000000);
        cache.sha1(roms[1], digest(QStringLiteral("new")));
        cache.saveIfNeeded();
        ASSERT_TRUE(QFile::exists(cacheFile));
    }
    const QJsonObject saved = savedJson(cacheFile);
    EXPECT_EQ(saved.size(), roms.size());
    ROMHashCache reloaded(cacheFile);
    for (const QString& rom : roms) {
        SCOPED_TRACE(rom.toStdString());
        EXPECT_TRUE(reloaded.isUnchanged(rom));
        EXPECT_EQ(reloaded.sha1(rom, digest(QStringLiteral("fresh"))),
                  rom == roms[1] ? QStringLiteral("new") : QStringLiteral("d:") + rom);
    }
    EXPECT_EQ(reloaded.sha1s(roms[3], [] { return std::optional<QStringList>(); }),
              (QStringList{"m1", "m2"}));
}

// A table let go answers as before from the file, read again; it is kept while it holds what
// the file lacks (an entry not saved yet, or a save that failed).
TEST(ROMHashCache, ATableLetGoIsReadAgainUnlessItHoldsWhatTheFileLacks)
{
    enum class Blocker { none, fileForFolder, folderForFile };
    const struct {
        const char* name;
        bool savedFirst;
        Blocker blocker;
        bool keptInMemory;
    } cases[] = {
        {"saved", true, Blocker::none, false},
        {"not saved yet", false, Blocker::none, true},
        {"the folder could not be made", true, Blocker::fileForFolder, true},
        {"the file could not be put in place", true, Blocker::folderForFile, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempTree tree;
        // A file where the cache's folder should be, or a folder holding something where the
        // file should be, makes the save fail.
        if (c.blocker == Blocker::fileForFolder)
            tree.file("support", "not a folder");
        if (c.blocker == Blocker::folderForFile)
            tree.file("support/ROMHashCache.json/inside", "not a file");
        const QString cacheFile = tree.path("support/ROMHashCache.json");
        const QStringList roms{tree.file("roms/a.nes", "aaa"), tree.file("roms/b.nes", "bbbb")};
        CountingHash hash;
        ROMHashCache cache(cacheFile);
        for (const QString& rom : roms)
            cache.sha1(rom, hash.of(rom));
        if (c.savedFirst)
            cache.saveIfNeeded();
        cache.release();
        // What the file holds now tells whether the table was kept: it is what answers.
        if (QFileInfo(cacheFile).isFile()) {
            ASSERT_TRUE(QFile::remove(cacheFile));
        }
        for (const QString& rom : roms) {
            EXPECT_EQ(cache.isUnchanged(rom), c.keptInMemory) << rom.toStdString();
            EXPECT_EQ(cache.sha1(rom, hash.of(rom)), SHA1Calculator::calculateSHA1(rom));
        }
        EXPECT_EQ(hash.calls, c.keptInMemory ? 2 : 4);
    }
}

// Saved and let go, the table is read again from the file: nothing is hashed anew.
TEST(ROMHashCache, ASavedTableLetGoAnswersFromTheFile)
{
    const TempTree tree;
    const QString cacheFile = tree.path("ROMHashCache.json");
    const QStringList roms{tree.file("roms/a.nes", "aaa"), tree.file("roms/b.zip", "bbbb")};
    CountingHash hash;
    ROMHashCache cache(cacheFile);
    cache.sha1(roms[0], hash.of(roms[0]));
    cache.sha1s(roms[1], [] { return std::optional<QStringList>(QStringList{"m1"}); });
    cache.saveIfNeeded();
    cache.release();
    for (const QString& rom : roms)
        EXPECT_TRUE(cache.isUnchanged(rom)) << rom.toStdString();
    EXPECT_EQ(cache.sha1(roms[0], hash.of(roms[0])), SHA1Calculator::calculateSHA1(roms[0]));
    EXPECT_EQ(cache.sha1s(roms[1], [] { return std::optional<QStringList>(); }), QStringList{"m1"});
    EXPECT_EQ(hash.calls, 1);
}

TEST(ROMHashCache, ChangedFilesAreHashedAgain)
{
    const TempTree tree;
    ROMHashCache cache(tree.path("ROMHashCache.json"));
    const QString rom = tree.file("a.zip", "first");
    setModified(rom, 1600000000);
    CountingHash hash;
    int listCalls = 0;
    const auto members = [&] {
        ++listCalls;
        return std::optional<QStringList>(QStringList{QStringLiteral("m%1").arg(listCalls)});
    };

    cache.sha1(rom, hash.of(rom));
    EXPECT_EQ(cache.sha1s(rom, members), QStringList{"m1"});
    cache.sha1(rom, hash.of(rom));
    cache.sha1s(rom, members);
    EXPECT_EQ(hash.calls, 1);
    EXPECT_EQ(listCalls, 1);

    setModified(rom, 1600000001); // touched: same bytes, new date
    EXPECT_FALSE(cache.isUnchanged(rom));
    cache.sha1(rom, hash.of(rom));
    EXPECT_EQ(hash.calls, 2);

    // Replaced by a file of another size: the member list of the old one is dropped.
    tree.file("a.zip", "second version");
    setModified(rom, 1600000001);
    EXPECT_EQ(cache.sha1(rom, hash.of(rom)), SHA1Calculator::calculateSHA1(rom));
    EXPECT_EQ(cache.sha1s(rom, members), QStringList{"m2"});
    EXPECT_EQ(hash.calls, 3);
    EXPECT_TRUE(cache.isUnchanged(rom));
}

TEST(ROMHashCache, AbsentResultsAndUnreadableFiles)
{
    const TempTree tree;
    const QString cacheFile = tree.path("ROMHashCache.json");
    ROMHashCache cache(cacheFile);
    const QString rom = tree.file("a.nes");
    int calls = 0;
    const auto nothing = [&] {
        ++calls;
        return std::optional<QString>();
    };

    // An absent hash is stored as absent: asked again next time, yet the file is unchanged.
    EXPECT_FALSE(cache.sha1(rom, nothing));
    EXPECT_FALSE(cache.sha1(rom, nothing));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(cache.isUnchanged(rom));

    // A file whose attributes cannot be read is hashed every time and never stored.
    ROMHashCache other(tree.path("other.json"));
    const QString gone = tree.path("gone.nes");
    EXPECT_FALSE(other.sha1(gone, nothing));
    EXPECT_FALSE(other.isUnchanged(gone));
    other.saveIfNeeded();
    EXPECT_FALSE(QFile::exists(tree.path("other.json")));
    EXPECT_EQ(calls, 3);
}

TEST(ROMHashCache, StoredFileIsReadStrictly)
{
    const TempTree tree;
    const QString rom = tree.file("a.nes", "abc");
    setModified(rom, 1650000000, 500000000);
    const QString path = rom;
    const QString good =
        QStringLiteral(R"("%1":{"size":3,"modificationDate":1650000000.5,"sha1":"cached"})").arg(path);

    struct Case {
        const char* name;
        QString json;
        bool usesCache;
    };
    const std::vector<Case> cases{
        {"valid", "{" + good + "}", true},
        {"one entry without size rejects all", "{" + good + R"(,"/x":{"modificationDate":1})" + "}", false},
        {"fractional size", "{" + good + R"(,"/x":{"size":1.5,"modificationDate":1})" + "}", false},
        {"date as text", "{" + good + R"(,"/x":{"size":1,"modificationDate":"2020"})" + "}", false},
        {"sha1s not strings", "{" + good + R"(,"/x":{"size":1,"modificationDate":1,"sha1s":[1]})" + "}",
         false},
        {"not an object", "[]", false},
        {"not JSON", "{", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString cacheFile =
            tree.file(QStringLiteral("cache-%1.json").arg(&c - cases.data()), c.json.toUtf8());
        ROMHashCache cache(cacheFile);
        EXPECT_EQ(cache.isUnchanged(rom), c.usesCache);
        EXPECT_EQ(cache.sha1(rom, [] { return std::optional<QString>(QStringLiteral("fresh")); }),
                  c.usesCache ? "cached" : "fresh");
    }

    // An entry without "sha1" still says unchanged, but the digest is computed.
    const QString noDigest =
        tree.file("nodigest.json",
                  QStringLiteral(R"({"%1":{"size":3,"modificationDate":1650000000.5}})").arg(path).toUtf8());
    ROMHashCache cache(noDigest);
    EXPECT_TRUE(cache.isUnchanged(rom));
    EXPECT_EQ(cache.sha1(rom, [] { return std::optional<QString>(QStringLiteral("fresh")); }), "fresh");
}

TEST(ROMHashCache, EntriesReadFromAnyValidLayoutSurviveTheNextSave)
{
    const TempTree tree;
    const QString rom = tree.file(QStringLiteral("Pok\u00e9mon \"Red\".gb"), "abc");
    const QString later = tree.file(QStringLiteral("later.gb"));
    setModified(rom, 1650000000);
    QString escaped = rom;
    escaped.replace(QStringLiteral("\""), QStringLiteral("\\\""))
        .replace(QStringLiteral("\u00e9"), QStringLiteral("\\u00e9"));
    const QString other = QStringLiteral(R"("/x":{"modificationDate":1.5,"sha1s":["m1","m2"],"size":7})");

    const std::vector<std::pair<const char*, QString>> cases{
        {"compact", QStringLiteral(R"({"%1":{"modificationDate":1650000000,"sha1":"cached","size":3},%2})")},
        {"indented, keys in another order",
         QStringLiteral(
             "{\n  \"%1\" : {\n    \"size\" : 3,\n    \"sha1\" : \"cached\",\n    \"modificationDate\" : "
             "1.65e9\n  } ,\n  %2\n}\n")},
        {"date with a fraction of zero",
         QStringLiteral(R"({%2,"%1":{"size":3,"modificationDate":1650000000.0,"sha1":"cached"}})")},
    };
    for (const auto& [name, layout] : cases) {
        SCOPED_TRACE(name);
        const QString cacheFile =
            tree.file(QStringLiteral("cache.json"), layout.arg(escaped, other).toUtf8());
        {
            ROMHashCache cache(cacheFile);
            EXPECT_TRUE(cache.isUnchanged(rom));
            cache.sha1(later, [] { return std::optional<QString>(QStringLiteral("new")); });
            cache.saveIfNeeded();
        }
        const QJsonObject saved = savedJson(cacheFile);
        EXPECT_EQ(saved.keys(), (QStringList{rom, later, QStringLiteral("/x")})); // sorted
        EXPECT_EQ(
            saved.value(QStringLiteral("/x")).toObject().value(QStringLiteral("sha1s")).toArray().size(), 2);
        ROMHashCache reloaded(cacheFile);
        EXPECT_TRUE(reloaded.isUnchanged(rom));
        EXPECT_EQ(reloaded.sha1(rom, [] { return std::optional<QString>(QStringLiteral("fresh")); }),
                  "cached");
    }
}

// A file of the size a large library leaves is read in parts side by side: every entry comes out
// as from one part and is written again by the next save, one malformed entry anywhere rejects
// the file, and a path given twice is decided by the strict reading.
TEST(ROMHashCache, ALargeFileReadInPartsKeepsEveryEntry)
{
    const TempTree tree;
    constexpr int count = 30000; // some 4 MB: several parts
    // Names with the part boundary's characters, escapes and text beyond ASCII.
    const auto pathOf = [](int i) { return QStringLiteral("/roms/%1/Game },\"%1\" \\ \u00e9.nes").arg(i); };
    const auto stampOf = [](int i) { return FileSystem::Stamp{i, 1600000000.5 + i}; };
    QJsonObject all;
    for (int i = 0; i < count; ++i) {
        QJsonObject entry{{QStringLiteral("size"), stampOf(i).size},
                          {QStringLiteral("modificationDate"), stampOf(i).modificationTime},
                          {QStringLiteral("sha1"), QStringLiteral("h%1").arg(i)}};
        if (i % 7 == 0)
            entry.insert(QStringLiteral("sha1s"),
                         QJsonArray{QStringLiteral("m%1").arg(i), QStringLiteral("n")});
        all.insert(pathOf(i), entry);
    }
    const QByteArray text = QJsonDocument(all).toJson(QJsonDocument::Compact);
    ASSERT_GT(text.size(), 3 << 20);

    const QString rom = tree.file("new.nes", "abc");
    const QString cacheFile = tree.file("ROMHashCache.json", text);
    {
        ROMHashCache cache(cacheFile);
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(cache.isUnchanged(pathOf(i), stampOf(i))) << i;
        EXPECT_FALSE(cache.isUnchanged(pathOf(5), stampOf(6)));
        cache.sha1(rom, [] { return std::optional<QString>(QStringLiteral("new")); });
        cache.saveIfNeeded();
    }
    // The save writes the entries read as they were, with the new one.
    QJsonObject expected = all;
    expected.insert(rom, savedJson(cacheFile).value(rom));
    EXPECT_EQ(savedJson(cacheFile), expected);
    EXPECT_EQ(savedJson(cacheFile).value(rom).toObject().value(QStringLiteral("sha1")),
              QStringLiteral("new"));

    // The last entry malformed: nothing is taken.
    QByteArray malformed = text;
    malformed.insert(malformed.lastIndexOf("\"size\":") + 7, "1.5");
    ROMHashCache rejected(tree.file("malformed.json", malformed));
    EXPECT_FALSE(rejected.isUnchanged(pathOf(0), stampOf(0)));

    // The first path again at the end, with another size: read as the strict reading reads it.
    QByteArray twice = text;
    twice.chop(1);
    twice += ",\"" + QJsonValue(pathOf(0)).toString().toUtf8().replace("\\", "\\\\").replace("\"", "\\\"") +
             "\":{\"modificationDate\":1,\"size\":1}}";
    const QJsonObject strict = QJsonDocument::fromJson(twice).object();
    ASSERT_EQ(strict.size(), count);
    const double strictDate =
        strict.value(pathOf(0)).toObject().value(QStringLiteral("modificationDate")).toDouble();
    ROMHashCache duplicated(tree.file("twice.json", twice));
    EXPECT_EQ(duplicated.isUnchanged(pathOf(0), stampOf(0)), strictDate == stampOf(0).modificationTime);
    EXPECT_EQ(duplicated.isUnchanged(pathOf(0), {1, 1}), strictDate == 1);
    EXPECT_TRUE(duplicated.isUnchanged(pathOf(count - 1), stampOf(count - 1)));
}

// A save of a large table is written a stretch at a time while other threads go on using the
// table: letting it go meanwhile waits for the save, and hashes recorded meanwhile reach the file
// with the next save.
TEST(ROMHashCache, ASaveUnderWayKeepsTheTableAndTheHashesRecordedMeanwhile)
{
    const TempTree tree;
    constexpr int count = 20000; // several stretches
    const auto pathOf = [](int i) { return QStringLiteral("/roms/%1/Game %1.nes").arg(i); };
    const auto stampOf = [](int i) { return FileSystem::Stamp{i, 1600000000.0 + i}; };
    QJsonObject all;
    for (int i = 0; i < count; ++i)
        all.insert(pathOf(i), QJsonObject{{QStringLiteral("size"), stampOf(i).size},
                                          {QStringLiteral("modificationDate"), stampOf(i).modificationTime},
                                          {QStringLiteral("sha1"), QStringLiteral("h%1").arg(i)}});
    const QString cacheFile =
        tree.file("ROMHashCache.json", QJsonDocument(all).toJson(QJsonDocument::Compact));
    QStringList added;
    for (int i = 0; i < 50; ++i)
        added.append(tree.file(QStringLiteral("new/%1.nes").arg(i), "abc"));
    const auto digest = [](const QString& path) {
        return [path] { return std::optional<QString>(QFileInfo(path).fileName()); };
    };

    ROMHashCache cache(cacheFile);
    cache.sha1(added[0], digest(added[0]));
    std::atomic<bool> saved = false;
    std::thread saving([&] {
        cache.saveIfNeeded();
        saved = true;
    });
    // Let go while the save runs: refused, so the save goes on writing what the table holds.
    while (!saved)
        cache.release();
    saving.join();
    EXPECT_EQ(savedJson(cacheFile).size(), count + 1);

    cache.sha1(added[1], digest(added[1]));
    saved = false;
    std::thread savingAgain([&] {
        cache.saveIfNeeded();
        saved = true;
    });
    for (qsizetype i = 2; i < added.size(); ++i)
        cache.sha1(added[i], digest(added[i]));
    savingAgain.join();
    cache.saveIfNeeded();

    const QJsonObject file = savedJson(cacheFile);
    EXPECT_EQ(file.size(), count + added.size());
    ROMHashCache reloaded(cacheFile);
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(reloaded.isUnchanged(pathOf(i), stampOf(i))) << i;
    for (const QString& path : std::as_const(added)) {
        EXPECT_TRUE(reloaded.isUnchanged(path)) << path.toStdString();
        EXPECT_EQ(file.value(path).toObject().value(QStringLiteral("sha1")).toString(),
                  QFileInfo(path).fileName());
    }
}

TEST(ROMHashCache, PathsAreComparedExactly)
{
    const TempTree tree;
    const QString rom = tree.file("roms/a.nes");
    const QString viaLink = tree.link("alias", tree.path("roms")) + "/a.nes";
    ROMHashCache cache(tree.path("ROMHashCache.json"));
    cache.sha1(rom, [] { return std::optional<QString>(QStringLiteral("x")); });
    EXPECT_TRUE(cache.isUnchanged(rom));
    EXPECT_FALSE(cache.isUnchanged(viaLink));
}

TEST(ROMHashCache, SharedInstanceLivesInTheApplicationSupportFolder)
{
    EXPECT_TRUE(ROMHashCache::shared().filePath().endsWith("/Zorvane/ROMHashCache.json"));
    EXPECT_EQ(&ROMHashCache::shared(), &ROMHashCache::shared());
}
