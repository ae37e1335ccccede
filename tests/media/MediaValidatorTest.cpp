/*
 * Checks how a media file is judged by its bytes alone: the format they reveal, whether that
 * format is of an accepted kind, whether there are enough bytes and whether the structure is
 * whole. Builders make byte arrays, which most tests write to a TempTree and validate through the
 * file system. The outcome is a variant, either a ValidatedMedia with format and size or a
 * MediaValidationError, and is compared as one value. Sniffing, the checksum and the preview text
 * are called directly, without a file.
 */
#include "support/MediaPrinters.h"
#include "support/MediaSamples.h"

#include "media/MediaValidator.h"
#include "platform/LocalFileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/FileTree.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cerrno>

using namespace MediaSamples;
using Case = MediaValidationError::Case;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// A recognised format outside the accepted set gives wrongKind, not unrecognizedFormat, as with a
// PDF where only images are accepted.
const MediaKinds images{MediaKind::image};
const MediaKinds videos{MediaKind::video};
const MediaKinds documents{MediaKind::document};
const MediaKinds documentsAndImages{MediaKind::document, MediaKind::image};

// The file name has no extension, so the format can only come from the contents. Calls on one tree
// reuse the name, so the loops rely on tree.file replacing the earlier contents.
MediaValidationResult validateBytes(const TempTree& tree, const QByteArray& bytes,
                                    const MediaKinds& expecting)
{
    const QString path = tree.file(QStringLiteral("sample"), bytes);
    return MediaValidator::validate(path, expecting, LocalFileSystem::shared());
}

// Returns the variant and not a ValidatedMedia, so that one table column can hold both successes
// and errors.
MediaValidationResult valid(MediaFormat format, qint64 size)
{
    return ValidatedMedia{format, size};
}

// For the cases that carry no data. The errors with sizes, kinds or a preview are made by their
// own factories, since those values are compared too.
MediaValidationResult error(Case kind)
{
    return MediaValidationError::of(kind);
}

QByteArray html()
{
    // The mixed CR LF, LF, tab and lone CR exercise the preview. The CR LF pair uses two of the 80
    // previewed bytes but gives one space, so the expected text has 79 characters.
    QByteArray page("<!DOCTYPE html>\r\n<html>\n<head>\t<title>503 Service Unavailable</title></head>\r"
                    "<body>The server is busy, try again later.</body></html>\n");
    // The padding lifts the page above the 1024 byte minimum for images, so its size is no reason
    // to reject it.
    return page + QByteArray(2000, ' ');
}

QByteArray riffAvi()
{
    // The explicit length keeps the four NUL bytes of the size field; without it the array would
    // end after "RIFF".
    QByteArray bytes("RIFF\0\0\0\0AVI LIST", 16);
    return bytes + QByteArray(4096, '\0');
}

QByteArray pngWithoutEnd()
{
    const QByteArray png = image("png", 32, 32);
    // The closing IEND chunk has no data and so takes 12 bytes: 4 for the length, 4 for the type
    // and 4 for the CRC.
    return png.first(png.size() - 12);
}

QByteArray withRiffSize(QByteArray webp, quint32 size)
{
    // The RIFF size is a little-endian number at offset 4 and counts the bytes after the first 8.
    // Passing the whole file size therefore claims 8 bytes more than there are. The array is taken
    // by value, so the caller's sample stays intact.
    qToLittleEndian<quint32>(size, webp.data() + 4);
    return webp;
}

// A movie of exactly `size` bytes: ftyp, moov, then mdat filling the rest.
QByteArray movieOfSize(qsizetype size)
{
    const QByteArray head = ftyp("isom") + moov();
    // The 8 bytes are the header of the mdat box, 4 for its size and 4 for its type, so size must
    // be at least head.size() + 8.
    return head + box("mdat", QByteArray(size - head.size() - 8, '\0'));
}

} // namespace

TEST(MediaValidatorTest, SniffsTheContainerFromTheFirstBytes)
{
    // Bytes 8 to 11 decide within a container: "qt  " means mov, "isom" and "M4V " mean mp4, and
    // RIFF counts only with "WEBP" there. Twelve bytes are thus enough for a movie and eight are
    // not. The literals are split after \x14 because the f of "ftyp" is a hex digit and would be
    // read as part of the escape.
    const struct {
        QByteArray bytes;
        std::optional<MediaFormat> format;
    } cases[] = {
        {QByteArray("\x89PN", 3), std::nullopt},
        {QByteArray("\x89PNG\r\n\x1a\n", 8), MediaFormat::png},
        {QByteArray("\xff\xd8\xff\xe0", 4), MediaFormat::jpeg},
        {QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16), MediaFormat::webp},
        {QByteArray("RIFF\0\0\0\0AVI LIST", 16), std::nullopt},
        {QByteArray("\0\0\0\x14"
                    "ftypqt  \0\0\0\0",
                    16),
         MediaFormat::mov},
        {QByteArray("\0\0\0\x14"
                    "ftypisom\0\0\0\0",
                    16),
         MediaFormat::mp4},
        {QByteArray("\0\0\0\x14"
                    "ftypM4V ",
                    12),
         MediaFormat::mp4},
        {QByteArray("\0\0\0\x14"
                    "ftyp",
                    8),
         std::nullopt}, // too short for the brand
        {QByteArray("%PDF-1.7"), MediaFormat::pdf},
        {QByteArray("GIF89a\x01\0\x01\0", 10), std::nullopt},
        {QByteArray("<html>"), std::nullopt},
        // Only the first 16 bytes count.
        {QByteArray(16, ' ') + QByteArray("\x89PNG\r\n\x1a\n", 8), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaValidator::sniff(c.bytes), c.format) << c.bytes.toHex().constData();
}

