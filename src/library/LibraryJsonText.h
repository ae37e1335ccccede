#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <vector>

// The text of a library file as the encoder leaves it: in parts, each a JSON array of its own
// holding some of the games in order. The file's bytes are the parts' elements joined into one
// array, as `pieces` gives them, so the parts never need copying into one buffer. A text that went
// to its file as it was encoded keeps only its length: the file it went to tells what it holds.
class LibraryJsonText {
  public:
    // `parts` are whole documents "[\n...\n]\n" (or "[\n]\n" alone for no games);
    // `readBack` what the parts read back as altogether, when counted; `elementSizes` the length
    // of each game's text, in order.
    LibraryJsonText(std::vector<QByteArray> parts, std::optional<qsizetype> readBack,
                    std::vector<qint32> elementSizes = {});

    // A text of `size` bytes that was let go of as it was sent.
    LibraryJsonText(qsizetype size, std::optional<qsizetype> readBack, std::vector<qint32> elementSizes = {});

    // The length of the file's bytes.
    qsizetype size() const { return m_size; }
    // Whether the bytes were let go of once sent (`pieces` and `joined` then have none).
    bool streamed() const { return m_streamed; }
    // The file's bytes in order.
    QList<QByteArrayView> pieces() const;
    // The file's bytes that part `index` of `count` gives, in order, appended to `out`.
    static void appendPiecesOf(QByteArrayView part, std::size_t index, std::size_t count,
                               QList<QByteArrayView>& out);
    // The file's bytes that this whole text gives as part `index` of `count` texts joined into one
    // file, in order.
    QList<QByteArrayView> piecesAsPartOf(std::size_t index, std::size_t count) const;
    // What ends the file after the elements of a last part given as one of more (a text
    // streamed before its number of parts is known).
    static QByteArrayView closing();
    QByteArray joined() const;
    // Whether the file's bytes are `bytes`; a streamed text, which kept none, cannot tell (false).
    bool holds(QByteArrayView bytes) const;
    // The elements the parts read back as, added up; nullopt when not counted or when a part
    // did not read back as a JSON array.
    std::optional<qsizetype> readBack() const { return m_readBack; }
    // The length of each game's text, in order (empty when not kept).
    const std::vector<qint32>& elementSizes() const { return m_elementSizes; }

  private:
    std::vector<QByteArray> m_parts;
    bool m_streamed = false;
    std::optional<qsizetype> m_readBack;
    std::vector<qint32> m_elementSizes;
    qsizetype m_size = 0;
};
