#pragma once

#include "media/CoverSearchPass.h"
#include "platform/FolderIndex.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Finds a game's local cover, thumbnail and manual in the media folders of the ROM root
// ("Covers", "Thumbs", "Manuals"), starting from the path of the game's ROM file. Found covers and
// thumbnails are remembered per ROM path for the process; misses are searched again every time.
// All operations are synchronous and safe from any thread.
class CoverResolver {
  public:
    CoverResolver() = delete;

    // The system and title are accepted for the callers' sake; the ROM's path alone decides.
    static std::optional<QString> findCover(const QString& romPath, const QString& system = {},
                                            const std::optional<QString>& gameTitle = {});
    // The cover the search finds (at most one), without the cache.
    static QStringList findAllCovers(const QString& romPath, const QString& system = {},
                                     const std::optional<QString>& gameTitle = {});
    static std::optional<QString> findThumb(const QString& romPath,
                                            const std::optional<QString>& gameTitle = {});
    // Not cached.
    static std::optional<QString> findManual(const QString& romPath);

    // Begins a pass of thumbnail searches over many ROMs (a scan): the root and its bookmark are
    // read now, and each folder is listed once for the whole pass.
    static std::unique_ptr<CoverSearchPass> beginPass();
    // findThumb within `pass`.
    static std::optional<QString> findThumb(const QString& romPath, CoverSearchPass& pass);

    // The system sub-folder names to try for the folder that holds the ROM, in order.
    static QStringList coverSystemSubfolderVariations(const QString& romPath);
    static QStringList systemSubfolderVariations(const QString& romPath);

    // Forgets the cover and thumbnail found for a ROM (after new media was installed for it).
    static void invalidateCache(const QString& romPath);

    // Replaces how folders are listed (tests); an empty function restores the real listing.
    static void setFolderLister(FolderIndex::Lister lister);
};
