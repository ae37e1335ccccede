#include "platform/SharedFolder.h"

#include "platform/SharedSavesFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <optional>

namespace SharedFolder {
namespace {

// Undoes the octal escapes (\040 for a space, ...) of mount-table fields.
QString unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QString::fromUtf8(out);
}

// The mount points listed in a table file: field `column` of every line that is not a comment.
QStringList mountPoints(const QString& tablePath, int column)
{
    QFile file(tablePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList points;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > column)
            points.append(QDir::cleanPath(unescapeMountField(fields.at(column))));
    }
    return points;
}

// The mount root a removable or network volume would have for this path, if any.
std::optional<QString> volumeRoot(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    auto root = [&](qsizetype count) -> QString {
        return QStringLiteral("/") + parts.mid(0, count).join(QLatin1Char('/'));
    };
    if (parts.size() >= 3 && parts.at(0) == QLatin1String("media"))
        return root(3);
    if (parts.size() >= 4 && parts.at(0) == QLatin1String("run") && parts.at(1) == QLatin1String("media"))
        return root(4);
    if (parts.size() >= 2 && (parts.at(0) == QLatin1String("mnt") || parts.at(0) == QLatin1String("Volumes")))
        return root(2);
    return std::nullopt;
}

bool within(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// An unplugged disk or an unmounted share often leaves an empty mount point behind, so
// existence alone cannot tell; the mount table can.
bool onUnmountedVolume(const QString& path, const MountTables& tables)
{
    const auto root = volumeRoot(path);
    if (!root)
        return false;
    const QStringList mounted = mountPoints(tables.mountInfoPath, 4);
    if (mounted.isEmpty())
        return false; // no mount table to judge by
    for (const QString& point : mounted) {
        if (within(point, *root) && within(path, point))
            return false;
    }
    if (!root->startsWith(QLatin1String("/mnt/")))
        return true;
    // Under /mnt plain folders are common: only a known mount point or an empty folder counts.
    if (mountPoints(tables.fstabPath, 1).contains(*root))
        return true;
    const QDir dir(*root);
    return dir.exists() && dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

QString Location::problem() const
{
    switch (availability) {
    case Availability::available:
        return {};
    case Availability::notAbsolute:
        return QStringLiteral("the shared folder \u201C%1\u201D is not an absolute path").arg(path);
    case Availability::absent:
        return QStringLiteral("the shared folder \u201C%1\u201D is not available (it does not exist)")
            .arg(path);
    case Availability::notAFolder:
        return QStringLiteral("the shared folder \u201C%1\u201D is not available (it is not a folder)")
            .arg(path);
    case Availability::notMounted:
        return QStringLiteral("the shared folder \u201C%1\u201D is not available (its volume is not mounted)")
            .arg(path);
    }
    return {};
}

Location path(const std::optional<QString>& configured, const MountTables& tables)
{
    Location location{SharedSavesFolder::path(configured), SharedSavesFolder::isConfigured(configured),
                      Availability::available};
    if (!location.configured)
        return location;
    const QFileInfo info(location.path);
    if (!QDir::isAbsolutePath(location.path))
        location.availability = Availability::notAbsolute;
    else if (onUnmountedVolume(location.path, tables))
        location.availability = Availability::notMounted;
    else if (!info.exists())
        location.availability = Availability::absent;
    else if (!info.isDir())
        location.availability = Availability::notAFolder;
    return location;
}

} // namespace SharedFolder
