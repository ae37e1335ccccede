/*
 * Finds the system of a ROM path by judging each folder once and reusing the verdict for the other
 * files in it. detect splits the path as text, folderVerdict finds or creates the folder's slot
 * under the map lock, and judge does the slow disk work outside that lock. Symbolic links take the
 * full route through ConsoleType::detectConsole, since their target may lie under other folders.
 */
#include "core/ConsoleDetector.h"

#include "core/FileSystemActor.h"

#include <QDir>

namespace {

std::optional<ConsoleType> systemNamed(QStringView name)
{
    const QHash<QString, ConsoleType>& lookup = ConsoleType::folderLookup();
    const auto hit = lookup.constFind(ConsoleType::normalizedFolderName(name.toString()));
    if (hit == lookup.constEnd())
        return std::nullopt;
    return *hit;
}

} // namespace

std::optional<ConsoleType> ConsoleDetector::detect(const QString& romPath) const
{
    if (romPath.isEmpty())
        return std::nullopt;
    const QString path =
        QDir::cleanPath(QDir::isAbsolutePath(romPath) ? romPath : QDir::current().absoluteFilePath(romPath));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    // A slash at index 0 means the file sits in the root, where left(0) would give an empty
    // folder.
    const FolderVerdict& folder = folderVerdict(slash <= 0 ? QStringLiteral("/") : path.left(slash));
    // A linked file counts as the file it leads to, wherever that lies.
    if (folder.links ? folder.links->contains(name) : m_fileSystem.isSymbolicLink(path))
        return ConsoleType::detectConsole(path, m_fileSystem);
    // The folder holding the file first, then the file's own name, then the folders above.
    if (folder.own)
        return folder.own;
    if (!name.isEmpty())
        if (const auto named = systemNamed(name))
            return named;
    return folder.above;
}

const ConsoleDetector::FolderVerdict& ConsoleDetector::folderVerdict(const QString& folder) const
{
    std::shared_ptr<Slot> slot;
    {
        std::shared_lock reading(m_lock);
        slot = m_folders.value(folder);
    }
    if (!slot) {
        std::unique_lock writing(m_lock);
        // Another thread may have added the slot between the two locks, so the entry is looked up
        // again and filled only while still null. The map holds pointers, so growing it never
        // moves a verdict that detect still refers to.
        std::shared_ptr<Slot>& known = m_folders[folder];
        if (!known)
            known = std::make_shared<Slot>();
        slot = known;
    }
    // Threads meeting the same new folder wait for one judgement; other folders go on.
    std::call_once(slot->judged, [&] { slot->verdict = judge(folder); });
    return slot->verdict;
}

ConsoleDetector::FolderVerdict ConsoleDetector::judge(const QString& folder) const
{
    const QStringList components =
        m_fileSystem.canonicalizePath(folder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    FolderVerdict verdict;
    if (!components.isEmpty())
        verdict.own = systemNamed(components.last());
    // The last component is already covered by own, so for /a/b/c this tries b, then a, and stops
    // at the first match.
    for (qsizetype i = components.size() - 2; i >= 0 && !verdict.above; --i)
        verdict.above = systemNamed(components.at(i));
    verdict.links = m_fileSystem.symbolicLinksIn(folder);
    return verdict;
}
