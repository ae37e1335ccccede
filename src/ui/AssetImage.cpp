/*
 * Finds images in the program's resources or on disk, and answers a failed lookup with none or an
 * empty image. `image` stays with bundled names and ends at a symbol; `imageIfAvailable` first
 * sorts its text into name or path, and only a path reaches the disk.
 */
#include "ui/AssetImage.h"

#include "ui/Icons.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace AssetImage {

namespace {

std::optional<QImage> bundled(const QString& name)
{
    // The name is appended to the resource folder as it is, so it must stay a single entry there.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return std::nullopt;
    const QString base = QStringLiteral(":/Images/") + name;
    for (const QString& path :
         QStringList{base, base + QStringLiteral(".png"), base + QStringLiteral(".svg")}) {
        if (!QFileInfo(path).isFile())
            continue;
        QImage image(path);
        // A file that does not decode is passed over, and the next suffix gets its turn.
        if (!image.isNull())
            return image;
    }
    return std::nullopt;
}

QImage symbol(const QString& name)
{
    if (!Icons::exists(name))
        return {};
    return Icons::symbol(name).pixmap(QSize(64, 64)).toImage();
}

} // namespace

QImage image(const QString& named, const QStringList& alternatives, const QString& systemFallback)
{
    if (named.isEmpty())
        return symbol(systemFallback);
    if (const std::optional<QImage> found = bundled(named))
        return *found;
    for (const QString& alternative : alternatives)
        if (const std::optional<QImage> found = bundled(alternative))
            return *found;
    return symbol(systemFallback);
}

std::optional<QImage> imageIfAvailable(const QString& pathOrName)
{
    if (pathOrName.isEmpty())
        return std::nullopt;
    if (!pathOrName.contains(QLatin1Char('/')) && !pathOrName.startsWith(QLatin1Char('~')))
        return bundled(pathOrName);
    QString path = pathOrName;
    // Only the bare "~" and "~/" are expanded. "~name/a.png" stays as it is, fails the absolute
    // path test below and gives none.
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/")))
        path = QDir::homePath() + path.mid(1);
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return std::nullopt;
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace AssetImage
