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
    for (const QString& name : expectedNames)
        statuses.append(make(name, BIOSRequirements::hasAllBIOSFiles({name}, folders)));
    return statuses;
}
