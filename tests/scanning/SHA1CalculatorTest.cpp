/*
 * Compares SHA-1 digests of plain files, streams, zip members and batches of games with digests
 * got by other means: Qt's one-shot hash and, where installed, the sha1sum and unzip programs. The
 * files are built in temporary trees, with random content drawn from fixed seeds. Damaged,
 * oversized, endless or unreadable input must give no digest at all, not a partial one. The zip
 * limits are checked by the returned value together with the error lines on the scanner channel,
 * and the batch tests wait for a coroutine while its progress calls arrive.
 */
#include "scanning/SHA1Calculator.h"
#include "core/AppLog.h"
#include "support/FileTree.h"
#include "support/GameBuilder.h"
#include "support/LogRecorder.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <sys/stat.h>

using ZipFixture::Member;

namespace {

// Gives lower-case hex, as toHex() does, so the digests compared with it must be lower-case too.
QString independentSha1(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

bool haveTool(const char* name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// `sha1sum` of what `producer` writes to standard output.
QString sha1sumOf(QProcess& producer, const QString& program, const QStringList& arguments)
{
    QProcess sha1sum;
    // The pipe has to be set up before either process starts, since QProcess fixes its channels at
    // start.
    producer.setStandardOutputProcess(&sha1sum);
    producer.start(program, arguments);
    sha1sum.start(QStringLiteral("sha1sum"), {});
    // The producer is waited for first: sha1sum prints nothing until its input ends, which happens
    // when the producer closes its output.
    producer.waitForFinished();
    sha1sum.waitForFinished();
    // For standard input sha1sum prints the digest, spaces and a dash, so the part before the
    // first space is the digest. No output gives an empty text, which fails the caller's
    // comparison.
    return QString::fromLatin1(sha1sum.readAllStandardOutput()).section(' ', 0, 0);
}

// Going through cat keeps the path out of sha1sum's view, so odd characters in a name cannot
// change the form of its output line.
QString sha1sumFile(const QString& path)
{
    QProcess cat;
    return sha1sumOf(cat, QStringLiteral("cat"), {path});
}

// With -p unzip writes just the member's bytes to standard output. The arguments go as a list
// without a shell, so a space in a name needs no quoting, but unzip takes the member as a pattern:
// wildcard characters in it could match other members.
QString unzipMemberSha1(const QString& archive, const QString& member)
{
    QProcess unzip;
    return sha1sumOf(unzip, QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
}

// The texts written at error level on the scanner channel.
QStringList scannerErrors(const LogRecorder& log)
{
    QStringList texts;
    for (const LogRecorder::Entry& entry : log.entries()) {
        if (entry.type == QtCriticalMsg && entry.category == QLatin1String("com.zorvane.scanner"))
            texts.append(entry.text);
    }
    return texts;
}

} // namespace

TEST(SHA1Calculator, WholeFileDigestsMatchIndependentOnes)
{
    const TempTree tree;
    // Sizes around the reader's edges: nothing, one byte, exactly one chunk, and one byte more
    // than a chunk. The last entry adds a longer file whose name has spaces, brackets and an
    // accent.
    const std::vector<std::pair<QString, QByteArray>> files{
        {"empty.bin", {}},
        {"one.bin", "a"},
        {"chunk.bin", randomBytes(SHA1Calculator::readChunkSize, 1)},
        {"chunk-plus-one.bin", randomBytes(SHA1Calculator::readChunkSize + 1, 2)},
        {"Street Fighter II (Japan) é.sfc", randomBytes(300000, 3)},
    };
    for (const auto& [name, data] : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = tree.file(name, data);
        const auto digest = SHA1Calculator::calculateSHA1(path);
        ASSERT_TRUE(digest);
        EXPECT_EQ(*digest, independentSha1(data));
        if (haveTool("sha1sum")) {
            EXPECT_EQ(*digest, sha1sumFile(path));
        }
    }
}

// Each path is refused for another reason: absent, a folder, a named pipe without a writer, an
// endless device. Reading the last two could block or run for ever, so a mistake here may show as
// a hang instead of a failure.
TEST(SHA1Calculator, NoDigestForWhatIsNotAReadableRegularFile)
{
    const TempTree tree;
    tree.mkdir("folder");
    const QString fifo = tree.path("pipe.bin");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path :
         {tree.path("missing.bin"), tree.path("folder"), fifo, QStringLiteral("/dev/zero")})
        EXPECT_FALSE(SHA1Calculator::calculateSHA1(path)) << path.toStdString();
}

TEST(SHA1Calculator, ReadErrorPartWayGivesNoDigest)
{
    const QByteArray data = randomBytes(3 * SHA1Calculator::readChunkSize, 4);
    // Makes a fresh reader on each call: offset lives inside the returned lambda, hence mutable,
    // and starts at 0. data is held by reference and has to outlive the reader.
    auto reader = [&](qsizetype failAfter) {
        return [&data, failAfter, offset = qsizetype(0)](char* buffer, qint64 size) mutable -> qint64 {
            // The error comes at the first read that starts at or past failAfter, so the bytes
            // before it have already been delivered.
            if (offset >= failAfter)
                return -1;
            // Short reads are normal and must not change the digest.
            const qsizetype count = std::min<qsizetype>({qsizetype(size), data.size() - offset, 1000});
            std::memcpy(buffer, data.constData() + offset, size_t(count));
            offset += count;
            return count;
        };
    };
    // offset stops at data.size(), so a failure point one past it is never reached and the stream
    // ends normally with 0.
    EXPECT_EQ(SHA1Calculator::sha1OfStream(reader(data.size() + 1)), independentSha1(data));
    EXPECT_FALSE(SHA1Calculator::sha1OfStream(reader(SHA1Calculator::readChunkSize)));
    // An error on the very first read must be told apart from an empty stream, which has a valid
    // digest.
    EXPECT_FALSE(SHA1Calculator::sha1OfStream(reader(0)));
}

// A file that grows faster than it is read (a copy or download still running) is hashed as far
// as the size the caller saw, or else as it was when opened: the hash ends, and what was added
// meanwhile is left for the next scan. Each read here adds two chunks to the file.
TEST(SHA1Calculator, AFileGrowingWhileItIsReadIsHashedAsFarAsItWasSeen)
{
    const TempTree tree;
    constexpr qint64 chunk = SHA1Calculator::readChunkSize;
    const QByteArray start = randomBytes(3 * chunk + 5, 6);
    struct Case {
        const char* name;
        std::optional<qint64> seen; // the size the caller saw
        qsizetype hashed;           // the bytes the digest covers
    };
    // The last case asks for 5 chunks of a file that starts with 3 chunks and 5 bytes. The first
    // read adds 2 chunks, so the file then has 5 chunks and 5 bytes and the size asked for can be
    // reached. With 0 seen, the digest is that of no bytes.
    const QList<Case> cases{
        {"as opened", std::nullopt, start.size()},
        {"the walk's size", chunk + 7, chunk + 7},
        {"nothing seen", 0, 0},
        {"more seen than it holds", 5 * chunk, 5 * chunk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tree.file(QString::fromLatin1(c.name), start);
        QFile growing(path);
        ASSERT_TRUE(growing.open(QIODevice::Append));
        int reads = 0;
        const auto digest =
            SHA1Calculator::calculateSHA1(path, c.seen, [&](int fd, char* buffer, qint64 size) -> qint64 {
                // A reader that keeps going never ends: it gives up instead.
                if (++reads > 100)
                    return -1;
                // The read number is the seed, so each addition differs and hashing too far or
                // from the wrong place changes the digest.
                growing.write(randomBytes(2 * chunk, quint32(reads)));
                // QFile buffers writes; without the flush the read on fd might not see the growth
                // yet.
                growing.flush();
                return ::read(fd, buffer, std::size_t(size));
            });
        growing.close();
        const QByteArray now = FileTree::read(path);
        // Read at all, it grew.
        ASSERT_EQ(now.size() > start.size(), reads > 0);
        ASSERT_TRUE(digest);
        EXPECT_EQ(*digest, independentSha1(now.left(c.hashed)));
    }
}

TEST(SHA1Calculator, ZipMemberDigestsMatchUnzip)
{
    const TempTree tree;
    const QByteArray big = randomBytes(200000, 5);
    const QByteArray text = QByteArray("Zorvane ").repeated(5000);
    const QList<Member> members{
        ZipFixture::file("game.bin", big),
        ZipFixture::folder("disc/"),
        ZipFixture::file("disc/track 01.bin", text),
        ZipFixture::file(".DS_Store", "junk"),
        ZipFixture::file("disc/.hidden", "junk"),
        ZipFixture::file(".meta/readme.txt", "inside a hidden folder"),
        ZipFixture::symlink("link.bin", "/etc/passwd"),
        ZipFixture::symlink("inner.bin", "game.bin"),
        ZipFixture::file("empty.bin", {}),
    };
    // The digests come in archive order without names, so this list must keep the order of
    // members. Left out are folders, symlinks and entries whose own name starts with a dot;
    // readme.txt counts although its folder is hidden, and so does the empty member.
    const QStringList hashedNames{"game.bin", "disc/track 01.bin", ".meta/readme.txt", "empty.bin"};
    const QStringList expected{independentSha1(big), independentSha1(text),
                               independentSha1("inside a hidden folder"), independentSha1({})};

    for (const auto compression : {ZipFixture::Compression::deflate, ZipFixture::Compression::store}) {
        const QString archive =
            tree.path(compression == ZipFixture::Compression::store ? "stored.zip" : "deflated.zip");
        ASSERT_TRUE(ZipFixture::write(archive, members, compression));
        const auto digests = SHA1Calculator::calculateZipContentsSHA1(archive);
        ASSERT_TRUE(digests);
        EXPECT_EQ(*digests, expected);
        if (haveTool("unzip") && haveTool("sha1sum")) {
            for (int i = 0; i < hashedNames.size(); ++i) {
                EXPECT_EQ(digests->at(i), unzipMemberSha1(archive, hashedNames[i]))
                    << hashedNames[i].toStdString();
            }
        }
    }
}

TEST(SHA1Calculator, ArchivesWithNothingToHashOrDamagedGiveNothing)
{
    const TempTree tree;
    const QByteArray data = QByteArray("ABCDEFGH").repeated(512);
    // Writes an archive and returns its path. EXPECT is used because ASSERT returns without a
    // value, which does not compile in a lambda that has to return one.
    auto written = [&](const QString& name, const QList<Member>& members,
                       ZipFixture::Compression compression = ZipFixture::Compression::store,
                       const QByteArray& passphrase = {}) {
        const QString path = tree.path(name);
        EXPECT_TRUE(ZipFixture::write(path, members, compression, passphrase));
        return path;
    };
    // Relies on the default store method: the member's bytes lie unchanged in the archive, so a
    // patch can find them by searching for data.
    auto patched = [&](const QString& name, const std::function<void(QByteArray&)>& patch) {
        const QString path = written(name, {ZipFixture::file("a.bin", data)});
        QByteArray bytes = ZipFixture::readFile(path);
        patch(bytes);
        EXPECT_TRUE(ZipFixture::writeFile(path, bytes));
        return path;
    };

    // Every case must give no result, not an empty list. data has no 'z', so writing one always
    // changes a byte: index 100 of the repeated ABCDEFGH is an 'E'. Chopping 10 bytes cuts into
    // the end record, which lies last in a zip and takes at least 22 bytes.
    const std::vector<std::pair<const char*, QString>> cases{
        {"missing", tree.path("missing.zip")},
        {"not a zip", tree.file("text.zip", "just text")},
        {"only a hidden file and a folder",
         written("hidden.zip", {ZipFixture::file(".DS_Store", "x"), ZipFixture::folder("empty/")})},
        {"only a symlink", written("link.zip", {ZipFixture::symlink("a.bin", "/etc/passwd")})},
        {"CRC mismatch", patched("crc.zip", [&](QByteArray& b) { b[b.indexOf(data) + 100] = 'z'; })},
        {"damaged hidden member spoils the archive",
         [&] {
             // The intact visible member alone would give a digest; the refusal shows that hidden
             // members are read and checked as well.
             const QString path = written(
                 "hiddencrc.zip", {ZipFixture::file("ok.bin", "fine"), ZipFixture::file(".junk", data)});
             QByteArray bytes = ZipFixture::readFile(path);
             bytes[bytes.indexOf(data) + 10] = 'z';
             ZipFixture::writeFile(path, bytes);
             return path;
         }()},
        {"truncated", patched("cut.zip", [](QByteArray& b) { b.truncate(b.size() / 2); })},
        {"truncated directory", patched("cutcd.zip", [](QByteArray& b) { b.chop(10); })},
        {"unsupported method", patched("method.zip",
                                       [](QByteArray& b) {
                                           // The method is stored twice, at offset 8 of a local
                                           // header and at offset 10 of a central one; both are
                                           // changed so that the two agree.
                                           for (const qsizetype at : ZipFixture::localHeaderOffsets(b))
                                               ZipFixture::putLE16(b, at + 8, 77);
                                           for (const qsizetype at : ZipFixture::centralHeaderOffsets(b))
                                               ZipFixture::putLE16(b, at + 10, 77);
                                       })},
        {"encrypted",
         written("secret.zip", {ZipFixture::file("a.bin", data)}, ZipFixture::Compression::deflate, "pw")},
    };
    for (const auto& [name, path] : cases)
        EXPECT_FALSE(SHA1Calculator::calculateZipContentsSHA1(path)) << name;
}

TEST(SHA1Calculator, DeclaredSizeLimit)
{
    const TempTree tree;
    const QString archive = tree.path("a.zip");
    ASSERT_TRUE(ZipFixture::write(archive, {ZipFixture::file("x.bin", QByteArray(1000, 'x')),
                                            ZipFixture::file("y.bin", QByteArray(24, 'y'))}));
    SHA1Calculator::ZipLimits limits;

    limits.maxExpandedBytes = 1024; // exactly the total: allowed
    {
        const LogRecorder log;
        EXPECT_TRUE(SHA1Calculator::calculateZipContentsSHA1(archive, limits));
        EXPECT_TRUE(scannerErrors(log).isEmpty());
    }
    // The members hold 1000 and 24 bytes, each below this limit. Only their sum of 1024 goes over
    // it, so the refusal shows that the limit holds for the whole archive.
    limits.maxExpandedBytes = 1023;
    {
        const LogRecorder log;
        EXPECT_FALSE(SHA1Calculator::calculateZipContentsSHA1(archive, limits));
        EXPECT_EQ(
            scannerErrors(log),
            QStringList{QStringLiteral("⚠️ SHA1: skipping a.zip: expands to 1024 bytes (limit 1023)")});
    }
}

TEST(SHA1Calculator, FourGiBBoundaryReadFromTheHeaders)
{
    // Declared sizes only: refused before any member is read, so no 4 GiB is ever inflated.
    const TempTree tree;
    // 0xFFFFFFFE is 4294967294: with 3 the total is 4294967297, one past 4 GiB, and with 2 exactly
    // 4294967296. A sum kept in 32 bits would wrap to 1 and let the first archive through.
    const QString over = tree.path("over.zip");
    const QString exact = tree.path("exact.zip");
    ASSERT_TRUE(ZipFixture::writeFile(over, ZipFixture::declaringSizes({0xFFFFFFFEu, 3})));
    ASSERT_TRUE(ZipFixture::writeFile(exact, ZipFixture::declaringSizes({0xFFFFFFFEu, 2})));

    const LogRecorder log;
    EXPECT_FALSE(SHA1Calculator::calculateZipContentsSHA1(over));
    EXPECT_EQ(scannerErrors(log),
              QStringList{QStringLiteral(
                  "⚠️ SHA1: skipping over.zip: expands to 4294967297 bytes (limit 4294967296)")});
    // Exactly 4 GiB passes the size check; its bogus data then fails without that line.
    EXPECT_FALSE(SHA1Calculator::calculateZipContentsSHA1(exact));
    // The same recorder has run since before the first call, so one line in total means the second
    // call added none.
    EXPECT_EQ(scannerErrors(log).size(), 1);
}

TEST(SHA1Calculator, RealBytesAreCountedWhenHeadersUnderstate)
{
    const TempTree tree;
    const QString archive = tree.path("liar.zip");
    const QByteArray data = QByteArray(5000, '\0');
    ASSERT_TRUE(ZipFixture::write(archive, {ZipFixture::file("x.bin", data)}));
    QByteArray bytes = ZipFixture::readFile(archive);
    for (const qsizetype at : ZipFixture::centralHeaderOffsets(bytes))
        ZipFixture::putLE32(bytes, at + 24, 10); // declared uncompressed size
    ASSERT_TRUE(ZipFixture::writeFile(archive, bytes));

    SHA1Calculator::ZipLimits limits;
    // The declared 10 bytes pass a limit of 1000, so the refusal has to come from counting the
    // bytes as they are expanded.
    limits.maxExpandedBytes = 1000;
    const LogRecorder log;
    EXPECT_FALSE(SHA1Calculator::calculateZipContentsSHA1(archive, limits));
    const QStringList errors = scannerErrors(log);
    ASSERT_EQ(errors.size(), 1);
    // The number between the two parts is left open, since it depends on how much had been
    // expanded when the count went over.
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("⚠️ SHA1: skipping liar.zip: expands to ")))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral(" bytes (limit 1000)")));
}

