/*
 * Pins how a cache manifest for a ROM folder tree is computed, stored and judged still valid. The
 * checksum cases compare the production digest with byte strings put together by hand or by a
 * plain second implementation. The build and validity cases go through Library, a temporary tree
 * whose manifest is written first, after which the tree or the manifest is altered and isValid is
 * asked again. Two results must stay apart throughout: the SHA-256 of no input, for a folder that
 * can be listed but holds nothing that counts, and an empty string, for one that cannot be listed.
 * The last cases cover the JSON form and the replacing or removing of the file on disk.
 */
#include "library/LibraryCacheManifest.h"
#include "support/FaultyFileSystem.h"
#include "support/FileTree.h"
#include "support/LogRecorder.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"
#include "support/TaskRunner.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// SHA-256 of zero bytes, which is what an empty list of pairs hashes to. It is a real checksum,
// not the empty string that stands for a folder that could not be read.
const QString emptyDigest =
    QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

// AT_SYMLINK_NOFOLLOW makes this set the time of a link itself, not of its target. A failed ASSERT
// returns from this helper only, so the calling test goes on with the time unset.
void setTime(const QString& path, qint64 seconds, long nanoseconds)
{
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// New contents, same modification time.
void rewriteKeepingTime(const QString& path, const QByteArray& data)
{
    // The times have to be taken before the write, which moves the modification time. They are put
    // back with their nanoseconds, since the checksum sees fractions of a second.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    FileTree::write(path, data);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

void writeRaw(const QString& path, const QByteArray& bytes)
{
    FileTree::write(path, bytes);
}

// A ROM root with every kind of watched folder: canonical ("SNES"), lower case ("psx"), an alias
// ("Super Nintendo"), nested files and a ROM that is a link to a file outside the root.
struct Library {
    // Must stay the first member: root and manifestPath are initialised from it, in order of
    // declaration.
    TempTree tree;
    QString root = tree.path(QStringLiteral("roms"));
    QString manifestPath = tree.path(QStringLiteral("support/LibraryCache.json"));
    // Three folders here are watched: SNES, psx and Super Nintendo. The readme and Other are there
    // to show that entries outside them have no effect on the manifest.
    Library()
    {
        tree.file(QStringLiteral("roms/SNES/Mario.sfc"));
        tree.file(QStringLiteral("roms/SNES/Sub/Zelda.sfc"));
        tree.file(QStringLiteral("roms/psx/Crash.chd"));
        tree.file(QStringLiteral("roms/Super Nintendo/Kirby.sfc"));
        tree.file(QStringLiteral("store/Real.sfc"));
        tree.link(QStringLiteral("roms/SNES/Linked.sfc"), tree.path(QStringLiteral("store/Real.sfc")));
        tree.file(QStringLiteral("roms/readme.txt"));
        tree.file(QStringLiteral("roms/Other/x.zip"));
    }
    QString rom(const QString& relative) const { return root + QLatin1Char('/') + relative; }
    // Call it before changing the tree, so that the manifest on disk describes the earlier state.
    // The ASSERT ends this helper, not the test that called it.
    void writeManifest(const LibraryCacheManifest& manifest)
    {
        QString error;
        ASSERT_TRUE(CacheManifest::write(manifestPath, manifest, &error)) << error.toStdString();
    }
    // Walks the tree anew on each call, so the result holds the checksums of this moment.
    LibraryCacheManifest current() { return CacheManifest::build(root, 4, QDateTime::currentDateTimeUtc()); }
    // Takes an optional so that a case can also ask with no current root at all; the overload
    // below passes the library's own.
    bool valid(const std::optional<QString>& currentRoot)
    {
        return CacheManifest::isValid(manifestPath, currentRoot);
    }
    bool valid() { return valid(root); }
};

// The 8 bytes of the double, least significant first.
QByteArray littleEndian(double value)
{
    // Copying the bits and then shifting them out gives the same bytes whatever the byte order of
    // the host. For 1.0 the bits are 0x3FF0000000000000, so the result is six zero bytes, then F0,
    // then 3F.
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes;
    for (int i = 0; i < 8; ++i)
        bytes.append(static_cast<char>((bits >> (8 * i)) & 0xff));
    return bytes;
}

TEST(CacheManifestChecksum, DoesNotDependOnTheOrderOfItsInput)
{
    const QString composed = QStringLiteral("/Pok\u00e9mon.gb");
    const QString decomposed = QStringLiteral("/Poke\u0301mon.gb");
    // Chosen so that each tie-break is needed: one path with two times, and two spellings of one
    // accented name with equal times, which only their own bytes can tell apart. Without the last
    // tie-break the digest would depend on which of the two came first.
    QList<std::pair<QString, double>> pairs{
        {QStringLiteral("/a.sfc"), 10.0},
        {QStringLiteral("/a.sfc"), 5.5},
        {QStringLiteral("/B/c.sfc"), 1.0},
        {QStringLiteral("/\U0001F3AE.nes"), 2.0},
        {QStringLiteral("/\uFF21.nes"), 3.0},
        {composed, 7.0},
        {decomposed, 7.0},
        {QStringLiteral("/z"), -1.25},
        {QStringLiteral("/.hidden"), 0.0},
    };
    const QString digest = CacheManifest::computeChecksum(pairs);
    // 32 bytes of SHA-256 as hexadecimal make 64 characters, and the next check keeps them in
    // lower case.
    EXPECT_EQ(digest.size(), 64);
    EXPECT_EQ(digest, digest.toLower());

    // The fixed seed repeats the same shuffles on each run, so a failing round can be reproduced.
    std::mt19937 random(42);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(pairs.begin(), pairs.end(), random);
        EXPECT_EQ(CacheManifest::computeChecksum(pairs), digest) << "round " << round;
    }
    EXPECT_EQ(CacheManifest::computeChecksum({}), emptyDigest);
    // Times count.
    pairs[0].second += 0.001;
    EXPECT_NE(CacheManifest::computeChecksum(pairs), digest);
}

// The recipe step by step: composed paths in code-point order, equal ones by time, then by
// their own bytes; each path's UTF-8 bytes and its time fed to one SHA-256.
QString plainChecksum(QList<std::pair<QString, double>> pairs)
{
    // Comparing QStrings directly would go by UTF-16 units. U+1F3AE begins with the unit D83C
    // there and would come before U+FF21, while by code point it comes after it.
    const auto codePoints = [](const QString& text) {
        return text.normalized(QString::NormalizationForm_C).toUcs4();
    };
    // The list was taken by value, so sorting it leaves the caller's order alone.
    std::sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) {
        const QList<uint> x = codePoints(a.first);
        const QList<uint> y = codePoints(b.first);
        if (x != y)
            return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
        // Reached only when the composed forms are equal, whether the paths are identical or just
        // two spellings of the same text.
        if (a.second != b.second)
            return a.second < b.second;
        // Last resort for equal text and equal time. A composed é is C3 A9 in UTF-8 and a
        // decomposed one starts with 65, so the decomposed spelling goes first.
        return a.first.toUtf8() < b.first.toUtf8();
    });
    QByteArray input;
    for (const auto& [path, time] : pairs) {
        // The bytes hashed are those of the path as given, not of its composed form. Normalising
        // serves the order alone, so renaming a file from one spelling to the other still changes
        // the digest.
        input.append(path.toUtf8());
        input.append(littleEndian(time));
    }
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

