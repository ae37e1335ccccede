/*
 * Validation runs from cheap to costly and stops at the first failure: the file's entry and size,
 * then its first bytes, then the checks for the kind those bytes show. Videos are walked box by
 * box with small reads, while images are loaded whole, checked for completeness and then decoded.
 * The helpers rely on what ran before them: the PNG check, for one, skips the signature without
 * looking at it, since sniffing has already matched it. The CRC table and the raised image
 * allocation limit are set up on first use and then serve the whole process.
 */
#include "media/MediaValidator.h"

#include "platform/FileSystem.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <array>
#include <mutex>

namespace {

constexpr qsizetype sniffLength = 16;
// The end marker is searched for in a tail of this length, so a JPEG with some bytes appended
// after its marker still passes.
constexpr qsizetype jpegTailLength = 4096;
constexpr qsizetype previewLength = 80;
// A real file has a handful of top-level boxes, a fragmented one some hundreds.
constexpr int maximumTopLevelBoxes = 10000;

// Entry i is the CRC remainder of the single byte i, worked out bit by bit from the lowest. For
// 128, seven shifts bring the set bit down to 1 and the eighth step gives 0xEDB88320.
const std::array<quint32, 256>& crcTable()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int step = 0; step < 8; ++step)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            entries[i] = c;
        }
        return entries;
    }();
    return table;
}

// Does no bounds check: the caller makes sure that four bytes follow `at`.
quint32 bigEndian32(QByteArrayView bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(bytes.data() + at);
}

// Qt's limit is process-wide and by default below what a 100-megapixel image needs.
void raiseAllocationLimitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const int neededMegabytes = int(MediaValidator::maximumImagePixels * 4 / (1024 * 1024)) + 1;
        // At four bytes a pixel, 100,000,000 pixels come to 381 whole megabytes, plus one for the
        // remainder: 382. A limit already above that is kept.
        if (QImageReader::allocationLimit() < neededMegabytes)
            QImageReader::setAllocationLimit(neededMegabytes);
    });
}

// Null stands for a format that is not decoded as an image; decodesCompletely() then fails.
const char* decoderFormat(MediaFormat format)
{
    switch (format) {
    case MediaFormat::png:
        return "png";
    case MediaFormat::jpeg:
        return "jpeg";
    case MediaFormat::webp:
        return "webp";
    default:
        return nullptr;
    }
}

} // namespace

