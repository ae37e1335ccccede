/*
 * Reads a file's first 64 bytes and, if magic, class and byte order fit, takes the other values
 * from their fixed offsets.
 */
#include "platform/ElfInspector.h"

#include <QFile>
#include <QtEndian>

#include <limits>

namespace ElfInspector {
namespace {
constexpr qint64 headerSize = 64; // the ELF64 file header
constexpr char elfClass64 = 2;
constexpr char littleEndianData = 1;
} // namespace

QString architectureName(quint16 machine)
{
    switch (machine) {
    case 62:
        return QStringLiteral("x86_64");
    case 183:
        return QStringLiteral("arm64");
    default:
        // Machine 243, for example, gives "cpu-f3".
        return QStringLiteral("cpu-") + QString::number(machine, 16);
    }
}

std::optional<Info> inspect(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = file.read(headerSize);
    if (header.size() < headerSize)
        return std::nullopt;
    // The literal is split because the E would otherwise be read as another hex digit of the
    // escape.
    if (!header.startsWith("\x7f"
                           "ELF") ||
        header[4] != elfClass64 || header[5] != littleEndianData)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    Info info;
    info.fileType = qFromLittleEndian<quint16>(bytes + 16);
    info.architecture = architectureName(qFromLittleEndian<quint16>(bytes + 18));
    const quint64 sectionHeaders = qFromLittleEndian<quint64>(bytes + 40);
    // Entry size times entry count: 64 * 30 = 1920, so a table at offset 10000 ends at 11920.
    const quint64 tableSize =
        quint64(qFromLittleEndian<quint16>(bytes + 58)) * qFromLittleEndian<quint16>(bytes + 60);
    // Compared by subtraction so that the sum cannot wrap; if it exceeds qint64, endOffset stays
    // 0.
    if (sectionHeaders <= quint64(std::numeric_limits<qint64>::max()) - tableSize)
        info.endOffset = qint64(sectionHeaders + tableSize);
    return info;
}
} // namespace ElfInspector