// The same digests as the recipe whatever text a folder holds: plain ASCII, accents composed or
// not, characters above the surrogates and beyond the BMP (whose UTF-16 order is not code-point
// order).
TEST(CacheManifestChecksum, FollowsTheRecipeForEveryKindOfText)
{
    struct Case {
        const char* name;
        QList<std::pair<QString, double>> pairs;
    };
    // In the accents case three entries share one composed path: the one at 0.5 goes first, then
    // the two at 1, decomposed before composed. In the last case the code-point order is z,
    // U+D7FF, U+E000, U+FF21, U+1F3AE, whereas UTF-16 order would put U+1F3AE right after U+D7FF.
    const std::vector<Case> cases{
        {"ascii",
         {{"/b.sfc", 1},
          {"/a.sfc", 2},
          {"/A.sfc", 3},
          {"/Sub/a.sfc", 4},
          {"/a.sfc", 1},
          {"/a", 0},
          {"/", 9}}},
        {"accents",
         {{QStringLiteral("/e\u0301a.sfc"), 1},
          {QStringLiteral("/\u00e9a.sfc"), 1},
          {QStringLiteral("/\u00e9a.sfc"), 0.5},
          {"/f.sfc", 2},
          {QStringLiteral("/Poke\u0301mon"), 3},
          {"/Pokemon", 3}}},
        {"above the surrogates",
         {{QStringLiteral("/\uFF21.nes"), 1},
          {QStringLiteral("/\U0001F3AE.nes"), 2},
          {QStringLiteral("/\uE000.nes"), 3},
          {QStringLiteral("/\uD7FF.nes"), 4},
          {"/z.nes", 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CacheManifest::computeChecksum(c.pairs), plainChecksum(c.pairs));
    }
}

// Fixes the walk as well as the hash: which entries count, how their paths are written and whose
// time is used. The expected bytes are listed by hand in their final order, so neither the
// production sort nor plainChecksum has a part in them.
TEST(CacheManifestChecksum, OfAFixedTreeMatchesAPlainComputation)
{
    TempTree tree;
    const QString folder = tree.mkdir(QStringLiteral("SNES"));
    // "éa" composed sorts after "f"; decomposed ("e" + accent) it would sort before.
    const QString accented = QStringLiteral("e\u0301a.sfc");
    // The fractions .25, .5 and .75 are exact in binary, so the doubles written out below equal
    // the converted file times to the last bit.
    setTime(tree.file(QStringLiteral("SNES/f.sfc")), 1600000000, 0);
    setTime(tree.file(QStringLiteral("SNES/") + accented), 1500000000, 250000000);
    setTime(tree.file(QStringLiteral("SNES/Sub/b.sfc")), 1600000001, 500000000);
    setTime(tree.file(QStringLiteral("SNES/.hidden")), 1000000000, 0);
    setTime(tree.file(QStringLiteral("target.sfc")), 1400000000, 750000000);
    tree.link(QStringLiteral("SNES/Linked.sfc"), tree.path(QStringLiteral("target.sfc")));
    // This link, the empty folder and the pipe have no line in the expected input: only regular
    // files, and links that lead to one, are hashed.
    tree.link(QStringLiteral("SNES/Broken.sfc"), tree.path(QStringLiteral("nowhere")));
    tree.mkdir(QStringLiteral("SNES/Empty"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.path(QStringLiteral("SNES/pipe"))).constData(), 0600), 0)
        << std::strerror(errno);

    QByteArray input;
    const auto add = [&input](const QString& path, double time) {
        input.append(path.toUtf8());
        input.append(littleEndian(time));
    };
    // Paths are relative to the folder and keep a leading slash. The order follows the first
    // character after it: '.' is 2E, 'L' 4C, 'S' 53, 'f' 66 and the composed é E9.
    add(QStringLiteral("/.hidden"), 1000000000.0);
    // The path is that of the link, the time that of target.sfc, to which it points.
    add(QStringLiteral("/Linked.sfc"), 1400000000.75);
    add(QStringLiteral("/Sub/b.sfc"), 1600000001.5);
    add(QStringLiteral("/f.sfc"), 1600000000.0);
    // Sorted as if composed, yet hashed with its decomposed bytes, as it is on disk.
    add(QStringLiteral("/") + accented, 1500000000.25);
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());

    EXPECT_EQ(CacheManifest::directoryChecksum(folder), expected);
    // A trailing slash on the folder must not leak into the relative paths.
    EXPECT_EQ(CacheManifest::directoryChecksum(folder + QLatin1Char('/')), expected);
    // A folder without files has a digest; a missing folder, or a file in place of one, gives an
    // empty string instead.
    EXPECT_EQ(CacheManifest::directoryChecksum(tree.path(QStringLiteral("SNES/Empty"))), emptyDigest);
    EXPECT_EQ(CacheManifest::directoryChecksum(tree.path(QStringLiteral("absent"))), QString());
    EXPECT_EQ(CacheManifest::directoryChecksum(tree.path(QStringLiteral("target.sfc"))), QString());
}

