#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

// One BIOS file a system expects and whether it is present; `id` tells rows apart in lists, even
// for two entries of the same name.
struct BIOSFileStatus {
    QUuid id;
    QString expectedName;
    bool found = false;

    // A status with a new id.
    static BIOSFileStatus make(const QString& expectedName, bool found);

    // One status per name, in order, present when the name is a plausible file in one of the folders.
    static QList<BIOSFileStatus> check(const QStringList& expectedNames, const QStringList& folders);
    // The names not found yet, in order.
    static QStringList missingNames(const QList<BIOSFileStatus>& statuses);
    // Marks the statuses of those names found: whether any was missing.
    static bool markFound(QList<BIOSFileStatus>& statuses, const QSet<QString>& names);
};