namespace MediaValidator {

MediaValidationResult validate(const QString& path, const MediaKinds& expecting, const FileSystem& fileSystem)
{
    using Case = MediaValidationError::Case;
    const FileResult<FileSystem::Info> info = fileSystem.info(path, FileSystem::Links::follow);
    if (!info.ok()) {
        // Any lookup error other than an absent path is reported as empty; a path that is not a
        // regular file is reported as missing.
        if (info.error().kind() == FileError::Kind::absent)
            return MediaValidationError::of(Case::fileMissing);
        return MediaValidationError::of(Case::empty);
    }
    if (info->type != FileSystem::Info::Type::file)
        return MediaValidationError::of(Case::fileMissing);
    const qint64 size = info->size;
    if (size < 1)
        return MediaValidationError::of(Case::empty);

    const FileResult<QByteArray> head = fileSystem.readRange(path, 0, headLength);
    if (!head.ok())
        return MediaValidationError::of(Case::fileMissing);
    const std::optional<MediaFormat> format = sniff(*head);
    if (!format)
        return MediaValidationError::unrecognizedFormat(printablePreview(*head));
    const MediaKind kind = mediaKind(*format);
    // The kind is compared before the size, so a 300-byte PDF where an image is expected gives
    // wrongKind, not tooSmall.
    if (!expecting.contains(kind))
        return MediaValidationError::wrongKind(expecting, *format);

    switch (kind) {
    case MediaKind::document:
        if (size < minimumDocumentBytes)
            return MediaValidationError::tooSmall(size, minimumDocumentBytes);
        break;
    case MediaKind::video:
        if (size < minimumVideoBytes)
            return MediaValidationError::tooSmall(size, minimumVideoBytes);
        if (!topLevelBoxesComplete(path, size, fileSystem))
            return MediaValidationError::of(Case::incompleteVideo);
        break;
    case MediaKind::image: {
        if (size < minimumImageBytes)
            return MediaValidationError::tooSmall(size, minimumImageBytes);
        const FileResult<QByteArray> bytes = fileSystem.readAll(path);
        if (!bytes.ok())
            return MediaValidationError::of(Case::corruptImage);
        // The last branch takes every image format besides PNG and JPEG, so a new one needs its
        // own check here and a name in decoderFormat().
        const bool intact = *format == MediaFormat::png    ? pngChunksAreIntact(*bytes)
                            : *format == MediaFormat::jpeg ? jpegEndsWithEOI(*bytes)
                                                           : webpSizeMatches(*bytes);
        // The structural check goes first, so a file cut short is mostly turned away without the
        // cost of decoding it.
        if (!intact || !decodesCompletely(*bytes, *format))
            return MediaValidationError::of(Case::corruptImage);
        break;
    }
    }
    return ValidatedMedia{*format, size};
}

std::optional<MediaFormat> sniff(QByteArrayView bytes)
{
    const QByteArrayView head = bytes.first(qMin(bytes.size(), sniffLength));
    if (head.size() < 4)
        return std::nullopt;
    if (head.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return MediaFormat::png;
    if (head.startsWith(QByteArrayView("\xff\xd8\xff", 3)))
        return MediaFormat::jpeg;
    // RIFF has its size in bytes 4 to 7 and the form type at 8. An MP4 or QuickTime file has the
    // box size first, then "ftyp", then the brand at 8; each brand but "qt  " counts as MP4.
    if (head.size() >= 12) {
        if (head.first(4) == "RIFF" && head.sliced(8, 4) == "WEBP")
            return MediaFormat::webp;
        if (head.sliced(4, 4) == "ftyp")
            return head.sliced(8, 4) == "qt  " ? MediaFormat::mov : MediaFormat::mp4;
    }
    if (head.startsWith("%PDF-"))
        return MediaFormat::pdf;
    return std::nullopt;
}

bool pngChunksAreIntact(QByteArrayView bytes)
{
    const qint64 n = bytes.size();
    if (n < 21)
        return false;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC over type and data.
    // With 13 data bytes at p = 8, the CRC covers bytes 12 to 28 and is stored at 29, and the next
    // chunk starts at 33. Bytes after "IEND" are not looked at.
    for (qint64 p = 8;;) {
        if (n < p + 12)
            return false;
        const qint64 length = bigEndian32(bytes, p);
        const qint64 end = p + 12 + length;
        if (n < end)
            return false;
        if (crc32(bytes.sliced(p + 4, length + 4)) != bigEndian32(bytes, p + 8 + length))
            return false;
        if (bytes.sliced(p + 4, 4) == "IEND")
            return true;
        p = end;
    }
}

bool jpegEndsWithEOI(QByteArrayView bytes)
{
    const QByteArrayView tail = bytes.last(qMin(bytes.size(), jpegTailLength));
    return tail.size() >= 2 && tail.contains(QByteArrayView("\xff\xd9", 2));
}

bool webpSizeMatches(QByteArrayView bytes)
{
    if (bytes.size() < 12)
        return false;
    const quint32 riffSize = qFromLittleEndian<quint32>(bytes.data() + 4);
    // The size field leaves out the first 8 bytes: 4992 fits a file of 5000 bytes, 4993 does not.
    // The sum is made in 64 bits, as it could wrap in 32.
    return quint64(bytes.size()) >= quint64(riffSize) + 8;
}

bool decodesCompletely(const QByteArray& bytes, MediaFormat format)
{
    const char* name = decoderFormat(format);
    if (!name)
        return false;
    raiseAllocationLimitOnce();
    QBuffer buffer;
    // The data has to be set before the buffer is opened; QBuffer ignores setData() on an open
    // one.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The sniffed format only: without its plugin (WebP) the file fails, never passes as another.
    QImageReader reader(&buffer, name);
    reader.setAutoDetectImageFormat(false);
    const QSize declared = reader.size();
    // The product needs 64 bits: 50,000 x 50,000 overflows an int. An image of 10,000 x 10,000 is
    // just allowed.
    if (!declared.isValid() || qint64(declared.width()) * declared.height() > maximumImagePixels)
        return false;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return false;
    return image.width() >= minimumImageSide && image.height() >= minimumImageSide;
}

bool topLevelBoxesComplete(const QString& path, qint64 size, const FileSystem& fileSystem)
{
    bool movie = false;
    bool mediaData = false;
    qint64 position = 0;
    for (int boxes = 0; position < size; ++boxes) {
        if (boxes == maximumTopLevelBoxes || size - position < 8)
            return false;
        // Only the header is read, never the box's content, so the cost depends on the number of
        // boxes and not on the file's size. The last box may give fewer than 16 bytes.
        const FileResult<QByteArray> header = fileSystem.readRange(path, position, 16);
        if (!header.ok() || header->size() < 8)
            return false;
        quint64 boxSize = bigEndian32(*header, 0);
        quint64 headerSize = 8;
        // A size of 1 means that the real size follows as 64 bits after the type.
        if (boxSize == 1) {
            if (header->size() < 16)
                return false;
            boxSize = qFromBigEndian<quint64>(header->constData() + 8);
            headerSize = 16;
        } else if (boxSize == 0) {
            boxSize = quint64(size - position); // runs to the end of the file
        }
        // The lower bound keeps the walk moving forward, the upper one finds a cut-off file: in
        // 20,000 bytes, a box at 5032 that claims 20,000 has only 14,968 left. It also keeps the
        // cast to qint64 below in range.
        if (boxSize < headerSize || boxSize > quint64(size - position))
            return false;
        const QByteArrayView type = QByteArrayView(*header).sliced(4, 4);
        movie = movie || type == "moov";
        mediaData = mediaData || type == "mdat";
        position += qint64(boxSize);
    }
    return movie && mediaData;
}

QString printablePreview(QByteArrayView bytes)
{
    // The cut may fall inside a UTF-8 character, which then shows as a replacement character.
    const QString text = QString::fromUtf8(bytes.first(qMin(bytes.size(), previewLength)));
    QString preview;
    preview.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i; // CR LF is one line break
        const bool lineBreak = c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == QChar(0x85) ||
                               c == QChar(0x2028) || c == QChar(0x2029);
        // Control characters become spaces too, so "<html>\r\n\t<head>" turns into "<html>", two
        // spaces and "<head>".
        preview.append(lineBreak || c.unicode() < 0x20 ? QChar(u' ') : c);
    }
    return preview;
}

quint32 crc32(QByteArrayView bytes)
{
    const std::array<quint32, 256>& table = crcTable();
    // Starting from all ones makes leading zero bytes count. With the final inversion, empty input
    // gives 0.
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

} // namespace MediaValidator