// Two spellings of one system are both kept, next to each other, and a name that belongs to no
// system, such as Random, is dropped. Having both "snes" and "SNES" takes a case-sensitive file
// system; elsewhere they would be a single folder.
TEST(CacheManifestFolders, AreEverySpellingOnDiskInSystemTableOrder)
{
    TempTree tree;
    for (const char* name : {"snes", "SNES", "Playstation", "PSX", "NeoGeoAES", "Random"})
        tree.mkdir(QStringLiteral("roms/") + QString::fromLatin1(name));
    tree.file(QStringLiteral("roms/NES")); // a file, not a folder
    EXPECT_EQ(CacheManifest::watchedFolders(tree.path(QStringLiteral("roms"))),
              (QStringList{QStringLiteral("NeoGeoAES"), QStringLiteral("PSX"), QStringLiteral("Playstation"),
                           QStringLiteral("SNES"), QStringLiteral("snes")}));
    // A root that does not exist gives an empty list, not an error.
    EXPECT_EQ(CacheManifest::watchedFolders(tree.path(QStringLiteral("absent"))), QStringList());
}

// The two name lists are ordered differently: systems follows the system table, while the checksum
// keys are sorted by character, which puts the capitals ahead of psx.
TEST(CacheManifestBuild, RecordsEveryWatchedFolderUnderItsOwnName)
{
    Library library;
    library.tree.mkdir(QStringLiteral("roms/GameBoy"));
    // A fixed time, so that the recorded timestamp can be compared exactly.
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    const LibraryCacheManifest manifest = CacheManifest::build(library.root, 12, now);

    EXPECT_EQ(manifest.version, QStringLiteral("2"));
    EXPECT_EQ(manifest.timestamp, now);
    EXPECT_EQ(manifest.gameCount, 12);
    EXPECT_EQ(manifest.romRootPath, std::optional<QString>(library.root));
    EXPECT_EQ(manifest.systems, (QStringList{QStringLiteral("psx"), QStringLiteral("SNES"),
                                             QStringLiteral("Super Nintendo"), QStringLiteral("GameBoy")}));
    EXPECT_EQ(manifest.romDirectoryChecksums.keys(),
              (QStringList{QStringLiteral("GameBoy"), QStringLiteral("SNES"),
                           QStringLiteral("Super Nintendo"), QStringLiteral("psx")}));
    // An empty watched folder is recorded all the same, with the digest of no input.
    EXPECT_EQ(manifest.romDirectoryChecksums.value(QStringLiteral("GameBoy")), emptyDigest);
    EXPECT_EQ(manifest.romDirectoryChecksums.value(QStringLiteral("SNES")),
              CacheManifest::directoryChecksum(library.rom(QStringLiteral("SNES"))));
}

