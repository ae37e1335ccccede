#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

class FileSystem;

// A snapshot of the mounted file systems and of the mount points named in fstab, used to
// tell an unplugged or unmounted disk apart from a folder whose files were deleted:
// an unmounted mount point is usually an empty folder, or no folder at all.
class MountTable {
  public:
    static inline const QString mountinfoPath = QStringLiteral("/proc/self/mountinfo");
    static inline const QString fstabPath = QStringLiteral("/etc/fstab");

    // Reads both files; an unreadable fstab counts as listing nothing, an unreadable mount table
    // as one that cannot tell (see isOnUnmountedVolume).
    static MountTable read(const QString& mountinfo = mountinfoPath, const QString& fstab = fstabPath);
    static MountTable fromText(const QByteArray& mountinfo, const QByteArray& fstab);
    // A table for when the mount table could not be read.
    static MountTable unreadable();

    // Where removable and network volumes are mounted: "/media/<user>/<label>",
    // "/run/media/<user>/<label>", "/mnt/<name>" or "/Volumes/<name>"; nullopt for any
    // other path.
    static std::optional<QString> volumeRoot(const QString& path);

    bool isMounted(const QString& mountPoint) const { return m_mounted.contains(mountPoint); }
    bool isInFstab(const QString& mountPoint) const { return m_fstab.contains(mountPoint); }

    // True when `path` lies under a volume root that nothing is mounted on. Under /mnt,
    // where people also keep plain folders, the root must moreover be an fstab mount
    // point or an empty (or absent) folder. Without a readable mount table every path under a
    // volume root counts as unmounted: nothing is written to a disk that may be away.
    bool isOnUnmountedVolume(const QString& path, const FileSystem& files) const;

    // The deepest mount point holding `path`; nullopt when the table cannot tell.
    std::optional<QString> mountPointOf(const QString& path) const;
    // True when a mount that holds `path` is gone, wherever it is: `heldBy` (the mount point seen
    // holding it before), or any fstab mount point above it other than "/". Gone means nothing is
    // mounted there or deeper above the path, and the mount point is in fstab or an empty (or
    // absent) folder, as an unmounted one is. Without a readable table such a mount counts as gone.
    bool isOnUnmountedShare(const QString& path, const std::optional<QString>& heldBy,
                            const FileSystem& files) const;

  private:
    // Nothing is mounted at `root` or deeper above `path`, and `root` is in fstab or an empty (or
    // absent) folder.
    bool isUnmountedPoint(const QString& root, const QString& path, const FileSystem& files) const;

    QSet<QString> m_mounted;
    QSet<QString> m_fstab;
    bool m_readable = true;
};