TEST(MediaValidatorTest, CrcIsTheOneOfPngAndZlib)
{
    // The standard check value of this CRC, taken over the nine ASCII digits.
    EXPECT_EQ(MediaValidator::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(MediaValidator::crc32({}), 0u);
}

TEST(MediaValidatorTest, PreviewIsOneLineOfTheFirst80Bytes)
{
    // The bytes are read as UTF-8. CR LF becomes one space but two line feeds become two, and the
    // separators U+2028 and U+0085 become a space each. \x01 is replaced while \x7f is kept, an
    // invalid byte shows as U+FFFD, and spaces at the ends are not trimmed.
    const struct {
        QByteArray bytes;
        QString preview;
    } cases[] = {
        {"a\r\nb", QStringLiteral("a b")},
        {"a\rb\nc\td", QStringLiteral("a b c d")},
        {"a\n\nb", QStringLiteral("a  b")},
        {"a\x7f"
         "b\x01",
         QStringLiteral("a\x7f"
                        "b ")},
        {"\xe2\x80\xa8x\xc2\x85", QStringLiteral(" x ")},
        {"\xff"
         "ok",
         QStringLiteral("\uFFFDok")},
        {QByteArray(100, 'x'), QString(80, u'x')},
        {"  padded  ", QStringLiteral("  padded  ")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaValidator::printablePreview(c.bytes), c.preview) << c.bytes.toHex().constData();
}

TEST(MediaValidatorTest, JudgesFilesByTheirContent)
{
    TempTree tree;
    const QByteArray png = image("png", 32, 32);
    const QByteArray jpeg = image("jpeg", 64, 64);
    const QByteArray webp = image("webp", 64, 64);
    // Has to be shorter than 1000 bytes so that padding can bring it to 1023 and 1024, one below
    // the image minimum and exactly on it.
    const QByteArray smallPng = image("png", 8, 8);
    const QByteArray mov = movie("qt  ", {moov(), box("mdat", QByteArray(20000, '\0'))});
    const QByteArray moovAtEnd = movie("isom", {box("mdat", QByteArray(3 * MiB, '\0')), moov()});
    const QByteArray largeMediaData = movie("isom", {moov(), box("mdat", QByteArray(20000, '\0'), true)});
    // A size field of 0 means that the box runs to the end of the file, so this header is written
    // by hand with no real length in it.
    const QByteArray mediaDataToTheEnd =
        movie("isom", {moov(), QByteArray("\0\0\0\0mdat", 8) + QByteArray(20000, '\0')});
    // Below 1024 bytes these samples would be rejected as too small, and the rows about their
    // structure would prove nothing.
    ASSERT_GT(jpeg.size(), 1024);
    ASSERT_GT(webp.size(), 1024);
    ASSERT_LT(smallPng.size(), 1000);

    // The minimum is 512 bytes for a PDF, 1024 for an image and 10240 for a movie, each tried at
    // the limit and one below. Format and kind come before size: three bytes of a PNG are
    // unrecognized and a PDF of 100 bytes is the wrong kind, neither is too small. An image side
    // of 7 pixels is corrupt, while the padded 8 x 8 PNG passes.
    const struct {
        const char* name;
        QByteArray bytes;
        MediaKinds expecting;
        MediaValidationResult result;
    } cases[] = {
        {"empty file", {}, images, error(Case::empty)},
        {"three bytes", "\x89PN", images,
         MediaValidationError::unrecognizedFormat(QStringLiteral("\uFFFDPN"))},
        {"RIFF that is not WebP", riffAvi(), images,
         MediaValidationError::unrecognizedFormat(QStringLiteral("RIFF    AVI LIST") + QString(64, u' '))},
        {"GIF", "GIF89a" + QByteArray(2000, '\0'), images,
         MediaValidationError::unrecognizedFormat(QStringLiteral("GIF89a") + QString(74, u' '))},
        {"small PDF as image", pdf(100), images, MediaValidationError::wrongKind(images, MediaFormat::pdf)},
        {"PNG as video", png, videos, MediaValidationError::wrongKind(videos, MediaFormat::png)},
        {"PDF 511", pdf(511), documentsAndImages, MediaValidationError::tooSmall(511, 512)},
        {"PDF 512", pdf(512), documentsAndImages, valid(MediaFormat::pdf, 512)},
        {"PDF of any content", pdf(600), documents, valid(MediaFormat::pdf, 600)},
        {"PNG 1023", paddedPng(smallPng, 1023), images, MediaValidationError::tooSmall(1023, 1024)},
        {"PNG 1024", paddedPng(smallPng, 1024), images, valid(MediaFormat::png, 1024)},
        {"PNG 7 x 100", image("png", 7, 100), images, error(Case::corruptImage)},
        {"PNG 100 x 7", image("png", 100, 7), images, error(Case::corruptImage)},
        {"PNG", png, images, valid(MediaFormat::png, png.size())},
        {"PNG with bytes after its end", png + "trailing", images, valid(MediaFormat::png, png.size() + 8)},
        {"PNG without end chunk", pngWithoutEnd(), images, error(Case::corruptImage)},
        {"PNG header of 30000 x 30000", pngWithHeader(30000, 30000), images, error(Case::corruptImage)},
        {"JPEG", jpeg, images, valid(MediaFormat::jpeg, jpeg.size())},
        {"JPEG with bytes after its end", jpeg + QByteArray(100, 'x'), images,
         valid(MediaFormat::jpeg, jpeg.size() + 100)},
        {"JPEG without end marker", jpeg.first(jpeg.size() - 2) + QByteArray(5000, '\0'), images,
         error(Case::corruptImage)},
        {"WebP", webp, images, valid(MediaFormat::webp, webp.size())},
        {"WebP with trailing bytes", webp + "xx", images, valid(MediaFormat::webp, webp.size() + 2)},
        {"WebP shorter than its RIFF size", withRiffSize(webp, quint32(webp.size())), images,
         error(Case::corruptImage)},
        {"HTML page", html(), images,
         MediaValidationError::unrecognizedFormat(QStringLiteral(
             "<!DOCTYPE html> <html> <head> <title>503 Service Unavailable</title></head> <bo"))},
        {"MP4 10239", movieOfSize(10239), videos, MediaValidationError::tooSmall(10239, 10240)},
        {"MP4 10240", movieOfSize(10240), videos, valid(MediaFormat::mp4, 10240)},
        {"QuickTime", mov, videos, valid(MediaFormat::mov, mov.size())},
        {"movie header at the end of 3 MiB", moovAtEnd, videos, valid(MediaFormat::mp4, moovAtEnd.size())},
        {"media data in a 64-bit box", largeMediaData, videos,
         valid(MediaFormat::mp4, largeMediaData.size())},
        {"media data running to the end (size 0)", mediaDataToTheEnd, videos,
         valid(MediaFormat::mp4, mediaDataToTheEnd.size())},
        {"faststart movie cut inside its media data",
         movie("isom", {moov(), box("mdat", QByteArray(MiB, '\0'))}).first(MiB / 2), videos,
         error(Case::incompleteVideo)},
        {"movie without media data", movie("isom", {moov(), box("free", QByteArray(20000, '\0'))}), videos,
         error(Case::incompleteVideo)},
        {"movie without movie header", movie("isom", {box("mdat", QByteArray(20000, '\0'))}), videos,
         error(Case::incompleteVideo)},
        {"movie header only in the bytes of another box",
         movie("isom", {box("mdat", QByteArray(10000, '\0') + moov() + QByteArray(10000, '\0'))}), videos,
         error(Case::incompleteVideo)},
        {"box smaller than its header",
         movie("isom", {moov(), box("mdat", QByteArray(20000, '\0')),
                        QByteArray("\0\0\0\x04"
                                   "free",
                                   8)}),
         videos, error(Case::incompleteVideo)},
    };
    // A movie needs both moov and mdat as boxes of its own. A moov inside the mdat payload does
    // not count, and a final box that claims 4 bytes, less than its 8 byte header, spoils a movie
    // that has both.
    for (const auto& c : cases) {
        const MediaValidationResult result = validateBytes(tree, c.bytes, c.expecting);
        EXPECT_EQ(result, c.result) << c.name;
    }
}

TEST(MediaValidatorTest, MovieHeaderBetweenTheOldSearchWindowsIsFound)
{
    TempTree tree;
    // The header at 6 MiB of 12: outside the first and the last 4 MiB.
    const QByteArray bytes = movie("isom", {box("mdat", QByteArray(6 * MiB, '\0')), moov(),
                                            box("free", QByteArray(6 * MiB - 200, '\0'))});
    // Following the box sizes leads to the header wherever it lies: mdat takes 6 MiB + 8 bytes,
    // and moov starts right after it.
    EXPECT_EQ(validateBytes(tree, bytes, videos), valid(MediaFormat::mp4, bytes.size()));
}

TEST(MediaValidatorTest, MissingAndUnreadableFiles)
{
    TempTree tree;
    // A good image, so that the errors for this path below come from the faulty file systems and
    // not from its contents.
    const QString png = tree.file(QStringLiteral("cover.png"), image("png", 32, 32));
    FaultyFileSystem unstatable;
    unstatable.failInfo(png, EIO);
    FaultyFileSystem unreadable;
    unreadable.unreadable.insert(png);

    EXPECT_EQ(
        MediaValidator::validate(tree.path(QStringLiteral("absent.png")), images, LocalFileSystem::shared()),
        error(Case::fileMissing));
    EXPECT_EQ(
        MediaValidator::validate(tree.mkdir(QStringLiteral("folder")), images, LocalFileSystem::shared()),
        error(Case::fileMissing));
    // A failed query for the file's information is reported as empty, whereas a file that cannot
    // be read counts as missing, just like a folder.
    EXPECT_EQ(MediaValidator::validate(png, images, unstatable), error(Case::empty));
    EXPECT_EQ(MediaValidator::validate(png, images, unreadable), error(Case::fileMissing));
}

TEST(MediaValidatorTest, AFlippedByteInAnyPngChunkIsCorrupt)
{
    TempTree tree;
    const QByteArray png = image("png", 32, 32);
    // The intact image must pass first, or the failures below could have another cause.
    ASSERT_EQ(validateBytes(tree, png, images), valid(MediaFormat::png, png.size()));
    int chunks = 0;
    // Chunks start after the 8 byte signature, and each takes 12 bytes besides its data. IHDR at 8
    // has 13 data bytes, so its type is at 12, the middle of its data at 22, its CRC at 29 and the
    // next chunk at 33.
    for (qsizetype p = 8; p + 12 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + p);
        const QByteArray type = png.mid(p + 4, 4);
        QList<qsizetype> offsets{p + 4, p + 8 + length}; // type, CRC
        // A chunk without data, such as IEND, has no such byte; the offset would fall on its CRC,
        // which is in the list already.
        if (length > 0)
            offsets.append(p + 8 + length / 2); // data
        for (const qsizetype offset : offsets) {
            QByteArray flipped = png;
            flipped[offset] = char(flipped[offset] ^ 0x01);
            EXPECT_EQ(validateBytes(tree, flipped, images), error(Case::corruptImage))
                << type.constData() << " at " << offset;
        }
        ++chunks;
        p += 12 + length;
    }
    // A PNG has at least IHDR, IDAT and IEND, so fewer would mean that the walk stopped early.
    EXPECT_GE(chunks, 3);
}

TEST(MediaValidatorTest, NoFormatValidatesWhenCutShort)
{
    TempTree tree;
    const struct {
        const char* name;
        QByteArray bytes;
        MediaKinds expecting;
    } cases[] = {
        {"png", image("png", 48, 48), images},
        {"jpeg", image("jpeg", 96, 96), images},
        {"webp", image("webp", 96, 96), images},
        {"mp4 faststart", movie("isom", {moov(), box("mdat", QByteArray(40000, '\x02'))}), videos},
        {"mp4", movie("isom", {box("mdat", QByteArray(40000, '\x02')), moov()}), videos},
        {"mov", movie("qt  ", {box("wide", {}), box("mdat", QByteArray(40000, '\x02')), moov()}), videos},
    };
    for (const auto& c : cases) {
        const qsizetype size = c.bytes.size();
        // Only a sample that passes whole shows that the cut is what makes it fail.
        ASSERT_TRUE(std::holds_alternative<ValidatedMedia>(validateBytes(tree, c.bytes, c.expecting)))
            << c.name;
        for (int step = 0; step < 40; ++step) {
            // Multiplying first keeps the fraction: 1010 bytes at step 1 give 25. Step 0 is the
            // empty file, and step 39 still drops about a fortieth.
            const qsizetype cut = size * step / 40;
            EXPECT_TRUE(std::holds_alternative<MediaValidationError>(
                validateBytes(tree, c.bytes.first(cut), c.expecting)))
                << c.name << " cut at " << cut;
        }
        // The steps above miss the last bytes. Taking 1 or 2 breaks or removes the two byte JPEG
        // end marker, and taking 13 removes the 12 byte PNG end chunk and one byte more.
        for (const qsizetype cut : {size - 1, size - 2, size - 5, size - 13}) {
            EXPECT_TRUE(std::holds_alternative<MediaValidationError>(
                validateBytes(tree, c.bytes.first(cut), c.expecting)))
                << c.name << " cut at " << cut;
        }
    }
}
