#pragma once

#include <QString>

// A fresh private folder (mode 0700) for one install's unpacked files: "Zorvane-<kind>-<UUID>" below
// AppPaths::workFolderParent(). Its owner removes it when done.
struct WorkFolder {
    QString path;  // empty when it could not be made
    QString error; // why not, for the user

    bool ok() const { return !path.isEmpty(); }

    static WorkFolder create(const QString& kind);
};
