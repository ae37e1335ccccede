#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

// Undoes the content codings of an answer's body (gzip, deflate, br) as its bytes come in, in
// pieces of a bounded size, so that whoever takes them can stop a bomb at any size. Several codings
// are undone last first, as the server applied them in order. Bytes after the end of a compressed
// stream are ignored; an unknown coding, more than five codings or damaged data make the body
// invalid. Not thread-safe: one thread at a time.
class BodyDecoder {
  public:
    enum class Result {
        more,    // everything given was taken
        invalid, // the bytes are not what the codings say
        stopped, // the taker refused a piece
    };
    // Returns false to stop.
    using Taker = std::function<bool(QByteArrayView)>;

    // What a request offers in Accept-Encoding: the codings undone here.
    static constexpr const char* accepted = "gzip, deflate, br";
    // The largest piece handed to the taker.
    static constexpr qsizetype pieceSize = 64 * 1024;

    // The codings one Content-Encoding header names, in order, without those that change nothing.
    static QList<QByteArray> codings(QByteArrayView headerValue);

    // `codings` in the order they were applied (the headers' order).
    explicit BodyDecoder(const QList<QByteArray>& codings = {});
    BodyDecoder(BodyDecoder&&) noexcept;
    BodyDecoder& operator=(BodyDecoder&&) noexcept;
    ~BodyDecoder();

    // Hands the decoded bytes of the next `input` to `take`.
    Result decode(QByteArrayView input, const Taker& take);

    class Stage;

  private:
    Result run(std::size_t stage, QByteArrayView input, const Taker& take);

    std::vector<std::unique_ptr<Stage>> m_stages; // the first undoes the last coding applied
    bool m_unknown = false;
};
