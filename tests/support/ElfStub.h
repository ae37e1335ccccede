#pragma once

#include <QByteArray>
#include <QtEndian>

// The start of an ELF file, enough for header checks: a 64-byte file header and zero padding.
namespace ElfStub {

struct Header {
    char elfClass = 2;     // 64-bit
    char data = 1;         // little-endian
    quint16 type = 3;      // 2 program, 3 shared object (libraries and PIE programs)
    quint16 machine = 62;  // x86-64; 183 is arm64
    qint64 headersEnd = 0; // where the section header table ends; 0 for none
};

inline QByteArray bytes(const Header& header, qint64 size)
{
    QByteArray data(size, '\0');
    data.replace(0, 4,
                 QByteArray("\x7f"
                            "ELF"));
    data[4] = header.elfClass;
    data[5] = header.data;
    data[6] = 1;
    qToLittleEndian<quint16>(header.type, data.data() + 16);
    qToLittleEndian<quint16>(header.machine, data.data() + 18);
    if (header.headersEnd > 0) {
        constexpr quint16 entrySize = 64;
        qToLittleEndian<quint64>(quint64(header.headersEnd - entrySize), data.data() + 40);
        qToLittleEndian<quint16>(entrySize, data.data() + 58);
        qToLittleEndian<quint16>(1, data.data() + 60);
    }
    return data;
}

} // namespace ElfStub
