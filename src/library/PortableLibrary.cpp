#include "library/PortableLibrary.h"

#include "core/AppLog.h"
#include "library/LibraryJsonFile.h"
#include "platform/LocalFileSystem.h"
#include "platform/ParallelPool.h"
#include "platform/ParallelRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

const QString kFolderName = QStringLiteral("Zorvane");
const QString kFileName = QStringLiteral("Library.json");

// Games whose copies are made and encoded together.
constexpr qsizetype kGamesPerStretch = 1024;

// The copies of a stretch of games, as a list of their own.
struct Stretch {
    QByteArray text;
    qsizetype count = 0;
};

QString rootPrefix(const QString& root)
{
    return root.endsWith(u'/') ? root : root + u'/';
}

QString folderPath(const QString& root)
{
    return rootPrefix(root) + kFolderName;
}

bool climbsOut(const QStringList& components)
{
    return components.contains(QStringLiteral(".."));
}

// The path relative to the root, when it lies under it and stays inside it.
std::optional<QString> relativePath(const QString& path, const QString& root)
{
    const QString prefix = rootPrefix(root);
    if (!path.startsWith(prefix))
        return std::nullopt;
    const QString relative = path.sliced(prefix.size());
    if (relative.isEmpty() || climbsOut(relative.split(u'/')))
        return std::nullopt;
    return relative;
}

std::optional<QString> relativePath(const std::optional<QString>& path, const QString& root)
{
    return path ? relativePath(*path, root) : std::nullopt;
}

// The root joined with a stored relative path; nothing for a path that could leave the root.
std::optional<QString> absolutePath(const QString& stored, const QString& root)
{
    if (stored.startsWith(u'/') || stored.startsWith(u'~'))
        return std::nullopt;
    QStringList components = stored.split(u'/', Qt::SkipEmptyParts);
    components.removeAll(QStringLiteral("."));
    if (components.isEmpty() || climbsOut(components))
        return std::nullopt;
    return rootPrefix(root) + components.join(u'/');
}

std::optional<QString> absolutePath(const std::optional<QString>& stored, const QString& root)
{
    return stored ? absolutePath(*stored, root) : std::nullopt;
}

// A copy of `game` with `rom` as its ROM and its media and variant ROMs passed through `map`; a
// variant whose ROM does not map is dropped.
template <typename Map> Game withPaths(const Game& game, const QString& rom, Map map)
{
    Game copy = game;
    copy.rom = rom;
    copy.immagine = map(game.immagine);
    copy.video = map(game.video);
    if (game.variants) {
        QList<GameVariant> variants;
        for (GameVariant variant : *game.variants) {
            if (const auto variantRom = map(variant.rom)) {
                variant.rom = *variantRom;
                variants.append(variant);
            }
        }
        copy.variants = variants;
    }
    return copy;
}

std::optional<Game> portableForm(const Game& game, const QString& root)
{
    const auto rom = relativePath(game.rom, root);
    if (!rom)
        return std::nullopt;
    Game copy = withPaths(game, *rom, [&root](const auto& path) { return relativePath(path, root); });
    copy.completato.reset();
    copy.lastOpened.reset();
    copy.openCount.reset();
    copy.totalPlayTimeSeconds.reset();
    copy.favorite.reset();
    copy.note.reset();
    return copy;
}

std::optional<Game> localForm(const Game& stored, const QString& root)
{
    const auto rom = absolutePath(stored.rom, root);
    if (!rom || !QFileInfo::exists(*rom))
        return std::nullopt;
    return withPaths(stored, *rom, [&root](const auto& path) { return absolutePath(path, root); });
}

// Whether the file at `path` holds exactly `text`; read a stretch at a time into one buffer, so
// a copy that differs early is hardly read.
bool fileHolds(const QString& path, const LibraryJsonText& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != text.size())
        return false;
    constexpr qsizetype kStretch = 1024 * 1024;
    std::vector<char> buffer(kStretch);
    for (const QByteArrayView piece : text.pieces()) {
        for (qsizetype at = 0; at < piece.size();) {
            const qsizetype length = std::min(kStretch, piece.size() - at);
            if (file.read(buffer.data(), length) != length ||
                QByteArrayView(buffer.data(), length) != piece.sliced(at, length))
                return false;
            at += length;
        }
    }
    // Nothing was added while it was read.
    char beyond = 0;
    return file.read(&beyond, 1) == 0;
}

