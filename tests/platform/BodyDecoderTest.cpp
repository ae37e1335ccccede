/*
 * Feeds compressed bodies to BodyDecoder and checks both the bytes that come out and the Result
 * that ends the run. A sample text is compressed, in some cases damaged, cut into pieces and
 * passed through decodeAll, which stops at the first result other than more. Each pairing of a
 * case and a cut gets a new decoder, because a decoder carries its state from one piece to the
 * next. The last test lets the receiving callback refuse a piece, which has to end the decoding
 * long before the full size is reached.
 */
#include "platform/BodyDecoder.h"
#include "support/Compressed.h"

#include <gtest/gtest.h>

using Result = BodyDecoder::Result;

namespace {

// Several pieces' worth of text, so that decoded pieces are cut at their size.
QByteArray sampleText()
{
    QByteArray text;
    // The running number makes every line different, so a lost, repeated or swapped piece changes
    // the text.
    for (int line = 0; text.size() < 3 * BodyDecoder::pieceSize; ++line)
        text += "line " + QByteArray::number(line) + " of a game list\n";
    return text;
}

// Decodes `wire` handed over in pieces of `step` bytes (0: at once).
std::pair<Result, QByteArray> decodeAll(BodyDecoder& decoder, const QByteArray& wire, qsizetype step)
{
    QByteArray body;
    const qsizetype size = step > 0 ? step : qMax<qsizetype>(1, wire.size());
    for (qsizetype at = 0; at < wire.size(); at += size) {
        // The last piece may be shorter: 10 bytes at a step of 4 go in as 4, 4 and 2.
        const Result result = decoder.decode(QByteArrayView(wire).sliced(at, qMin(size, wire.size() - at)),
                                             [&body](QByteArrayView piece) {
                                                 EXPECT_LE(piece.size(), BodyDecoder::pieceSize);
                                                 body += piece;
                                                 return true;
                                             });
        if (result != Result::more)
            return {result, body};
    }
    // Running out of input while the decoder still says more is the good ending; there is no
    // separate result for a finished body.
    return {Result::more, body};
}

QByteArray damaged(QByteArray wire)
{
    // Inverts the bytes from a third of the way up to the middle, so the start and the end stay
    // intact: of 300 bytes, 100 to 149 change.
    for (qsizetype at = wire.size() / 3; at < wire.size() / 2; ++at)
        wire[at] = char(~wire[at]);
    return wire;
}

} // namespace

TEST(BodyDecoder, UndoesEachCodingInAnyCutAndRefusesWhatDoesNotUndo)
{
    const QByteArray text = sampleText();
    struct Case {
        const char* name;
        // In the order they were applied, so the decoder has to undo the last one first: "gzip,
        // then br" is br around gzip.
        QList<QByteArray> codings;
        QByteArray wire;
        Result result;
    };
    const QByteArray gzip = compressed(text, "gzip");
    const std::vector<Case> cases{
        {"no coding", {}, text, Result::more},
        {"gzip", {"gzip"}, gzip, Result::more},
        {"x-gzip", {"x-gzip"}, gzip, Result::more},
        {"deflate with zlib's header", {"deflate"}, compressed(text, "deflate"), Result::more},
        {"deflate without zlib's header", {"deflate"}, compressed(text, "raw-deflate"), Result::more},
        {"br", {"br"}, compressed(text, "br"), Result::more},
        {"gzip, then br", {"gzip", "br"}, compressed(gzip, "br"), Result::more},
        {"gzip with bytes after its end", {"gzip"}, gzip + "trailing", Result::more},
        {"damaged gzip", {"gzip"}, damaged(gzip), Result::invalid},
        {"damaged br", {"br"}, damaged(compressed(text, "br")), Result::invalid},
        {"an unknown coding", {"compress"}, text, Result::invalid},
        {"six codings", {"gzip", "gzip", "gzip", "gzip", "gzip", "gzip"}, gzip, Result::invalid},
    };
    for (const Case& c : cases) {
        // One byte at a time puts a cut inside every header and block; 4093 is prime, so its cuts
        // drift against sizes that are powers of two.
        for (const qsizetype step : {qsizetype(0), qsizetype(1), qsizetype(4093)}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(step));
            BodyDecoder decoder(c.codings);
            const auto [result, body] = decodeAll(decoder, c.wire, step);
            EXPECT_EQ(result, c.result);
            // The body of a refused case is not compared, since pieces decoded before the damage
            // may already have been handed over.
            if (c.result == Result::more) {
                EXPECT_EQ(body, text);
            }
        }
    }
}

TEST(BodyDecoder, ReadsTheCodingsOfAHeaderWithoutThoseThatChangeNothing)
{
    // Names are trimmed and lowercased, empty entries, identity and none are dropped, and the
    // order of the rest is kept.
    EXPECT_EQ(BodyDecoder::codings(" GZip , identity,br,,none "), (QList<QByteArray>{"gzip", "br"}));
    EXPECT_TRUE(BodyDecoder::codings("identity").isEmpty());
    // An empty body carries no coding to undo.
    BodyDecoder unknown({"compress"});
    EXPECT_EQ(unknown.decode({}, [](QByteArrayView) { return true; }), Result::more);
}

TEST(BodyDecoder, ABombStopsAtTheFirstPieceItsTakerRefuses)
{
    constexpr qint64 limit = 1024 * 1024;
    for (const char* coding : {"gzip", "br"}) {
        SCOPED_TRACE(coding);
        BodyDecoder decoder({coding});
        qint64 taken = 0;
        const Result result = decoder.decode(compressed(QByteArray(16 * 1024 * 1024, '\0'), coding),
                                             [&taken](QByteArrayView piece) {
                                                 // Checked before adding, so taken never passes the
                                                 // limit, and a refused piece is not counted.
                                                 if (taken + piece.size() > limit)
                                                     return false;
                                                 taken += piece.size();
                                                 return true;
                                             });
        EXPECT_EQ(result, Result::stopped);
        // The refused piece holds at most pieceSize bytes, so taken must already be within one
        // piece of the limit: with pieces of 300 and a limit of 1000 it would stop at 900, above
        // 700.
        EXPECT_GT(taken, limit - BodyDecoder::pieceSize);
        EXPECT_LE(taken, limit);
    }
}
