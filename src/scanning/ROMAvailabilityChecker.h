#pragma once

#include "platform/LocalFileSystem.h"
#include "platform/MountTable.h"
#include "scanning/ROMAvailability.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>
#include <utility>

// Answers, per ROM path, whether the file is present, certainly missing or unknown,
// never taking an unreachable place for an empty one. Lives for one prune evaluation:
// each folder's readability is looked up once and then kept, so one evaluation sees one
// consistent answer. Safe to share between threads. The file system must outlive it.
class ROMAvailabilityChecker {
  public:
    explicit ROMAvailabilityChecker(const std::optional<QString>& root,
                                    const FileSystem& files = LocalFileSystem::shared(),
                                    MountTable mounts = MountTable::read());

    // Files a walk listed a moment ago (WalkedFiles): present without asking the disk again,
    // as a look at the time of the walk would have found them. Set before the checks start.
    void setListedFiles(QSet<QString> listed) { m_listed = std::move(listed); }

    ROMAvailability check(const QString& romPath) const;
    // True when `path` is the root or lies below it, spelled through the root as given or
    // through its resolved form.
    bool isUnderRoot(const QString& path) const;

    // The root with "~" expanded, "." and ".." removed and no trailing "/".
    const std::optional<QString>& root() const { return m_root; }
    // [root], or [root, resolved root] when resolving the root changes its spelling.
    const QStringList& rootSpellings() const { return m_rootSpellings; }

  private:
    bool isReadableDirectory(const QString& path) const;
    bool volumeIsUnmounted(const QString& path) const;
    bool existsAsLink(const QString& path) const;

    std::optional<QString> m_root;
    QStringList m_rootSpellings;
    const FileSystem& m_files;
    MountTable m_mounts;
    QSet<QString> m_listed;
    mutable std::mutex m_lock;
    mutable QHash<QString, bool> m_readableCache;
};
