#pragma once

#include "platform/LocalFileSystem.h"
#include "platform/MountTable.h"

#include <QString>

#include <optional>

// The shared saves folder (where SharedSavesFolder puts it) together with whether it may be used
// now. A configured folder that is absent or whose volume is not mounted is "not available":
// nothing may be created or written inside it, and it never reads as an empty folder. The
// default folder is always available; it is created by whoever first writes into it.
namespace SharedFolder {

enum class Availability {
    available,
    notAbsolute, // the preference holds a relative path
    absent,      // nothing at the path
    notAFolder,  // something other than a folder at the path
    notMounted,  // the path lies on a removable or network volume that is not mounted
};

struct Location {
    QString path;            // cleaned absolute path of the folder (as configured when not absolute)
    bool configured = false; // chosen through the preference
    Availability availability = Availability::available;

    bool available() const { return availability == Availability::available; }
    // English text naming the folder when it is not available; empty when it is.
    QString problem() const;
};

// The folder as things stand now, judged by the mount table and the file system given (the
// system's by default). A configured folder is also not mounted when the mount that held it when
// it was last available (SharedFolderMount) is gone; while it is available, its mount is
// recorded. Creates nothing else.
Location path(const std::optional<QString>& configured, const MountTable& mounts = MountTable::read(),
              FileSystem& files = LocalFileSystem::shared());
} // namespace SharedFolder