TEST(SHA1Calculator, TimeLimitStopsTheArchive)
{
    const TempTree tree;
    const QString archive = tree.path("slow.zip");
    QList<Member> members;
    for (int i = 0; i < 10; ++i)
        members.append(ZipFixture::file(QStringLiteral("m%1.bin").arg(i), randomBytes(1000, quint32(i))));
    ASSERT_TRUE(ZipFixture::write(archive, members));

    // Every look at the clock costs 100 s.
    auto clock = std::make_shared<std::chrono::steady_clock::time_point>();
    SHA1Calculator::ZipLimits limits;
    limits.now = [clock] { return *clock += std::chrono::seconds(100); };
    const LogRecorder log;
    EXPECT_FALSE(SHA1Calculator::calculateZipContentsSHA1(archive, limits));
    EXPECT_EQ(scannerErrors(log),
              QStringList{QStringLiteral("⚠️ SHA1: extraction of slow.zip timed out and was stopped")});

    // 24 hours are 86400 s, room for about 864 looks at the clock. The clock runs on from the
    // first call, so its start value is not zero here.
    limits.timeLimit = std::chrono::hours(24);
    EXPECT_TRUE(SHA1Calculator::calculateZipContentsSHA1(archive, limits));
}

TEST(SHA1Calculator, BatchHashesOnlyGamesThatNeedIt)
{
    const TempTree tree;
    const QByteArray member = "member data";
    const QString zip = tree.path("Arcade/Game.ZIP");
    tree.mkdir("Arcade");
    ASSERT_TRUE(ZipFixture::write(zip, {ZipFixture::file("rom.bin", member)}));
    const QString sevenZip = tree.file("Arcade/other.7z", "not really 7z");
    const QString plain = tree.file("NES/a.nes", "nes rom");

    auto game = [](const QString& rom, std::optional<QString> sha1 = {},
                   std::optional<QStringList> sha1s = {}) -> Game {
        return GameBuilder().rom(rom).romSHA1(sha1).romSHA1s(sha1s);
    };
    const Game done = game(plain, QStringLiteral("abc"), QStringList{QStringLiteral("def")});
    const Game onlySingle = game(plain, QStringLiteral("abc"));
    const Game emptyList = game(plain, QStringLiteral("abc"), QStringList{});
    const Game upperZip = game(zip);
    const Game seven = game(sevenZip);
    const Game missing = game(tree.path("NES/missing.nes"));
    const QList<Game> games{done, onlySingle, emptyList, upperZip, seven, missing};

    // Only zip ROMs have member digests: a plain ROM with its SHA-1 needs nothing more.
    const Game zipWithSingle = game(zip, QStringLiteral("abc"));
    // The result keeps the order of the input. zipWithSingle is listed although it has its own
    // digest, because its member digests are missing.
    EXPECT_EQ(SHA1Calculator::gamesNeedingHashes(games + QList<Game>{zipWithSingle}),
              (QList<Game>{upperZip, seven, missing, zipWithSingle}));

    QList<std::pair<int, int>> progress;
    bool progressOnMainThread = true;
    // waitFor runs an event loop until the task ends, so progress calls can arrive on this thread
    // meanwhile.
    const auto result = QCoro::waitFor(SHA1Calculator::calculateSHA1ForGames(games, [&](int done, int total) {
        progress.append({done, total});
        progressOnMainThread = progressOnMainThread && QThread::currentThread() == qApp->thread();
    }));

    // The total is 3, the games that need hashes, not the 6 handed in. The missing file counts as
    // done too, though it yields no digest.
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_TRUE(progressOnMainThread);
    // Keyed by game id. The zip gets the digest of the archive file itself here and those of its
    // members in arraySHA1s; the 7z gets only the former.
    EXPECT_EQ(result.singleSHA1s,
              (QHash<QUuid, QString>{{upperZip.id, independentSha1(ZipFixture::readFile(zip))},
                                     {seven.id, independentSha1("not really 7z")}}));
    EXPECT_EQ(result.arraySHA1s, (QHash<QUuid, QStringList>{{upperZip.id, {independentSha1(member)}}}));
}

