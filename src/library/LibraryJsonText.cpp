/*
 * Turns a list of encoded parts, each a complete JSON array, into the bytes of one array by
 * cutting the inner brackets and putting joints between. The pieces are views into the stored
 * parts, so they hold only while this object and its parts live unchanged. Size, joining and
 * comparing all go through the same pieces and so agree on the bytes.
 */
#include "library/LibraryJsonText.h"

namespace {

// What surrounds the elements of a part: "[\n" before, "\n]\n" after.
constexpr qsizetype kOpening = 2;
constexpr qsizetype kClosing = 3;
constexpr QByteArrayView kJoint(",\n");

} // namespace

LibraryJsonText::LibraryJsonText(std::vector<QByteArray> parts, std::optional<qsizetype> readBack,
                                 std::vector<qint32> elementSizes)
    : m_parts(std::move(parts)), m_readBack(readBack), m_elementSizes(std::move(elementSizes))
{
    for (const QByteArrayView piece : pieces())
        m_size += piece.size();
}

// No parts are stored, so pieces() is empty here while size() still gives the length sent.
LibraryJsonText::LibraryJsonText(qsizetype size, std::optional<qsizetype> readBack,
                                 std::vector<qint32> elementSizes)
    : m_streamed(true), m_readBack(readBack), m_elementSizes(std::move(elementSizes)), m_size(size)
{
}

QList<QByteArrayView> LibraryJsonText::pieces() const
{
    QList<QByteArrayView> out;
    out.reserve(qsizetype(2 * m_parts.size()));
    for (std::size_t i = 0; i < m_parts.size(); ++i)
        appendPiecesOf(m_parts[i], i, m_parts.size(), out);
    return out;
}

void LibraryJsonText::appendPiecesOf(QByteArrayView part, std::size_t index, std::size_t count,
                                     QList<QByteArrayView>& out)
{
    // A lone part already is the whole file, so it keeps both its brackets.
    if (count == 1) {
        out.append(part);
        return;
    }
    const qsizetype from = index == 0 ? 0 : kOpening;
    // Parts of 10 and 12 bytes give 7 bytes, the 2-byte joint and 10 bytes: 19 in all.
    const qsizetype to = index + 1 == count ? part.size() : part.size() - kClosing;
    if (index > 0)
        out.append(kJoint);
    out.append(part.sliced(from, to - from));
}

QList<QByteArrayView> LibraryJsonText::piecesAsPartOf(std::size_t index, std::size_t count) const
{
    QList<QByteArrayView> out = pieces();
    if (count == 1 || out.isEmpty())
        return out;
    if (index > 0) {
        // The cut must come before the prepend, after which first() would be the joint. With a
        // single piece, first() and last() are the same text and both cuts fall on it.
        out.first() = out.first().sliced(kOpening);
        out.prepend(kJoint);
    }
    if (index + 1 < count)
        out.last() = out.last().chopped(kClosing);
    return out;
}

QByteArrayView LibraryJsonText::closing()
{
    return QByteArrayView("\n]\n", kClosing);
}

QByteArray LibraryJsonText::joined() const
{
    if (m_parts.size() == 1)
        return m_parts.front();
    QByteArray text;
    text.reserve(m_size);
    for (const QByteArrayView piece : pieces())
        text.append(piece);
    return text;
}

bool LibraryJsonText::holds(QByteArrayView bytes) const
{
    // Equal sizes also keep each slice below within `bytes`.
    if (m_streamed || bytes.size() != m_size)
        return false;
    qsizetype at = 0;
    for (const QByteArrayView piece : pieces()) {
        if (bytes.sliced(at, piece.size()) != piece)
            return false;
        at += piece.size();
    }
    return true;
}
