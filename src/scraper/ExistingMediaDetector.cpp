/*
 * Looks for a media file that a game already has under the ROM root, so that its path can be
 * returned. existingFile() walks from media folder to system subfolder to candidate file names,
 * and child() resolves each step against a folder listing. Listings are kept in a map under a
 * lock, so a folder is not listed again for each game. A candidate counts only if isUsable()
 * accepts its size or its first bytes.
 */
#include "scraper/ExistingMediaDetector.h"

#include "core/AppPrefs.h"
#include "media/MediaValidator.h"
#include "platform/FileSystem.h"
#include "scraper/ScreenScraperMediaLayout.h"

namespace {

constexpr qint64 sniffLength = 16;

} // namespace

ExistingMediaDetector::ExistingMediaDetector(const FileSystem& fileSystem, FolderIndex::Lister lister)
    : m_root(AppPrefs::romRootPath()), m_fileSystem(fileSystem), m_lister(std::move(lister))
{
}

std::optional<QString> ExistingMediaDetector::existingFile(const QString& romPath, SSMediaType type)
{
    if (!m_root)
        return std::nullopt;
    const ScreenScraperMediaLayout::Entry& layout = ScreenScraperMediaLayout::of(type);
    const QString base = ScreenScraperMediaLayout::romBaseName(romPath);
    const QStringList extensions = ScreenScraperMediaLayout::extensions(type);

    const auto mediaFolder = child(*m_root, layout.mediaFolder, FolderIndex::Kind::directory);
    if (!mediaFolder)
        return std::nullopt;
    // The order of subfolders, then suffixes, then extensions sets the priority: the first usable
    // file wins.
    for (const QString& subfolder : ScreenScraperMediaLayout::systemSubfolders(type, romPath)) {
        const auto folder = child(*mediaFolder, subfolder, FolderIndex::Kind::directory);
        if (!folder)
            continue;
        for (const QString& suffix : layout.presentSuffixes) {
            for (const QString& extension : extensions) {
                const auto file =
                    child(*folder, base + suffix + QLatin1Char('.') + extension, FolderIndex::Kind::file);
                // An unusable file does not end the search; the next extension is tried. A base of
                // Mario, a suffix of -01 and the extension png ask for Mario-01.png.
                if (file && isUsable(*file, type))
                    return file;
            }
        }
    }
    return std::nullopt;
}

std::shared_ptr<const FolderIndex> ExistingMediaDetector::listing(const QString& folder)
{
    {
        std::lock_guard guard(m_lock);
        if (const auto it = m_listings.find(folder); it != m_listings.end())
            return it->second;
    }
    // Listed unlocked: two threads may list one folder at once, and either listing will do.
    auto index = std::make_shared<const FolderIndex>(FolderIndex::open(folder, [this](const QString& path) {
        // A folder that cannot be listed is kept as an empty one, so lookups in it find nothing.
        return m_lister(path).value_or(QList<FolderIndex::Entry>{});
    }));
    std::lock_guard guard(m_lock);
    // A second listing of the same folder replaces the first, which lives on for as long as a
    // caller holds its shared pointer.
    return m_listings.insert_or_assign(folder, std::move(index)).first->second;
}

std::optional<QString> ExistingMediaDetector::child(const QString& folder, const QString& name,
                                                    FolderIndex::Kind kind)
{
    const auto found = listing(folder)->find(name, kind);
    if (!found)
        return std::nullopt;
    // The path is built from the name the index returned, not from the one asked for.
    return FileSystem::childPath(folder, *found);
}

bool ExistingMediaDetector::isUsable(const QString& path, SSMediaType type) const
{
    // A video is judged by its size alone, with links followed; its content is not read.
    if (type == SSMediaType::video) {
        const auto info = m_fileSystem.info(path, FileSystem::Links::follow);
        return info.ok() && info.value().size >= MediaValidator::minimumVideoBytes;
    }
    const auto head = m_fileSystem.readRange(path, 0, sniffLength);
    if (!head.ok())
        return false;
    const auto format = MediaValidator::sniff(head.value());
    // An unrecognised format is refused, and so is a recognised one of a kind that this media type
    // does not accept, whatever the file's extension says.
    return format && ScreenScraperMediaLayout::acceptedKinds(type).contains(mediaKind(*format));
}
