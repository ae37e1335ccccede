#pragma once

#include "core/ConsoleType.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

class FileSystemActor;

// ConsoleType::detectConsole for many ROM paths: each folder's links are resolved, its names
// looked up and its own links listed once. Not thread-safe; use one per pass over the paths.
class ConsoleDetector {
  public:
    explicit ConsoleDetector(FileSystemActor& fileSystem) : m_fileSystem(fileSystem) {}

    std::optional<ConsoleType> detect(const QString& romPath);

  private:
    // What the canonical folder's own name says, and the nearest name above it that names a
    // system.
    struct FolderVerdict {
        std::optional<ConsoleType> own;
        std::optional<ConsoleType> above;
        std::optional<QSet<QString>> links; // nullopt: unknown, ask per file
    };
    const FolderVerdict& folderVerdict(const QString& folder);

    FileSystemActor& m_fileSystem;
    QHash<QString, FolderVerdict> m_folders;
};
