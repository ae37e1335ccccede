/*
 * Compressed bytes pass through a chain of decoders, one for each content coding, and the last
 * one's output goes to the taker. Each decoder hands on a piece as soon as its buffer has one, by
 * a nested call into the next, so no stage ever holds the whole body. Decoder state lives on
 * between calls, which lets the input be split anywhere. A refusal or an error travels back up
 * through the same calls and drops the rest of the input, so decoding cannot be resumed after
 * either.
 */
#include "platform/BodyDecoder.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <array>

class BodyDecoder::Stage {
  public:
    virtual ~Stage() = default;
    // Decodes `input` into pieces for `take`.
    virtual Result run(QByteArrayView input, const Taker& take) = 0;

  protected:
    // Each stage needs a buffer of its own: the next stage is still reading this one while it
    // fills its own. Its size is what bounds the pieces.
    std::array<unsigned char, pieceSize> m_out{};
};

namespace {

using Result = BodyDecoder::Result;
using Taker = BodyDecoder::Taker;

// The most codings one body may carry: each costs a decoder.
constexpr int maxCodings = 5;

// gzip (a zlib stream is taken too) or deflate, which servers send with or without zlib's header.
class Inflate : public BodyDecoder::Stage {
  public:
    explicit Inflate(bool gzip) : m_gzip(gzip) {}
    ~Inflate() override
    {
        if (m_started)
            inflateEnd(&m_stream);
    }

    Result run(QByteArrayView input, const Taker& take) override
    {
        if (m_ended)
            return Result::more;
        // Lives outside the block below because `input` may view it until the call ends.
        QByteArray head;
        if (!m_started) {
            if (!m_gzip) {
                // The first two bytes tell whether zlib's header is there.
                m_head += input;
                if (m_head.size() < 2)
                    return Result::more;
                head = std::exchange(m_head, {});
                input = head;
            }
            if (inflateInit2(&m_stream, windowBits(input)) != Z_OK)
                return Result::invalid;
            // Set only after a successful init, so that the destructor never ends a stream that
            // was not set up.
            m_started = true;
        }
        // zlib declares its input pointer without const but does not write through it.
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        m_stream.avail_in = uInt(input.size());
        do {
            m_stream.next_out = m_out.data();
            m_stream.avail_out = uInt(m_out.size());
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            const qsizetype made = qsizetype(m_out.size() - m_stream.avail_out);
            // Output is handed on before the status is looked at, so bytes made in the same step
            // as the stream's end or an error still reach the taker.
            if (made > 0 && !take(QByteArrayView(m_out.data(), made)))
                return Result::stopped;
            if (status == Z_STREAM_END) {
                m_ended = true;
                return Result::more;
            }
            if (status == Z_BUF_ERROR)
                break; // nothing more to do until more input comes
            if (status != Z_OK)
                return Result::invalid;
        } while (m_stream.avail_in > 0 || m_stream.avail_out == 0);
        return Result::more;
    }

  private:
    // Without gzip this reads two bytes, which run() has waited for. 0x78 0x9C has method 8 in its
    // low bits and 0x789C is 31 x 996, so zlib's header is there; otherwise the negative value
    // asks for raw deflate.
    int windowBits(QByteArrayView start) const
    {
        if (m_gzip)
            return MAX_WBITS + 32; // gzip or zlib, by the header
        const auto first = uchar(start[0]);
        const auto second = uchar(start[1]);
        const bool zlibHeader = (first & 0x0f) == Z_DEFLATED && ((first << 8) | second) % 31 == 0;
        return zlibHeader ? MAX_WBITS : -MAX_WBITS;
    }

    const bool m_gzip;
    // Zeroed, which makes zlib use its default allocator. zlib's state points back to this struct,
    // so it must stay where it is in memory.
    z_stream m_stream{};
    bool m_started = false;
    bool m_ended = false;
    QByteArray m_head;
};

class Brotli : public BodyDecoder::Stage {
  public:
    Brotli() : m_state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
    ~Brotli() override { BrotliDecoderDestroyInstance(m_state); }

