#include "library/LibraryJsonText.h"

#include <QCryptographicHash>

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

LibraryJsonText::LibraryJsonText(std::vector<Sent> sent, std::optional<qsizetype> readBack)
    : m_sent(std::move(sent)), m_readBack(readBack)
{
    for (const Sent& part : m_sent)
        m_size += part.size;
}

LibraryJsonText::Sent LibraryJsonText::Sent::of(const QList<QByteArrayView>& pieces)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    Sent sent;
    for (const QByteArrayView piece : pieces) {
        hash.addData(piece);
        sent.size += piece.size();
    }
    sent.digest = hash.result();
    return sent;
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
    if (count == 1) {
        out.append(part);
        return;
    }
    const qsizetype from = index == 0 ? 0 : kOpening;
    const qsizetype to = index + 1 == count ? part.size() : part.size() - kClosing;
    if (index > 0)
        out.append(kJoint);
    out.append(part.sliced(from, to - from));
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
    if (bytes.size() != m_size)
        return false;
    qsizetype at = 0;
    for (const Sent& part : m_sent) {
        if (QCryptographicHash::hash(bytes.sliced(at, part.size), QCryptographicHash::Sha256) != part.digest)
            return false;
        at += part.size;
    }
    for (const QByteArrayView piece : pieces()) {
        if (bytes.sliced(at, piece.size()) != piece)
            return false;
        at += piece.size();
    }
    return true;
}
