#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The running processes as /proc lists them.
namespace ProcessTable {
// This process's real user id.
uint currentRealUid();

// The ids of the processes whose command name ("comm", the first 15 bytes of the executable's
// file name) is exactly `name` and whose real user id is `realUid`, in ascending order. Processes
// that vanish while they are read are skipped; an unreadable table gives an empty list.
QList<qint32> processIdsNamed(const QByteArray& name, uint realUid,
                              const QString& procRoot = QStringLiteral("/proc"));
} // namespace ProcessTable
