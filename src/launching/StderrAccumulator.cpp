#include "launching/StderrAccumulator.h"

#include <QFile>

namespace {
constexpr qsizetype markerOverlap = StderrAccumulator::contentLoadMarker.size() - 1;
constexpr qint64 logChunkSize = 64 * 1024;

bool isUtf8Continuation(char byte)
{
    return (uchar(byte) & 0xC0) == 0x80;
}
} // namespace

StderrAccumulator::StderrAccumulator(qsizetype capacity) : m_capacity(qMax(capacity, markerOverlap + 1)) {}

void StderrAccumulator::append(QByteArrayView bytes)
{
    const std::lock_guard lock(m_mutex);
    // The new bytes are searched now, plus the end of the earlier ones for a marker split
    // between reads, so nothing is missed when old bytes are dropped below.
    const qsizetype from = qMax<qsizetype>(0, m_data.size() - markerOverlap);
    m_data.append(bytes);
    if (!m_containsMarker)
        m_containsMarker = QByteArrayView(m_data).indexOf(contentLoadMarker, from) >= 0;
    if (m_data.size() <= m_capacity)
        return;
    // Cut at the start of a character so the rest still decodes.
    qsizetype cut = m_data.size() - m_capacity;
    while (cut < m_data.size() && isUtf8Continuation(m_data[cut]))
        ++cut;
    m_data.remove(0, cut);
}

bool StderrAccumulator::checkContentLoadFailureOnce()
{
    const std::lock_guard lock(m_mutex);
    if (m_didDetectContentLoadFailure || !m_containsMarker)
        return false;
    m_didDetectContentLoadFailure = true;
    return true;
}

bool StderrAccumulator::checkContentLoadFailureOnce(const QString& logFile)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_didDetectContentLoadFailure)
            return false;
    }
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray window;
    bool found = false;
    while (!found) {
        const QByteArray chunk = file.read(logChunkSize);
        if (chunk.isEmpty())
            break;
        window.append(chunk);
        found = window.contains(contentLoadMarker);
        window = window.right(markerOverlap);
    }
    if (!found)
        return false;
    const std::lock_guard lock(m_mutex);
    if (m_didDetectContentLoadFailure)
        return false;
    m_didDetectContentLoadFailure = true;
    return true;
}

QString StderrAccumulator::text() const
{
    const std::lock_guard lock(m_mutex);
    return m_data.isValidUtf8() ? QString::fromUtf8(m_data) : QString();
}