TEST(CacheManifestBuild, FromTheScanWalkIsTheManifestOfAFreshWalk)
{
    Library library;
    library.tree.mkdir(QStringLiteral("roms/GameBoy"));
    library.tree.file(QStringLiteral("roms/snes/Lower.sfc")); // a second spelling of one system
    library.tree.file(QStringLiteral("roms/psx/.hidden"));
    // A link to a folder outside the root: the scan and the manifest's own walk have to treat it
    // alike, or their checksums would differ.
    library.tree.link(QStringLiteral("roms/psx/Store"), library.tree.path(QStringLiteral("store")));
    const auto collected = runTask(ROMScanner::collectSystemROMURLs(library.root, false));
    ASSERT_TRUE(collected->done);
    // Refers into the result held by collected, which therefore has to live as long as walked is
    // used.
    const QList<ROMScanner::FolderEnumeration>& walked = collected->value->enumerations;
    // One time for all the builds, because the timestamp is part of the JSON being compared.
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

    const LibraryCacheManifest fresh = CacheManifest::build(library.root, 4, now);
    // psx, SNES, snes, Super Nintendo and GameBoy, each spelling counted by itself.
    EXPECT_EQ(fresh.systems.size(), 5);
    EXPECT_EQ(CacheManifest::build(library.root, 4, now, library.root, walked).toJson(), fresh.toJson());
    // A walk of another root says nothing about this one.
    EXPECT_EQ(CacheManifest::build(library.root, 4, now, QStringLiteral("/elsewhere"), walked).toJson(),
              fresh.toJson());
    // Added after the scan, so the earlier walk lacks it. The two manifests must now differ, which
    // shows that build takes the checksums from the walk it is given and does not read the folders
    // again.
    library.tree.file(QStringLiteral("roms/SNES/Later.sfc"));
    EXPECT_NE(CacheManifest::build(library.root, 4, now, library.root, walked).toJson(),
              CacheManifest::build(library.root, 4, now).toJson());
}