    Result run(QByteArrayView input, const Taker& take) override
    {
        if (m_ended)
            return Result::more;
        if (!m_state)
            return Result::invalid;
        auto next = reinterpret_cast<const uint8_t*>(input.data());
        std::size_t left = std::size_t(input.size());
        // Each round offers an empty output buffer, while `next` and `left` move on through the
        // input. It repeats only while the decoder has more output than fits.
        for (;;) {
            uint8_t* out = m_out.data();
            std::size_t room = m_out.size();
            const BrotliDecoderResult status =
                BrotliDecoderDecompressStream(m_state, &left, &next, &room, &out, nullptr);
            const qsizetype made = qsizetype(m_out.size() - room);
            if (made > 0 && !take(QByteArrayView(m_out.data(), made)))
                return Result::stopped;
            switch (status) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                m_ended = true;
                return Result::more;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                return Result::more;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            case BROTLI_DECODER_RESULT_ERROR:
                return Result::invalid;
            }
        }
    }

  private:
    BrotliDecoderState* m_state;
    bool m_ended = false;
};

} // namespace

// Lower-cased because the constructor compares exactly: "GZip, identity, br" gives "gzip" and
// "br".
QList<QByteArray> BodyDecoder::codings(QByteArrayView headerValue)
{
    QList<QByteArray> found;
    for (const QByteArray& part : headerValue.toByteArray().split(',')) {
        const QByteArray name = part.trimmed().toLower();
        if (!name.isEmpty() && name != "identity" && name != "none")
            found.append(name);
    }
    return found;
}

BodyDecoder::BodyDecoder(const QList<QByteArray>& codings)
{
    if (codings.size() > maxCodings) {
        m_unknown = true;
        return;
    }
    // Backwards, so "deflate, gzip" undoes gzip first. An unknown name only sets the flag, which
    // decode() reports.
    for (auto coding = codings.rbegin(); coding != codings.rend(); ++coding) {
        if (*coding == "gzip" || *coding == "x-gzip")
            m_stages.push_back(std::make_unique<Inflate>(true));
        else if (*coding == "deflate")
            m_stages.push_back(std::make_unique<Inflate>(false));
        else if (*coding == "br")
            m_stages.push_back(std::make_unique<Brotli>());
        else
            m_unknown = true;
    }
}

// Defined here because destroying the stages needs the complete Stage type.
BodyDecoder::BodyDecoder(BodyDecoder&&) noexcept = default;
BodyDecoder& BodyDecoder::operator=(BodyDecoder&&) noexcept = default;
BodyDecoder::~BodyDecoder() = default;

BodyDecoder::Result BodyDecoder::decode(QByteArrayView input, const Taker& take)
{
    // Comes before the check for unknown codings, so an empty body passes whatever its headers
    // name.
    if (input.isEmpty())
        return Result::more;
    if (m_unknown)
        return Result::invalid;
    return run(0, input, take);
}

BodyDecoder::Result BodyDecoder::run(std::size_t stage, QByteArrayView input, const Taker& take)
{
    if (stage == m_stages.size()) {
        // Matters for a body without codings, as stages already keep to the limit: 150,000 bytes
        // go out as 65,536, 65,536 and 18,928.
        for (qsizetype at = 0; at < input.size(); at += pieceSize) {
            if (!take(input.sliced(at, qMin(pieceSize, input.size() - at))))
                return Result::stopped;
        }
        return Result::more;
    }
    // What the next stage makes of a piece decides whether this one goes on.
    Result inner = Result::more;
    const Result outer = m_stages[stage]->run(input, [&](QByteArrayView piece) {
        inner = run(stage + 1, piece, take);
        return inner == Result::more;
    });
    // A stage reports stopped whenever the call below it did not return more, so `inner` has the
    // real reason: damaged brotli inside intact gzip comes out as invalid, not stopped.
    return outer == Result::stopped ? inner : outer;
}