void warnUnwritable(const QString& reason)
{
    AppLog::general().warning(QStringLiteral("Impossibile scrivere la libreria portabile: ") + reason);
}

} // namespace

namespace PortableLibrary {

void exportLibrary(const QList<Game>& games, const QString& root)
{
    // An empty root would put the copy in the working folder.
    if (root.isEmpty())
        return;
    // The copies of a stretch of games at a time, each encoded as a list of its own, side by side.
    // A stretch's copies are made, encoded and freed by one worker: gathering them in one list
    // first, to be freed by a single thread, is several times slower.
    std::vector<qsizetype> starts;
    for (qsizetype start = 0; start < games.size(); start += kGamesPerStretch)
        starts.push_back(start);
    std::vector<Stretch> stretches =
        ParallelRun::mapped(ParallelPool::shared(), starts, [&games, &root](qsizetype start) {
            QList<Game> exported;
            const qsizetype end = std::min(start + kGamesPerStretch, games.size());
            exported.reserve(end - start);
            for (qsizetype i = start; i < end; ++i) {
                if (auto copy = portableForm(games[i], root))
                    exported.append(std::move(*copy));
            }
            return exported.isEmpty() ? Stretch{}
                                      : Stretch{LibraryJsonFile::encode(exported), exported.size()};
        });
    std::vector<QByteArray> parts;
    qsizetype count = 0;
    for (Stretch& stretch : stretches) {
        if (stretch.count == 0)
            continue;
        parts.push_back(std::move(stretch.text));
        count += stretch.count;
    }
    if (parts.empty())
        return;

    // Only the copy's own folder is created: a root that is missing (an unmounted
    // volume) must not be recreated as an empty folder on another disk.
    if (!QFileInfo(root).isDir()) {
        warnUnwritable(QStringLiteral("the ROM folder is missing: ") + root);
        return;
    }
    const QString folder = folderPath(root);
    if (!QFileInfo(folder).isDir() && !QDir(root).mkdir(kFolderName)) {
        warnUnwritable(QStringLiteral("cannot create the folder ") + folder);
        return;
    }
    const QString path = folder + u'/' + kFileName;
    const LibraryJsonText encoded(std::move(parts), std::nullopt);
    // A copy that holds these bytes already is left alone.
    if (fileHolds(path, encoded))
        return;
    if (const FileResult<> written = LocalFileSystem::shared().writePiecesAtomically(path, encoded.pieces());
        !written.ok()) {
        warnUnwritable(written.error().description());
        return;
    }
    consoleLine(QStringLiteral("💾 Libreria portabile aggiornata: ") + QString::number(count) +
                QStringLiteral(" giochi @ ") + path);
}

QList<Game> load(const QString& root)
{
    if (root.isEmpty())
        return {};
    QFile file(folderPath(root) + u'/' + kFileName);
    if (!file.exists())
        return {};
    const auto unreadable = [](const QString& reason) {
        AppLog::general().warning(QStringLiteral("Libreria portabile illeggibile, verrà ignorata: ") +
                                  reason);
        return QList<Game>{};
    };
    const FileResult<QByteArray> bytes = LocalFileSystem::shared().readAll(file.fileName());
    if (!bytes.ok())
        return unreadable(bytes.error().description());
    QString error;
    const auto decoded = gamesFromJsonData(*bytes, &error);
    if (!decoded)
        return unreadable(error);

    QList<Game> kept;
    for (const Game& stored : *decoded) {
        if (auto game = localForm(stored, root))
            kept.append(std::move(*game));
    }
    AppLog::general().info(
        QStringLiteral("📦 Libreria portabile trovata: %1/%2 giochi presenti in questa cartella")
            .arg(kept.size())
            .arg(decoded->size()));
    return kept;
}

} // namespace PortableLibrary
