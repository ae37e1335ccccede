#include "library/LibraryPathRebaser.h"

#include <QFileInfo>

namespace LibraryPathRebaser {

bool existsOnDisk(const QString& path)
{
    return QFileInfo::exists(path);
}

std::optional<QString> rebase(const QString& path, const QString& root, const FileExists& exists)
{
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    // A path under the root is never moved, whether or not it exists: no need to ask the disk.
    if (!path.startsWith(u'/') || path.startsWith(prefix) || exists(path))
        return std::nullopt;
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    if (components.contains(QStringLiteral("..")))
        return std::nullopt;
    // A bare file name is never enough: at least the file and its folder must line up.
    for (qsizetype k = components.size(); k >= 2; --k) {
        const QString candidate = prefix + components.sliced(components.size() - k).join(u'/');
        if (exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<Game> rebase(const Game& game, const QString& root, const FileExists& exists)
{
    Game result = game;
    bool changed = false;
    const auto move = [&](QString& path) {
        if (auto moved = rebase(path, root, exists)) {
            path = *moved;
            changed = true;
        }
    };
    move(result.rom);
    if (result.immagine)
        move(*result.immagine);
    if (result.video)
        move(*result.video);
    if (result.variants) {
        QList<GameVariant> unique;
        for (GameVariant variant : *result.variants) {
            move(variant.rom);
            if (!unique.contains(variant))
                unique.append(variant);
        }
        changed = changed || unique.size() != result.variants->size();
        result.variants = unique;
    }
    return changed ? std::optional<Game>(result) : std::nullopt;
}

RebasedGames rebase(const QList<Game>& games, const QString& root, const FileExists& exists)
{
    RebasedGames out;
    out.games.reserve(games.size());
    for (const Game& game : games) {
        if (auto moved = rebase(game, root, exists)) {
            out.games.append(*moved);
            ++out.moved;
        } else {
            out.games.append(game);
        }
    }
    return out;
}

} // namespace LibraryPathRebaser
