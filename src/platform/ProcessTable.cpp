/*
 * Finds processes by scanning the numeric folders of a proc tree and comparing the command name
 * and real uid of each. No process is locked or held, so one may end between the listing and the
 * reads; its files then read as empty or fail to parse, and it drops out.
 */
#include "platform/ProcessTable.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <optional>

namespace ProcessTable {
namespace {
QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    // Files in /proc report a size of 0, so a fixed limit is read instead of asking for the size.
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

// The real uid: the first number of the "Uid:" line of the status file.
std::optional<uint> realUidOf(const QString& processDir)
{
    const QByteArray status = readSmallFile(processDir + QStringLiteral("/status"));
    for (const QByteArray& line : status.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        // "Uid:\t1000\t1001\t1001\t1001" becomes "1000 1001 1001 1001", whose first field is 1000.
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        bool ok = false;
        const uint uid = fields.value(0).toUInt(&ok);
        return ok ? std::optional<uint>(uid) : std::nullopt;
    }
    return std::nullopt;
}
} // namespace

uint currentRealUid()
{
    return ::getuid();
}

QList<qint32> processIdsNamed(const QByteArray& name, uint realUid, const QString& procRoot)
{
    QList<qint32> ids;
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const bool digitsOnly =
            std::all_of(entry.cbegin(), entry.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        bool ok = false;
        // The digit test drops names such as "+12", which toInt would accept; a number too large
        // for int clears ok.
        const qint32 pid = digitsOnly ? entry.toInt(&ok) : 0;
        if (!ok || pid <= 0)
            continue;
        const QString processDir = procRoot + u'/' + entry;
        QByteArray comm = readSmallFile(processDir + QStringLiteral("/comm"));
        if (comm.endsWith('\n'))
            comm.chop(1);
        // A missing uid is nullopt, which differs from every realUid, so the process is skipped.
        if (comm != name || realUidOf(processDir) != realUid)
            continue;
        ids.append(pid);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}
} // namespace ProcessTable