// Each case records a manifest, makes one change and asks again. What counts is the set of
// relative paths and their times. A system folder that was not recorded is judged more strictly,
// by whether it has any entry at all: a new megadrive holding just an empty folder breaks the
// manifest, although an empty folder added to a recorded one does not.
TEST(CacheManifestValidity, FollowsChangesInTheWatchedFolders)
{
    // Moves the time back, not forward, so these cases fail if only newer files were noticed.
    const auto touch = [](const QString& path) { FileTree::makeOlder(path, 3600); };
    struct Case {
        const char* name;
        std::function<void(Library&)> change;
        // Whether the manifest written before the change should still be accepted after it.
        bool valid;
    };
    const QList<Case> cases{
        {"nothing changed", [](Library&) {}, true},
        {"file renamed",
         [](Library& l) {
             QFile::rename(l.rom(QStringLiteral("SNES/Mario.sfc")), l.rom(QStringLiteral("SNES/Mario2.sfc")));
         },
         false},
        {"file added in a sub-folder",
         [](Library& l) { l.tree.file(QStringLiteral("roms/SNES/Sub/New.sfc")); }, false},
        {"file deleted", [](Library& l) { QFile::remove(l.rom(QStringLiteral("SNES/Sub/Zelda.sfc"))); },
         false},
        {"file touched", [&](Library& l) { touch(l.rom(QStringLiteral("SNES/Mario.sfc"))); }, false},
        {"hidden file added", [](Library& l) { l.tree.file(QStringLiteral("roms/SNES/.directory")); }, false},
        {"contents changed, same time",
         [](Library& l) {
             // Contents and size are not hashed, so with the old time restored this change goes
             // unseen by design of the checksum.
             rewriteKeepingTime(l.rom(QStringLiteral("SNES/Mario.sfc")), "a longer rom image");
         },
         true},
        {"empty sub-folder added", [](Library& l) { l.tree.mkdir(QStringLiteral("roms/SNES/Later")); }, true},
        {"broken link added",
         [](Library& l) {
             // The target does not exist, so the link has no file to take a time from and is left
             // out of the checksum.
             l.tree.link(QStringLiteral("roms/SNES/Gone.sfc"), l.tree.path(QStringLiteral("gone")));
         },
         true},
        {"file and folder outside the system folders",
         [](Library& l) {
             // None of these lie in a folder named after a system. Sonic.md is ignored under
             // Downloads, though the same file under Megadrive breaks the manifest in a later
             // case.
             l.tree.file(QStringLiteral("roms/notes.txt"));
             l.tree.file(QStringLiteral("roms/Other/y.zip"));
             l.tree.file(QStringLiteral("roms/Downloads/Sonic.md"));
         },
         true},
        {"new empty system folder", [](Library& l) { l.tree.mkdir(QStringLiteral("roms/Megadrive")); }, true},
        {"new system folder with a file",
         [](Library& l) { l.tree.file(QStringLiteral("roms/Megadrive/Sonic.md")); }, false},
        {"new lower-case system folder holding only a folder",
         [](Library& l) { l.tree.mkdir(QStringLiteral("roms/megadrive/Empty")); }, false},
        {"new alias folder with a file",
         [](Library& l) { l.tree.file(QStringLiteral("roms/Sega Genesis/Sonic.md")); }, false},
        {"lower-case folder gains a file",
         [](Library& l) { l.tree.file(QStringLiteral("roms/psx/Spyro.chd")); }, false},
        {"alias folder gains a file",
         [](Library& l) { l.tree.file(QStringLiteral("roms/Super Nintendo/Metroid.sfc")); }, false},
        {"linked ROM's target touched",
         [&](Library& l) { touch(l.tree.path(QStringLiteral("store/Real.sfc"))); }, false},
        {"recorded folder deleted",
         [](Library& l) { QDir(l.rom(QStringLiteral("psx"))).removeRecursively(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, so that changes do not add up. The manifest has to be written
        // before the change, or it would already include it.
        Library library;
        library.writeManifest(library.current());
        c.change(library);
        EXPECT_EQ(library.valid(), c.valid);
    }
}

TEST(CacheManifestValidity, AnUnreadableFolderComparesAsTheEmptyChecksum)
{
    Library library;
    const QString psx = library.rom(QStringLiteral("psx"));
    // Reports a listing error for this one folder, which works even where the user running the
    // tests could read a folder without permissions.
    FaultyFileSystem blocked;
    blocked.failListing(psx, EACCES);
    const LibraryCacheManifest manifest =
        CacheManifest::build(library.root, 0, QDateTime::currentDateTimeUtc(), blocked);
    // The fallback "none" tells a key recorded with an empty value from a key that is absent,
    // which would otherwise look the same.
    EXPECT_EQ(manifest.romDirectoryChecksums.value(QStringLiteral("psx"), QStringLiteral("none")), QString());
    library.writeManifest(manifest);

    // Seen through the same failing file system the folder gives an empty checksum again, equal to
    // the recorded one, so the manifest holds.
    EXPECT_TRUE(CacheManifest::isValid(library.manifestPath, library.root, blocked));
    EXPECT_FALSE(CacheManifest::isValid(library.manifestPath, library.root)); // readable again
    // A missing folder also gives an empty checksum and so matches this manifest. Deleting psx
    // breaks the manifest in the cases above because a real digest was recorded there.
    QDir(psx).removeRecursively();
    EXPECT_TRUE(CacheManifest::isValid(library.manifestPath, library.root)); // gone: still empty
}

// With nothing recorded there is no checksum to compare, so the answer rests on whether a system
// folder on disk has an entry.
TEST(CacheManifestValidity, WithoutSystemFoldersHoldsUntilOneHasAnEntry)
{
    TempTree tree;
    const QString root = tree.mkdir(QStringLiteral("roms"));
    const QString path = tree.path(QStringLiteral("LibraryCache.json"));
    const LibraryCacheManifest manifest = CacheManifest::build(root, 0, QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(manifest.romDirectoryChecksums.isEmpty());
    EXPECT_TRUE(manifest.systems.isEmpty());
    ASSERT_TRUE(CacheManifest::write(path, manifest));
    tree.mkdir(QStringLiteral("roms/NES"));
    EXPECT_TRUE(CacheManifest::isValid(path, root));
    // A hidden file is enough to count as an entry.
    tree.file(QStringLiteral("roms/NES/.keep"));
    EXPECT_FALSE(CacheManifest::isValid(path, root));
}

TEST(CacheManifestValidity, ChecksTheRootAndTheFormatBeforeTheFolders)
{
    struct Case {
        const char* name;
        // Applied to the manifest in memory before it is written, so the folders on disk still
        // match their checksums and only the root or the format can decide.
        std::function<void(LibraryCacheManifest&)> edit;
        // Three states in one field: nullopt as noted, a null QString for asking with no current
        // root, and any other text as the root to pass, even if blank.
        std::optional<QString> root; // nullopt: the library's own
        bool valid;
        // Exact standard output expected, empty for none. "<root>" is replaced at run time, since
        // the temporary path is not known here.
        QString console;
    };
    const QString other = QStringLiteral("/media/other/roms");
    // A refusal prints its reason only when there is a current root to compare with; with a
    // missing or blank one it is silent. Blanks around the root are ignored. An older format is
    // refused, while the later number "7" is accepted as long as the manifest decodes.
    const QList<Case> cases{
        {"built for another root", [&](LibraryCacheManifest& m) { m.romRootPath = other; }, std::nullopt,
         false,
         QStringLiteral("♻️ Cache libreria ignorata: costruita per ") + other +
             QStringLiteral(", ora la root è <root>\n")},
        {"no root recorded", [](LibraryCacheManifest& m) { m.romRootPath.reset(); }, std::nullopt, false,
         QStringLiteral(
             "♻️ Cache libreria ignorata: costruita per cartella sconosciuta, ora la root è <root>\n")},
        {"current root with blanks around it",
         [](LibraryCacheManifest&) {},
         QStringLiteral("  <root>\n"),
         true,
         {}},
        {"no current root", [](LibraryCacheManifest&) {}, QString(), false, {}},
        {"blank current root", [](LibraryCacheManifest&) {}, QStringLiteral(" \n"), false, {}},
        {"older format", [](LibraryCacheManifest& m) { m.version = QStringLiteral("1"); }, std::nullopt,
         false, QStringLiteral("♻️ Cache libreria ignorata: formato precedente\n")},
        {"later format",
         [](LibraryCacheManifest& m) { m.version = QStringLiteral("7"); },
         std::nullopt,
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Library library;
        LibraryCacheManifest manifest = library.current();
        c.edit(manifest);
        library.writeManifest(manifest);
        std::optional<QString> root = library.root;
        // The null check has to come first: " \n" is not null and must reach isValid as text, to
        // be found blank there.
        if (c.root)
            root = c.root->isNull()
                       ? std::nullopt
                       : std::optional(QString(*c.root).replace(QStringLiteral("<root>"), library.root));
        LogRecorder log;
        // The capture spans just the one call and is closed before the checks, so messages from a
        // failing check do not end up in the compared text.
        testing::internal::CaptureStdout();
        const bool valid = library.valid(root);
        const QString console = QString::fromStdString(testing::internal::GetCapturedStdout());
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(console, QString(c.console).replace(QStringLiteral("<root>"), library.root));
        // A manifest that reads well but does not apply is announced on the console only, not as a
        // warning in the log.
        EXPECT_TRUE(log.entries().isEmpty());
    }
}

TEST(CacheManifestValidity, AnUnreadableManifestIsLoggedAndAMissingOneIsNot)
{
    Library library;
    library.writeManifest(library.current());
    // Taking one required key out leaves well-formed JSON that no longer decodes, so the warning
    // has to name the key and not a syntax error.
    QJsonObject object = QJsonDocument::fromJson(FileTree::read(library.manifestPath)).object();
    object.remove(QStringLiteral("systems"));
    writeRaw(library.manifestPath, QJsonDocument(object).toJson());
    {
        // The inner scope ends this recorder before the next one starts, so the warning counted
        // here cannot show up in the second half.
        LogRecorder log;
        EXPECT_FALSE(library.valid());
        ASSERT_EQ(log.entries().size(), 1);
        EXPECT_EQ(log.entries()[0].type, QtWarningMsg);
        EXPECT_EQ(log.entries()[0].category, QStringLiteral("com.zorvane.general"));
        EXPECT_EQ(log.entries()[0].text,
                  QStringLiteral("⚠️ Failed to load cache manifest: key not found: \"systems\""));
    }
    // No file at all is an ordinary state: the answer is no, with nothing printed and nothing
    // logged.
    QFile::remove(library.manifestPath);
    LogRecorder log;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(library.valid());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST(CacheManifestJson, RoundTripsWithSortedKeysAndA2001Epoch)
{
    LibraryCacheManifest manifest;
    manifest.version = QStringLiteral("2");
    // One day and 1.5 seconds after the start of 2001 in UTC: 86400 + 1.5 = 86401.5, the number
    // expected in the JSON. The half second shows that fractions are kept.
    manifest.timestamp = QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1, 500), Qt::UTC);
    // The empty value for psx stands for an unreadable folder and has to survive the round trip as
    // a present key.
    manifest.romDirectoryChecksums = {{QStringLiteral("SNES"), emptyDigest},
                                      {QStringLiteral("psx"), QString()}};
    // Above 4294967295, so a count squeezed into 32 bits would not come back equal.
    manifest.gameCount = 5000000000;
    manifest.systems = {QStringLiteral("psx"), QStringLiteral("SNES")};
    manifest.romRootPath = QStringLiteral("/home/me/ROMs");

    const QByteArray json = manifest.toJson();
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(object.value(QStringLiteral("timestamp")).toDouble(), 86401.5);
    // Starting at -1 lets the first key pass at any position. A key that is missing gives -1 from
    // indexOf, which is never greater than previous, so it fails too.
    qsizetype previous = -1;
    for (const char* key : {"\"gameCount\"", "\"romDirectoryChecksums\"", "\"romRootPath\"", "\"systems\"",
                            "\"timestamp\"", "\"version\""}) {
        const qsizetype at = json.indexOf(key);
        EXPECT_GT(at, previous) << key;
        previous = at;
    }
    // Fixes the indent of four spaces and the count written out as plain digits, without an
    // exponent.
    EXPECT_TRUE(json.contains("\n    \"gameCount\": 5000000000")) << json.toStdString();

    const auto same = [](const LibraryCacheManifest& a, const LibraryCacheManifest& b) {
        return a.version == b.version && a.timestamp == b.timestamp &&
               a.romDirectoryChecksums == b.romDirectoryChecksums && a.gameCount == b.gameCount &&
               a.systems == b.systems && a.romRootPath == b.romRootPath;
    };
    const std::optional<LibraryCacheManifest> back = LibraryCacheManifest::fromJson(json);
    ASSERT_TRUE(back);
    EXPECT_TRUE(same(*back, manifest));

    // Without a root the key is left out altogether instead of being written as null, and reading
    // it back gives no root again.
    manifest.romRootPath.reset();
    const QByteArray withoutRoot = manifest.toJson();
    EXPECT_FALSE(withoutRoot.contains("romRootPath"));
    const std::optional<LibraryCacheManifest> backWithoutRoot = LibraryCacheManifest::fromJson(withoutRoot);
    ASSERT_TRUE(backWithoutRoot);
    EXPECT_TRUE(same(*backWithoutRoot, manifest));
}

TEST(CacheManifestJson, NamesTheKeyThatFailsToDecode)
{
    // Has each known key plus one unknown, which decoding must ignore.
    const QJsonObject good = QJsonDocument::fromJson(R"({"version": "2", "timestamp": 12.5,
        "romDirectoryChecksums": {"SNES": ""}, "gameCount": 3, "systems": ["SNES"],
        "romRootPath": "/roms", "extra": [1, 2]})")
                                 .object();
    // Establishes that the base object decodes, so that a failure below comes from the single key
    // changed.
    ASSERT_TRUE(LibraryCacheManifest::fromJson(QJsonDocument(good).toJson()));

    struct Case {
        const char* key;
        QJsonValue value; // undefined: the key is removed
        const char* error;
    };
    // A wrong value inside a map or a list is reported under the outer key: a number for SNES
    // names romDirectoryChecksums. A null has its own message, apart from a missing key, and 2.5
    // is refused as a count. Only romRootPath may be left out, yet when present it has to be a
    // string.
    const QList<Case> cases{
        {"version", QJsonValue::Undefined, "key not found: \"version\""},
        {"timestamp", QJsonValue::Undefined, "key not found: \"timestamp\""},
        {"romDirectoryChecksums", QJsonValue::Undefined, "key not found: \"romDirectoryChecksums\""},
        {"gameCount", QJsonValue::Undefined, "key not found: \"gameCount\""},
        {"systems", QJsonValue::Undefined, "key not found: \"systems\""},
        {"version", 2, "type mismatch for key \"version\""},
        {"timestamp", QStringLiteral("today"), "type mismatch for key \"timestamp\""},
        {"romDirectoryChecksums", QJsonObject{{QStringLiteral("SNES"), 1}},
         "type mismatch for key \"romDirectoryChecksums\""},
        {"gameCount", 2.5, "type mismatch for key \"gameCount\""},
        {"systems", QJsonArray{QStringLiteral("SNES"), true}, "type mismatch for key \"systems\""},
        {"systems", QJsonValue::Null, "value not found (null): \"systems\""},
        {"romRootPath", 7, "type mismatch for key \"romRootPath\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A fresh copy for each case, so only one key is wrong at a time.
        QJsonObject object = good;
        if (c.value.isUndefined())
            object.remove(QString::fromLatin1(c.key));
        else
            object.insert(QString::fromLatin1(c.key), c.value);
        QString error;
        EXPECT_FALSE(LibraryCacheManifest::fromJson(QJsonDocument(object).toJson(), &error));
        EXPECT_EQ(error, QString::fromLatin1(c.error));
    }
    // For text that is not an object, or that breaks off midway, the wording of the message is
    // left open.
    QString error;
    EXPECT_FALSE(LibraryCacheManifest::fromJson("[]", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(LibraryCacheManifest::fromJson("{\"version\":", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(CacheManifestFile, IsWrittenIntoANewFolderAndInvalidatedOnce)
{
    TempTree tree;
    // Neither data nor the folder inside it exists yet, so write has to create both.
    const QString path = tree.path(QStringLiteral("data/Zorvane/LibraryCache.json"));
    LibraryCacheManifest manifest;
    manifest.version = QStringLiteral("2");
    manifest.timestamp = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(CacheManifest::write(path, manifest));
    ASSERT_TRUE(LibraryCacheManifest::fromJson(FileTree::read(path)));

    testing::internal::CaptureStdout();
    // The result says whether a manifest was removed, and the message goes with it: a second call
    // finds none, returns false and prints nothing.
    EXPECT_TRUE(CacheManifest::invalidate(path));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "🗑️ Invalidated LibraryCache manifest\n");
    EXPECT_FALSE(QFile::exists(path));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(CacheManifest::invalidate(path));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A plain file where a folder is needed makes the write fail for any user, unlike a folder
    // with its permissions taken away.
    tree.file(QStringLiteral("blocker"));
    QString error;
    EXPECT_FALSE(
        CacheManifest::write(tree.path(QStringLiteral("blocker/LibraryCache.json")), manifest, &error));
    EXPECT_FALSE(error.isEmpty());
}

// Written ahead of the library's save, a manifest shows only once committed; a dropped one
// leaves the file on disk as it was and nothing else.
TEST(CacheManifestFile, APreparedWriteIsPutInPlaceOnlyWhenCommitted)
{
    TempTree tree;
    const QString path = tree.path(QStringLiteral("data/LibraryCache.json"));
    // The game count marks each manifest, so a read shows which of them is on disk.
    const auto manifestOf = [](qint64 games) {
        LibraryCacheManifest manifest;
        manifest.version = QStringLiteral("2");
        manifest.timestamp = QDateTime::currentDateTimeUtc();
        manifest.gameCount = games;
        return manifest;
    };
    ASSERT_TRUE(CacheManifest::write(path, manifestOf(1)));
    const QByteArray first = FileTree::read(path);

    // Constructing it must leave the current manifest untouched; only commit replaces it.
    CacheManifest::PreparedWrite prepared(path, manifestOf(2));
    EXPECT_EQ(FileTree::read(path), first);
    ASSERT_TRUE(prepared.commit());
    EXPECT_EQ(LibraryCacheManifest::fromJson(FileTree::read(path))->gameCount, 2);

    const QByteArray second = FileTree::read(path);
    {
        // Goes out of scope without a commit, so its destructor has to discard what was prepared.
        CacheManifest::PreparedWrite dropped(path, manifestOf(3));
    }
    EXPECT_EQ(FileTree::read(path), second);
    // With the old contents intact, the folder must also hold no leftover temporary file, whether
    // from the dropped write or from the committed one.
    EXPECT_EQ(FileTree::names(tree.path(QStringLiteral("data"))),
              QStringList{QStringLiteral("LibraryCache.json")});

    tree.file(QStringLiteral("blocker"));
    // The constructor has no way to return an error, so a path that cannot be written is reported
    // by commit.
    CacheManifest::PreparedWrite blocked(tree.path(QStringLiteral("blocker/LibraryCache.json")),
                                         manifestOf(4));
    QString error;
    EXPECT_FALSE(blocked.commit(&error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
