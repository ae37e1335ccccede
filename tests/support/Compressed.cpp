/*
 * Compresses a whole buffer in one call, through zlib or Brotli depending on the coding, and
 * throws on failure or an unknown name.
 */
#include "support/Compressed.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <stdexcept>

namespace {

// The window bits also choose the wrapper: with MAX_WBITS at 15, 31 gives gzip, 15 zlib's header
// and -15 bare deflate.
QByteArray deflated(const QByteArray& data, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // Room for the worst case, since a single deflate call has to finish the stream.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    // Checked only after deflateEnd, so the stream is freed before a throw.
    if (status != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

} // namespace

QByteArray compressed(const QByteArray& data, const QByteArray& coding)
{
    if (coding == "gzip")
        return deflated(data, MAX_WBITS + 16);
    if (coding == "deflate")
        return deflated(data, MAX_WBITS);
    if (coding == "raw-deflate")
        return deflated(data, -MAX_WBITS);
    if (coding == "br") {
        // Holds the buffer's capacity going in and the compressed length coming out, to which the
        // result is then cut.
        std::size_t size = BrotliEncoderMaxCompressedSize(std::size_t(data.size()));
        QByteArray out(qsizetype(size), '\0');
        if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                   std::size_t(data.size()), reinterpret_cast<const uint8_t*>(data.data()),
                                   &size, reinterpret_cast<uint8_t*>(out.data())))
            throw std::runtime_error("brotli failed");
        out.resize(qsizetype(size));
        return out;
    }
    throw std::invalid_argument("unknown coding");
}