TEST(SHA1Calculator, BatchWithNothingToDoReturnsAtOnce)
{
    Game done = GameBuilder()
                    .rom(QStringLiteral("/nonexistent/a.nes"))
                    .romSHA1(QStringLiteral("abc"))
                    .romSHA1s(QStringList{QStringLiteral("def")});
    for (const QList<Game>& games : {QList<Game>{}, QList<Game>{done}}) {
        int calls = 0;
        const auto result =
            QCoro::waitFor(SHA1Calculator::calculateSHA1ForGames(games, [&](int, int) { ++calls; }));
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(result.singleSHA1s.isEmpty());
        EXPECT_TRUE(result.arraySHA1s.isEmpty());
    }
}

TEST(SHA1Calculator, BatchOfManyGamesReportsEveryGameOnce)
{
    const TempTree tree;
    QList<Game> games;
    for (int i = 0; i < 40; ++i) {
        Game g = GameBuilder().rom(tree.file(QStringLiteral("NES/%1.nes").arg(i), QByteArray::number(i)));
        games.append(g);
    }
    QList<int> done;
    const auto result =
        QCoro::waitFor(SHA1Calculator::calculateSHA1ForGames(games, [&](int completed, int total) {
            EXPECT_EQ(total, 40);
            // No lock guards this list: it relies on progress arriving on one thread, as the batch
            // test with the zip checks.
            done.append(completed);
        }));
    QList<int> expected;
    for (int i = 1; i <= 40; ++i)
        expected.append(i);
    // The count must rise by one per call from 1 to 40, without a gap, repeat or swap, whatever
    // order the files finish in.
    EXPECT_EQ(done, expected);
    ASSERT_EQ(result.singleSHA1s.size(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(result.singleSHA1s.value(games[i].id), independentSha1(QByteArray::number(i)));
}
