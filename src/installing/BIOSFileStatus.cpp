/*
 * Builds and updates the found-or-missing rows for expected BIOS files. check() makes them from
 * the disk, missingNames() yields what an import has to fill, and markFound() records the names it
 * wrote without reading the disk.
 */
#include "installing/BIOSFileStatus.h"

#include "launching/BIOSRequirements.h"

BIOSFileStatus BIOSFileStatus::make(const QString& expectedName, bool found)
{
    return {QUuid::createUuid(), expectedName, found};
}

QList<BIOSFileStatus> BIOSFileStatus::check(const QStringList& expectedNames, const QStringList& folders)
{
    QList<BIOSFileStatus> statuses;
    statuses.reserve(expectedNames.size());
    // Each name is checked alone, so one absent file does not make the others count as missing.
    for (const QString& name : expectedNames)
        statuses.append(make(name, BIOSRequirements::hasAllBIOSFiles({name}, folders)));
    return statuses;
}

QStringList BIOSFileStatus::missingNames(const QList<BIOSFileStatus>& statuses)
{
    QStringList names;
    for (const BIOSFileStatus& status : statuses) {
        if (!status.found)
            names.append(status.expectedName);
    }
    return names;
}

bool BIOSFileStatus::markFound(QList<BIOSFileStatus>& statuses, const QSet<QString>& names)
{
    bool changed = false;
    for (BIOSFileStatus& status : statuses) {
        // Names match with letter case, and rows already found do not count as a change.
        if (!status.found && names.contains(status.expectedName)) {
            status.found = true;
            changed = true;
        }
    }
    return changed;
}
