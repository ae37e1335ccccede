#pragma once

#include "core/ConsoleType.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

class FileSystemActor;

// ConsoleType::detectConsole for many ROM paths: each folder's links are resolved, its names
// looked up and its own links listed once, by whichever thread meets it first. Thread-safe:
// one detector serves every thread of a pass over the paths.
class ConsoleDetector {
  public:
    explicit ConsoleDetector(FileSystemActor& fileSystem) : m_fileSystem(fileSystem) {}

    std::optional<ConsoleType> detect(const QString& romPath) const;

  private:
    // What the canonical folder's own name says, and the nearest name above it that names a
    // system.
    struct FolderVerdict {
        std::optional<ConsoleType> own;
        std::optional<ConsoleType> above;
        std::optional<QSet<QString>> links; // nullopt: unknown, ask per file
    };
    struct Slot {
        std::once_flag judged;
        FolderVerdict verdict;
    };
    const FolderVerdict& folderVerdict(const QString& folder) const;
    FolderVerdict judge(const QString& folder) const;

    FileSystemActor& m_fileSystem;
    mutable std::shared_mutex m_lock; // guards the map; each slot is filled once, outside it
    mutable QHash<QString, std::shared_ptr<Slot>> m_folders;
};
