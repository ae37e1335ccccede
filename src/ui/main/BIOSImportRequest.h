#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

// Opens the BIOS import sheet for a system whose BIOS files are missing. Every request is a new
// item, even for the same system.
struct BIOSImportRequest {
    QUuid id;
    QString system;
    QStringList expectedFileNames; // in the launcher's order

    static BIOSImportRequest make(const QString& system, const QStringList& expectedFileNames);
    bool operator==(const BIOSImportRequest& other) const { return id == other.id; }
};
