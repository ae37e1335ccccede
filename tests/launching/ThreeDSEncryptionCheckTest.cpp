/*
 * Builds small card images in memory, writes them to a temporary folder and checks what
 * check3DSEncryption() reports, which bytes it changes and what it logs. The change goes through a
 * writer that returns nothing on success or an error text. Tests pass their own writer to count,
 * forbid or fail the write; without one, the file on disk is really changed. The last tests cover
 * the number reader and the byte writer on their own.
 */
#include "launching/ThreeDSEncryptionCheck.h"

#include "support/LogRecorder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

namespace {
using Result = ThreeDSEncryptionCheck::Result;

// A card image: the card header, partition 0 at `partitionUnits` media units, its header with
// the flags byte and the ExeFS fields, and the ExeFS's first bytes.
struct CardImage {
    // Positions and sizes are in units of 512 bytes. By default the partition starts at 4 * 512 =
    // 2048, the ExeFS two units later at 3072, and the image ends after 4 + 2 + 3 = 9 units, at
    // 4608.
    quint32 partitionUnits = 4;
    char flags7 = 0x01;
    quint32 exeFsUnits = 2;
    quint32 exeFsSize = 3;
    QByteArray exeFsStart = QByteArray(".code\0\0\0", 8);
    QByteArray cardMagic = "NCSD";
    QByteArray partitionMagic = "NCCH";

