#pragma once

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

// The process's resident-memory peak from its own counters (/proc/self/status): made, it resets
// the peak to the present size; growth() is how far the peak has risen above that since.
class PeakMemory {
  public:
    PeakMemory()
    {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5");
        m_start = field("VmRSS:");
    }

    qint64 growth() const { return qMax<qint64>(0, field("VmHWM:") - m_start); }

  private:
    static qint64 field(const QByteArray& name)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(name))
                return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        return 0;
    }

    qint64 m_start = 0;
};
