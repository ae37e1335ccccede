/*
 * Parses the mount table and fstab into two sets of cleaned mount point paths, then answers by
 * comparing paths as text whether the disk that should hold a path is away. A folder is listed
 * through the given FileSystem only when the two sets do not settle the matter. An unreadable
 * mount table is remembered as such, so that it is not mistaken for one with nothing mounted.
 */
#include "platform/MountTable.h"

#include "platform/LocalFileSystem.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <algorithm>

namespace {

// Both files write blanks, tabs, new lines and backslashes in paths as octal escapes.
QString unescapeMountPath(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            const bool octal =
                std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; });
            // 256 marks what is no byte, so such text stays as written. "\040" gives 32, a blank,
            // and the loop moves on past all four characters; "\400" is octal but gives 256 and is
            // kept.
            const int value = octal ? digits.toInt(nullptr, 8) : 256;
            if (value < 256) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

// The n-th whitespace-separated field of every line that has one, comments skipped.
QSet<QString> fieldOfLines(const QByteArray& text, int index)
{
    QSet<QString> values;
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        // Splitting comes before unescaping: a blank inside a path is still "\040" here and cannot
        // cut the field in two.
        const QList<QByteArray> fields = trimmed.simplified().split(' ');
        if (fields.size() > index)
            values.insert(QDir::cleanPath(unescapeMountPath(fields[index])));
    }
    return values;
}

// The added slash keeps "/mnt/nas2" out of "/mnt/nas"; "/" already ends in one and so holds every
// absolute path. Both paths must be cleaned beforehand.
bool within(const QString& path, const QString& folder)
{
    return path == folder ||
           path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

} // namespace

MountTable MountTable::read(const QString& mountinfo, const QString& fstab)
{
    const FileResult<QByteArray> mounted = LocalFileSystem::shared().readAll(mountinfo);
    if (!mounted.ok())
        return unreadable();
    const FileResult<QByteArray> listed = LocalFileSystem::shared().readAll(fstab);
    return fromText(*mounted, listed.ok() ? *listed : QByteArray());
}

MountTable MountTable::unreadable()
{
    MountTable table;
    table.m_readable = false;
    return table;
}

MountTable MountTable::fromText(const QByteArray& mountinfo, const QByteArray& fstab)
{
    MountTable table;
    table.m_mounted = fieldOfLines(mountinfo, 4);
    table.m_fstab = fieldOfLines(fstab, 1);
    return table;
}

// "/run/media/ann/USB/a.bin" gives "/run/media/ann/USB". A path too short to name a volume, such
// as "/mnt", gives nullopt.
std::optional<QString> MountTable::volumeRoot(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QStringList pieces = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    auto first = [&](qsizetype count) -> QString {
        return QLatin1Char('/') + pieces.mid(0, count).join(QLatin1Char('/'));
    };
    if (pieces.size() >= 2 && (pieces[0] == QLatin1String("mnt") || pieces[0] == QLatin1String("Volumes")))
        return first(2);
    if (pieces.size() >= 3 && pieces[0] == QLatin1String("media"))
        return first(3);
    if (pieces.size() >= 4 && pieces[0] == QLatin1String("run") && pieces[1] == QLatin1String("media"))
        return first(4);
    return std::nullopt;
}

bool MountTable::isOnUnmountedVolume(const QString& path, const FileSystem& files) const
{
    const auto root = volumeRoot(path);
    if (!root)
        return false;
    // Asked only after the root is known, so paths outside the volume roots stay false even
    // without a readable table.
    if (!m_readable)
        return true;
    const QString cleaned = QDir::cleanPath(path);
    if (!root->startsWith(QLatin1String("/mnt/")))
        return std::none_of(m_mounted.begin(), m_mounted.end(), [&](const QString& point) {
            return within(point, *root) && within(cleaned, point);
        });
    return isUnmountedPoint(*root, cleaned, files);
}

std::optional<QString> MountTable::mountPointOf(const QString& path) const
{
    if (!m_readable)
        return std::nullopt;
    const QString cleaned = QDir::cleanPath(path);
    std::optional<QString> deepest;
    for (const QString& point : m_mounted) {
        // Every point that passes is a leading part of the same path, so the longest is the
        // deepest.
        if (within(cleaned, point) && (!deepest || point.size() > deepest->size()))
            deepest = point;
    }
    return deepest;
}

bool MountTable::isOnUnmountedShare(const QString& path, const std::optional<QString>& heldBy,
                                    const FileSystem& files) const
{
    const QString cleaned = QDir::cleanPath(path);
    QSet<QString> points;
    if (heldBy)
        points.insert(QDir::cleanPath(*heldBy));
    for (const QString& point : m_fstab) {
        if (within(cleaned, point))
            points.insert(point);
    }
    // Without a readable table "/" would make every absolute path count as gone, so it is dropped
    // even when `heldBy` names it.
    points.remove(QStringLiteral("/"));
    return std::any_of(points.begin(), points.end(), [&](const QString& point) {
        // The fstab points already passed this test, but `heldBy` may not hold the path.
        return within(cleaned, point) && (!m_readable || isUnmountedPoint(point, cleaned, files));
    });
}

bool MountTable::isUnmountedPoint(const QString& root, const QString& path, const FileSystem& files) const
{
    // Mounted at the root, or deeper (a share mounted at "/mnt/nas/saves") above the path.
    for (const QString& point : m_mounted) {
        // For root "/mnt/nas", a mount at "/mnt/nas/saves" answers for "/mnt/nas/saves/a" but not
        // for "/mnt/nas/b".
        if (within(point, root) && within(path, point))
            return false;
    }
    if (isInFstab(root))
        return true;
    // The disk is touched last, and any failure to list the folder counts as unmounted.
    const FileResult<QStringList> listing = files.list(root);
    return !listing.ok() || listing->isEmpty();
}
