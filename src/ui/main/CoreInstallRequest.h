#pragma once

#include <QString>
#include <QUuid>

// Opens the core-install sheet for one missing libretro core. Every request is a new item, even
// for the same core, so each one opens the sheet anew.
struct CoreInstallRequest {
    QUuid id;
    QString coreFileName;

    static CoreInstallRequest make(const QString& coreFileName);
    bool operator==(const CoreInstallRequest& other) const { return id == other.id; }
};
