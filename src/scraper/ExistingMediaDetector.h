#pragma once

#include "platform/FolderIndex.h"
#include "scraper/SSMediaType.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

class FileSystem;

// Tells whether a usable file of a media type is already in the ROM tree, before a scrape
// downloads one. One detector serves one run: each folder is listed the first time it is needed
// and the listing is kept to the end of the run, never refreshed, so a file installed during the
// run is not seen by later checks. Names are matched ignoring letter case and answered as on
// disk. The ROM root is the one set when the detector is made. Safe from any thread.
class ExistingMediaDetector {
  public:
    explicit ExistingMediaDetector(const FileSystem& fileSystem,
                                   FolderIndex::Lister lister = FolderIndex::listFolder);

    // The path of the first candidate file whose content suits the type, or nullopt (also when
    // no ROM root is set). Videos count from 10240 bytes whatever they hold; other files by
    // the container their first 16 bytes show.
    std::optional<QString> existingFile(const QString& romPath, SSMediaType type);

  private:
    // The folder's listing as the run first saw it; a folder that cannot be listed holds nothing.
    std::shared_ptr<const FolderIndex> listing(const QString& folder);
    // `folder`/`name` with the name as on disk, when the run's listing holds it.
    std::optional<QString> child(const QString& folder, const QString& name, FolderIndex::Kind kind);
    bool isUsable(const QString& path, SSMediaType type) const;

    const std::optional<QString> m_root;
    const FileSystem& m_fileSystem;
    FolderIndex::Lister m_lister;
    std::mutex m_lock;
    std::unordered_map<QString, std::shared_ptr<const FolderIndex>> m_listings;
};
