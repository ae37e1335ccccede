/*
 * Decides whether a card dump is still encrypted, and sets the flag in a decrypted one whose
 * header says otherwise. check3DSEncryption reads the card header, follows it to a partition
 * header and compares the start of the program area with the expected plain bytes. It only reads
 * the dump itself; the change goes through the ByteWriter it is given.
 */
#include "launching/ThreeDSEncryptionCheck.h"

#include "core/AppLog.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <limits>

namespace {
constexpr qint64 mediaUnit = 512;
constexpr qsizetype magicOffset = 256;
constexpr qsizetype partitionOffsetField = 288;
constexpr qsizetype flagsByte7 = 399;
constexpr char noCryptoFlag = 4;
constexpr qsizetype exeFsOffsetField = 416;
constexpr qsizetype exeFsSizeField = 420;
// The length is given because a view made from the literal alone would end at the first zero byte.
constexpr QByteArrayView decryptedExeFsStart{".code\0\0\0", 8};

// Exactly `size` bytes at `offset`, or nothing.
std::optional<QByteArray> readExactly(QFile& file, quint64 offset, qint64 size)
{
    // The limit is tested before the cast, which would turn a larger value negative. Seeking past
    // the end can succeed; the short read below then gives nothing.
    if (offset > quint64(std::numeric_limits<qint64>::max()) || !file.seek(qint64(offset)))
        return std::nullopt;
    QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        return std::nullopt;
    return bytes;
}

void logErrorLine(const QString& text)
{
    const QLoggingCategory& category = AppLog::core().category();
    if (category.isCriticalEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).critical().noquote() << text;
}
} // namespace

// Does no range check: four bytes must exist at the offset. The headers read here have 512 bytes,
// and the furthest field ends at 420 + 4.
quint32 littleEndian32(QByteArrayView bytes, qsizetype offset)
{
    return qFromLittleEndian<quint32>(bytes.data() + offset);
}

std::optional<QString> writeByteInPlace(const QString& path, qint64 offset, char byte)
{
    QFile file(path);
    // ReadWrite keeps the rest of the file, where WriteOnly would truncate it. Unbuffered, a
    // failed write shows in the result of write itself.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered) ||
        !file.seek(offset) || file.write(&byte, 1) != 1)
        return file.errorString();
    return std::nullopt;
}

ThreeDSEncryptionCheck check3DSEncryption(const QString& romPath, const ByteWriter& write)
{
    using Result = ThreeDSEncryptionCheck::Result;
    quint64 partition = 0;
    char flags = 0;
    {
        QFile file(romPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const std::optional<QByteArray> card = readExactly(file, 0, mediaUnit);
        if (!card || card->mid(magicOffset, 4) != "NCSD")
            return {};
        // Widened before multiplying: a field of 8388608 times 512 is 4 GiB, which would wrap to 0
        // in 32 bits.
        partition = quint64(littleEndian32(*card, partitionOffsetField)) * mediaUnit;
        const std::optional<QByteArray> header = readExactly(file, partition, mediaUnit);
        if (!header || header->mid(magicOffset, 4) != "NCCH")
            return {};
        flags = header->at(flagsByte7);
        if (flags & noCryptoFlag)
            return {};
        const quint32 exeFsOffset = littleEndian32(*header, exeFsOffsetField);
        // With no program area to compare, the unset flag is believed.
        if (littleEndian32(*header, exeFsSizeField) == 0)
            return {Result::encrypted, {}};
        // The offset counts units from the partition: for a partition at 16384 and an offset of
        // 10, (32 + 10) * 512 = 21504.
        const std::optional<QByteArray> exeFs =
            readExactly(file, (partition / mediaUnit + exeFsOffset) * mediaUnit, decryptedExeFsStart.size());
        if (!exeFs || *exeFs != decryptedExeFsStart)
            return {Result::encrypted, {}};
    }

    // The program is readable, so the dump is decrypted but flagged as encrypted.
    const QString name = QFileInfo(romPath).fileName();
    // Only one bit changes: flags of 1 become 5. The block above has closed its file before this
    // write.
    if (const std::optional<QString> error =
            write(romPath, qint64(partition) + flagsByte7, char(flags | noCryptoFlag))) {
        logErrorLine(QStringLiteral("⚠️ [RA Launch] Could not fix the NoCrypto flag of ") + name +
                     QStringLiteral(": ") + *error);
        return {Result::writeDenied, *error};
    }
    AppLog::core().info(
        QStringLiteral("🔓 [RA Launch] Decrypted 3DS dump had the NoCrypto flag unset, fixed: ") + name);
    return {};
}