    QByteArray bytes() const
    {
        // The filler is not zero, so a field read from the wrong place does not pass for an empty
        // one.
        QByteArray image((partitionUnits + exeFsUnits + exeFsSize) * 512, '\x5a');
        // Both magics must be exactly four bytes long; another length would shift everything
        // behind them.
        image.replace(256, 4, cardMagic);
        qToLittleEndian<quint32>(partitionUnits, image.data() + 288);
        const qsizetype partition = qsizetype(partitionUnits) * 512;
        image.replace(partition + 256, 4, partitionMagic);
        image[partition + 399] = flags7;
        qToLittleEndian<quint32>(exeFsUnits, image.data() + partition + 416);
        qToLittleEndian<quint32>(exeFsSize, image.data() + partition + 420);
        // The ExeFS position counts from the start of the partition, not of the file.
        image.replace(partition + qsizetype(exeFsUnits) * 512, exeFsStart.size(), exeFsStart);
        return image;
    }
};

class ThreeDSEncryptionCheckTest : public ::testing::Test {
  protected:
    // The name is the same each time, so a new image replaces the last one. The file is closed on
    // return, so its bytes are on disk before the check opens it.
    QString writeRom(const QByteArray& bytes)
    {
        const QString path = folder.filePath(QStringLiteral("Game.3ds"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    LogRecorder log{"com.zorvane.core"};
};
} // namespace

TEST_F(ThreeDSEncryptionCheckTest, UnrecognisedOrEncryptedFilesAreLeftAlone)
{
    // Takes the default image, which has the flag clear and a readable ".code" name, and lets the
    // case alter one thing.
    const auto with = [](auto change) {
        CardImage image;
        change(image);
        return image.bytes();
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        Result expected;
    };
    // Files that are not recognised give ok, just like those whose flag is set. The cuts are
    // chosen to end inside a structure: 511 is one byte short of the card header, 2148 ends before
    // the partition's magic at 2304, and 3076 leaves four of the eight name bytes. The value 0x05
    // contains the bit 0x04 that marks the flag as set.
    const QList<Case> cases = {
        {"empty file", {}, Result::ok},
        {"shorter than a header", CardImage().bytes().left(511), Result::ok},
        {"not a card image", with([](CardImage& i) { i.cardMagic = "NCSE"; }), Result::ok},
        {"partition beyond the end", CardImage().bytes().left(4 * 512 + 100), Result::ok},
        {"no partition header", with([](CardImage& i) { i.partitionMagic = "NCCX"; }), Result::ok},
        {"flag already set", with([](CardImage& i) { i.flags7 = 0x05; }), Result::ok},
        {"encrypted program",
         with([](CardImage& i) { i.exeFsStart = QByteArray("\x91\x02\xaa\x10\x00\x00\x00\x00", 8); }),
         Result::encrypted},
        {"name without its zero bytes", with([](CardImage& i) { i.exeFsStart = QByteArray(".codeXYZ", 8); }),
         Result::encrypted},
        {"empty ExeFS", with([](CardImage& i) { i.exeFsSize = 0; }), Result::encrypted},
        {"ExeFS beyond the end", CardImage().bytes().left(6 * 512 + 4), Result::encrypted},
    };
    int writes = 0;
    // This writer claims success without writing, so neither the result nor the file would reveal
    // an unwanted call. The counter does.
    const ByteWriter countingWriter = [&](const QString&, qint64, char) -> std::optional<QString> {
        ++writes;
        return std::nullopt;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeRom(c.bytes);
        // The outer parentheses keep the macro from splitting the braces at their comma.
        EXPECT_EQ(check3DSEncryption(path, countingWriter), (ThreeDSEncryptionCheck{c.expected, {}}));
        EXPECT_EQ(read(path), c.bytes);
    }
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(check3DSEncryption(folder.filePath(QStringLiteral("missing.3ds"))), ThreeDSEncryptionCheck{});
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(ThreeDSEncryptionCheckTest, DecryptedDumpGetsExactlyItsFlagFixed)
{
    CardImage image;
    // Another bit, 0x20, is set as well, to show that the repair adds to the byte instead of
    // replacing it: 0x21 becomes 0x25.
    image.flags7 = 0x21;
    const QByteArray before = image.bytes();
    const QString path = writeRom(before);

    EXPECT_EQ(check3DSEncryption(path), ThreeDSEncryptionCheck{});
    const QByteArray after = read(path);
    ASSERT_EQ(after.size(), before.size());
    QList<qsizetype> changed;
    for (qsizetype i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            changed.append(i);
    // The one changed byte is at 2048 + 399 = 2447, the flags byte of the partition.
    EXPECT_EQ(changed, QList<qsizetype>{4 * 512 + 399});
    EXPECT_EQ(after[4 * 512 + 399], char(0x25));
    EXPECT_EQ(log.lines(QtInfoMsg),
              QStringList{QStringLiteral(
                  "🔓 [RA Launch] Decrypted 3DS dump had the NoCrypto flag unset, fixed: Game.3ds")});

    // Checked again, the flag is found set and nothing is written.
    const ByteWriter refuse = [](const QString&, qint64, char) -> std::optional<QString> {
        ADD_FAILURE() << "wrote again";
        return std::nullopt;
    };
    EXPECT_EQ(check3DSEncryption(path, refuse), ThreeDSEncryptionCheck{});
}

TEST_F(ThreeDSEncryptionCheckTest, FailedRepairIsReported)
{
    const QByteArray bytes = CardImage().bytes();
    const QString path = writeRom(bytes);
    // Stays at -1 if the writer is never called.
    qint64 offset = -1;
    const ByteWriter readOnlyVolume = [&](const QString&, qint64 at, char) -> std::optional<QString> {
        offset = at;
        return QStringLiteral("Read-only file system");
    };
    // The writer's error text is passed on unchanged, both in the result and in the log line
    // below.
    EXPECT_EQ(check3DSEncryption(path, readOnlyVolume),
              (ThreeDSEncryptionCheck{Result::writeDenied, QStringLiteral("Read-only file system")}));
    EXPECT_EQ(offset, 4 * 512 + 399);
    EXPECT_EQ(read(path), bytes);
    EXPECT_EQ(log.lines(QtCriticalMsg),
              QStringList{QStringLiteral(
                  "⚠️ [RA Launch] Could not fix the NoCrypto flag of Game.3ds: Read-only file system")});
}

TEST(ThreeDSEncryptionCheck, LittleEndian32)
{
    // The lowest address holds the lowest byte. Offset 1 shows that a number need not start at a
    // multiple of four, and offset 4 reads the last four of the eight bytes.
    const QByteArray bytes("\x01\x02\x03\x04\xff\xff\xff\xff", 8);
    EXPECT_EQ(littleEndian32(bytes, 0), 0x04030201u);
    EXPECT_EQ(littleEndian32(bytes, 1), 0xff040302u);
    EXPECT_EQ(littleEndian32(bytes, 4), 0xffffffffu);
}

TEST(ThreeDSEncryptionCheck, ByteWriterChangesOneByteOfAnExistingFileOnly)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("rom.3ds"));
    {
        // The inner block closes the file, so its bytes are written out before the next call opens
        // it by path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("abcdef");
    }
    // No value means success. The byte at index 2, "c", is replaced and the length stays at six.
    EXPECT_EQ(writeByteInPlace(path, 2, 'X'), std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("abXdef"));

    // A ROM that vanished is not recreated around the byte.
    const QString gone = folder.filePath(QStringLiteral("gone.3ds"));
    // Opening a file for writing normally creates it when it is missing, so this case must come
    // back as an error and leave nothing behind.
    EXPECT_NE(writeByteInPlace(gone, 399, 'X'), std::nullopt);
    EXPECT_FALSE(QFile::exists(gone));
}
