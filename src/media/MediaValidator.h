#pragma once

#include "media/MediaFormat.h"
#include "media/MediaValidationError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <variant>

class FileSystem;

// A media file that passed validation.
struct ValidatedMedia {
    MediaFormat format = MediaFormat::png;
    qint64 byteCount = 0; // as the file system reported it

    friend bool operator==(const ValidatedMedia&, const ValidatedMedia&) = default;
};

using MediaValidationResult = std::variant<ValidatedMedia, MediaValidationError>;

// Judges a downloaded media file by its content alone: the container from its first bytes, the
// kind the caller expects, a minimum size per kind and a completeness check per format. The
// server's name, extension and content type are never looked at. Stateless; any thread.
namespace MediaValidator {

inline constexpr qint64 headLength = 4096;
inline constexpr qint64 minimumImageBytes = 1024;
inline constexpr qint64 minimumVideoBytes = 10240;
inline constexpr qint64 minimumDocumentBytes = 512;
inline constexpr int minimumImageSide = 8;
// Larger images are refused from their header, before any pixel is decoded.
inline constexpr qint64 maximumImagePixels = 100'000'000;

MediaValidationResult validate(const QString& path, const MediaKinds& expecting,
                               const FileSystem& fileSystem);

// The container the first 16 bytes show, if any.
std::optional<MediaFormat> sniff(QByteArrayView bytes);

// Every chunk's CRC up to and including "IEND".
bool pngChunksAreIntact(QByteArrayView bytes);
// An FF D9 pair within the last 4096 bytes.
bool jpegEndsWithEOI(QByteArrayView bytes);
// The RIFF size field fits in the data.
bool webpSizeMatches(QByteArrayView bytes);
// The decoder gives the whole first image, at least 8 x 8 and at most 100 megapixels.
bool decodesCompletely(const QByteArray& bytes, MediaFormat format);
// The top-level boxes of an MP4 or QuickTime file each fit in its `size` bytes, and a movie
// header ("moov") and media data ("mdat") are among them.
bool topLevelBoxesComplete(const QString& path, qint64 size, const FileSystem& fileSystem);

// The first 80 bytes as one line of text.
QString printablePreview(QByteArrayView bytes);
// CRC-32 as PNG and zlib compute it.
quint32 crc32(QByteArrayView bytes);

} // namespace MediaValidator
