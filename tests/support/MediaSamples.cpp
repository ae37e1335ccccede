/*
 * Makes small media files in memory, so tests need no fixtures on disk. Images go through
 * QImageWriter, while PNG chunks, MP4 boxes and PDF bytes are put together by hand. The hand-made
 * formats nest: pngWithHeader joins pngChunk results and grows them with paddedPng, and movie puts
 * ftyp before boxes made with box or moov. Lengths and sizes are written big-endian, as both
 * formats ask.
 */
#include "support/MediaSamples.h"

#include "media/MediaValidator.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtEndian>

namespace MediaSamples {

QByteArray image(const char* format, int width, int height, quint32 seed)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, random.generate() | 0xFF000000u);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(90);
    writer.write(picture);
    return buffer.data();
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    chunk += type + data;
    QByteArray crc(4, '\0');
    // The CRC covers type and data but not the length.
    qToBigEndian<quint32>(MediaValidator::crc32(QByteArray(type + data)), crc.data());
    return chunk + crc;
}

QByteArray paddedPng(const QByteArray& png, qsizetype size)
{
    // An empty chunk costs 12 bytes: length, type and CRC at 4 each. Growing 100 bytes to 2048
    // takes 2048 - 100 - 12 = 1936 text bytes.
    const qsizetype text = size - png.size() - 12;
    Q_ASSERT(text >= 0);
    const QByteArray end = png.last(12);
    return png.first(png.size() - 12) + pngChunk("tEXt", QByteArray(text, 'a')) + end;
}

QByteArray pngWithHeader(quint32 width, quint32 height)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8;                                                    // bit depth
    header[9] = 2;                                                    // RGB
    // qCompress puts a 4-byte length before the zlib stream, which a PNG must not have.
    const QByteArray pixels = qCompress(QByteArray(64, '\0')).mid(4); // zlib stream
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
                           pngChunk("IDAT", pixels) + pngChunk("IEND", {});
    return paddedPng(png, 2048);
}

QByteArray box(const QByteArray& type, const QByteArray& payload, bool largeSize)
{
    QByteArray head(largeSize ? 16 : 8, '\0');
    if (largeSize) {
        // A 32-bit size of 1 says that the real size follows the type as 64 bits, hence the
        // 16-byte head.
        qToBigEndian<quint32>(1, head.data());
        qToBigEndian<quint64>(quint64(payload.size() + 16), head.data() + 8);
    } else {
        qToBigEndian<quint32>(quint32(payload.size() + 8), head.data());
    }
    // Needs a four-byte type; another length would shift the payload.
    head.replace(4, 4, type);
    return head + payload;
}

QByteArray ftyp(const QByteArray& brand)
{
    return box("ftyp", brand + QByteArray("\0\0\0\0", 4) + brand);
}

QByteArray moov()
{
    // 100 bytes plus two 8-byte heads make 116.
    return box("moov", box("mvhd", QByteArray(100, '\x01')));
}

QByteArray movie(const QByteArray& brand, const QList<QByteArray>& boxes)
{
    QByteArray bytes = ftyp(brand);
    for (const QByteArray& part : boxes)
        bytes += part;
    return bytes;
}

QByteArray pdf(qsizetype size)
{
    QByteArray bytes("%PDF-1.4\n");
    return bytes + QByteArray(size - bytes.size(), ' ');
}

} // namespace MediaSamples
