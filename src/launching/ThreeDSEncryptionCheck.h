#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

// Whether a Nintendo 3DS card image may start. A dump whose program is still encrypted cannot
// run; a decrypted dump whose no-crypto flag was left unset is repaired in place (one byte).
struct ThreeDSEncryptionCheck {
    enum class Result {
        ok,         // not encrypted, not a card image this check understands, or repaired
        encrypted,  // the program content is encrypted
        writeDenied // the repair was needed but could not be written
    };
    Result result = Result::ok;
    QString writeError; // with writeDenied: the write error's description

    bool operator==(const ThreeDSEncryptionCheck&) const = default;
};

// The four bytes at offset as an unsigned little-endian number; offset + 4 must lie within bytes.
quint32 littleEndian32(QByteArrayView bytes, qsizetype offset);

// Writes one byte at offset into an existing file without truncating it; the error's
// description on failure.
using ByteWriter = std::function<std::optional<QString>(const QString& path, qint64 offset, char byte)>;
std::optional<QString> writeByteInPlace(const QString& path, qint64 offset, char byte);

// Reads at most two 512-byte headers and eight bytes of the file and writes at most one byte.
ThreeDSEncryptionCheck check3DSEncryption(const QString& romPath, const ByteWriter& write = writeByteInPlace);
