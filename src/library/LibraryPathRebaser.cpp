#include "library/LibraryPathRebaser.h"

#include <QFileInfo>

namespace LibraryPathRebaser {

namespace {

QString rootPrefix(const QString& root)
{
    return root.endsWith(u'/') ? root : root + u'/';
}

// Only an absolute path outside the root can be re-pointed.
bool outsideRoot(const QString& path, const QString& prefix)
{
    return path.startsWith(u'/') && !path.startsWith(prefix);
}

// Whether `rebase` could change the game: a path it may re-point, or a repeated variant.
// Most games have neither and need no copy.
bool mayChange(const Game& game, const QString& prefix)
{
    if (outsideRoot(game.rom, prefix) || (game.immagine && outsideRoot(*game.immagine, prefix)) ||
        (game.video && outsideRoot(*game.video, prefix)))
        return true;
    if (!game.variants)
        return false;
    const QList<GameVariant>& variants = *game.variants;
    for (qsizetype i = 0; i < variants.size(); ++i) {
        if (outsideRoot(variants[i].rom, prefix))
            return true;
        for (qsizetype j = 0; j < i; ++j) {
            if (variants[i] == variants[j])
                return true;
        }
    }
    return false;
}

} // namespace

bool existsOnDisk(const QString& path)
{
    return QFileInfo::exists(path);
}

std::optional<QString> rebase(const QString& path, const QString& root, const FileExists& exists)
{
    const QString prefix = rootPrefix(root);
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
    if (!mayChange(game, rootPrefix(root)))
        return std::nullopt;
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
    // Shares the input until a game really moves.
    RebasedGames out{games, 0};
    for (qsizetype i = 0; i < games.size(); ++i) {
        if (auto moved = rebase(games[i], root, exists)) {
            out.games[i] = std::move(*moved);
            ++out.moved;
        }
    }
    return out;
}

} // namespace LibraryPathRebaser
