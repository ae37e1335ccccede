#include "library/LibraryJsonText.h"

namespace {

// What surrounds the elements of a part: "[\n" before, "\n]\n" after.
constexpr qsizetype kOpening = 2;
constexpr qsizetype kClosing = 3;
constexpr QByteArrayView kJoint(",\n");

} // namespace

LibraryJsonText::LibraryJsonText(std::vector<QByteArray> parts, std::optional<qsizetype> readBack)
    : m_parts(std::move(parts)), m_readBack(readBack)
{
    for (const QByteArrayView piece : pieces())
        m_size += piece.size();
}

QList<QByteArrayView> LibraryJsonText::pieces() const
{
    QList<QByteArrayView> out;
    if (m_parts.size() == 1) {
        out.append(m_parts.front());
        return out;
    }
    out.reserve(qsizetype(2 * m_parts.size()));
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        const QByteArrayView part(m_parts[i]);
        const qsizetype from = i == 0 ? 0 : kOpening;
        const qsizetype to = i + 1 == m_parts.size() ? part.size() : part.size() - kClosing;
        if (i > 0)
            out.append(kJoint);
        out.append(part.sliced(from, to - from));
    }
    return out;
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
    if (bytes.size() != m_size)
        return false;
    qsizetype at = 0;
    for (const QByteArrayView piece : pieces()) {
        if (bytes.sliced(at, piece.size()) != piece)
            return false;
        at += piece.size();
    }
    return true;
}
