/*
 * Matches a ROM to its picture in two stages. The folder listing is searched first for a file
 * named after the ROM, and the media lookup is called only when that finds nothing. Names are
 * compared lower-cased, and the lookup's answer has to pass the strict name test before it is
 * returned.
 */
#include "ui/browser/ThumbnailLookup.h"

#include "core/FileName.h"

#include <QDir>
#include <QFileInfo>

namespace ThumbnailLookup {

bool isStrictlySameGame(const QString& candidate, const QString& base)
{
    static const QString thumb = QStringLiteral("_thumb");
    if (candidate == base || candidate == base + thumb)
        return true;
    if (!candidate.startsWith(base))
        return false;
    // For base "mario", the candidate "mario2" leaves "2" and is refused, while "mario (usa)"
    // leaves " (usa)" and is accepted.
    const QStringView rest = QStringView(candidate).mid(base.size());
    if (rest.isEmpty() || rest.startsWith(thumb))
        return true;
    const QChar first = rest.front();
    if (first >= QLatin1Char('0') && first <= QLatin1Char('9'))
        return false;
    return first == QLatin1Char(' ') || first == QLatin1Char('_') || first == QLatin1Char('-') ||
           first == QLatin1Char('(');
}

std::optional<QString> resolveStrictThumbForROM(const QString& romPath,
                                                const std::optional<QList<FolderIndex::Entry>>& listing,
                                                const std::function<std::optional<QString>()>& mediaThumb)
{
    const QFileInfo rom(romPath);
    const QString base = FileName::baseName(romPath).toLower();
    // The closing dot keeps out longer names such as "mario_thumb2.png".
    const QString prefix = base + QStringLiteral("_thumb.");
    if (listing)
        for (const FolderIndex::Entry& entry : *listing)
            if (entry.name.startsWith(prefix, Qt::CaseInsensitive)) // no lower-cased copy of each name
                return QDir(rom.path()).filePath(entry.name);
    const std::optional<QString> answer = mediaThumb ? mediaThumb() : std::nullopt;
    if (!answer)
        return std::nullopt;
    // An answer holding a slash is taken as a path and cut to its base name; otherwise the whole
    // answer is the name.
    const QString name =
        answer->contains(QLatin1Char('/')) ? FileName::baseName(*answer).toLower() : answer->toLower();
    if (!isStrictlySameGame(name, base))
        return std::nullopt;
    return answer;
}

} // namespace ThumbnailLookup
