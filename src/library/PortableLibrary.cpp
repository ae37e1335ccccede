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
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString kFolderName = QStringLiteral("Zorvane");
const QString kFileName = QStringLiteral("Library.json");

// Games whose copies are made and encoded together.
constexpr qsizetype kGamesPerStretch = 1024;

// The copies of a stretch of games, as a list of their own, in the encoder's parts.
struct Stretch {
    LibraryJsonText text{std::vector<QByteArray>{}, std::nullopt};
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

// Whether a component of the path between its slashes is "..", read where it stands.
bool climbsOut(QStringView path)
{
    return path == u".." || path.startsWith(u"../") || path.endsWith(u"/..") || path.contains(u"/../");
}

// The path relative to the root, when it lies under it and stays inside it.
std::optional<QString> relativePath(const QString& path, const QString& root)
{
    const QString prefix = rootPrefix(root);
    if (!path.startsWith(prefix))
        return std::nullopt;
    const QStringView relative = QStringView(path).sliced(prefix.size());
    if (relative.isEmpty() || climbsOut(relative))
        return std::nullopt;
    return relative.toString();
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

void warnUnwritable(const QString& reason)
{
    AppLog::general().warning(QStringLiteral("Impossibile scrivere la libreria portabile: ") + reason);
}

// The copy's text, compared with the copy on disk as it comes: nothing is written while the two
// agree, so an unchanged copy is only read. From the first piece that differs on, the text goes
// to a new file, which first gets the bytes they agreed on from the old copy. No piece is kept
// once appended. The root and the copy's folder are checked when the first piece comes (a copy
// of no games writes nothing).
class CopyStream {
  public:
    explicit CopyStream(const QString& root) : m_root(root), m_path(folderPath(root) + u'/' + kFileName) {}

    const QString& path() const { return m_path; }

    void append(QByteArrayView piece)
    {
        if (!m_started)
            start();
        if (m_failed)
            return;
        if (!m_out && agrees(piece)) {
            m_agreed += piece.size();
            return;
        }
        if (!m_out && !beginWriting())
            return;
        m_out->append(piece);
    }

    // Whether the copy on disk holds the text now, written or already there; failures are warned of.
    // A new text is put in place only once `mayReplace` (when given) lets it, else dropped.
    bool finish(const std::function<bool()>& mayReplace)
    {
        if (m_failed)
            return false;
        // Nothing may follow the agreed bytes in the old copy.
        char beyond = 0;
        if (!m_out && m_old.isOpen() && m_old.read(&beyond, 1) == 0) {
            m_unchanged = true;
            return true;
        }
        if (mayReplace && !mayReplace()) {
            m_out.reset();
            return false;
        }
        if (!m_out && !beginWriting())
            return false;
        if (const FileResult<> written = m_out->commit(); !written.ok()) {
            warnUnwritable(written.error().description());
            return false;
        }
        return true;
    }

    bool unchanged() const { return m_unchanged; }

  private:
    void start()
    {
        m_started = true;
        // Only the copy's own folder is created: a root that is missing (an unmounted volume)
        // must not be recreated as an empty folder on another disk.
        if (!QFileInfo(m_root).isDir()) {
            fail(QStringLiteral("the ROM folder is missing: ") + m_root);
            return;
        }
        const QString folder = folderPath(m_root);
        if (!QFileInfo(folder).isDir() && !QDir(m_root).mkdir(kFolderName)) {
            fail(QStringLiteral("cannot create the folder ") + folder);
            return;
        }
        m_old.setFileName(m_path);
        if (!m_old.open(QIODevice::ReadOnly))
            m_old.setFileName(QString());
    }

    bool agrees(QByteArrayView piece)
    {
        if (!m_old.isOpen())
            return false;
        m_buffer.resize(piece.size());
        return m_old.read(m_buffer.data(), piece.size()) == piece.size() && QByteArrayView(m_buffer) == piece;
    }

    bool beginWriting()
    {
        m_out = LocalFileSystem::shared().beginAtomicWrite(m_path);
        if (m_agreed > 0 && !m_old.seek(0))
            return fail(QStringLiteral("cannot read the copy again: ") + m_old.errorString());
        constexpr qint64 kStretch = 1024 * 1024;
        for (qint64 at = 0; at < m_agreed;) {
            const qint64 length = std::min(kStretch, m_agreed - at);
            m_buffer.resize(length);
            if (m_old.read(m_buffer.data(), length) != length)
                return fail(QStringLiteral("the copy changed while it was read: ") + m_path);
            m_out->append(m_buffer);
            at += length;
        }
        m_old.close();
        return true;
    }

    bool fail(const QString& reason)
    {
        warnUnwritable(reason);
        m_failed = true;
        m_out.reset();
        return false;
    }

    const QString m_root;
    const QString m_path;
    QFile m_old;
    QByteArray m_buffer;
    qint64 m_agreed = 0; // bytes of the old copy equal to the text so far
    std::unique_ptr<FileSystem::AtomicWrite> m_out;
    bool m_started = false;
    bool m_failed = false;
    bool m_unchanged = false;
};

} // namespace

namespace PortableLibrary {

void exportLibrary(const QList<Game>& games, const QString& root, const std::function<bool()>& mayReplace)
{
    // An empty root would put the copy in the working folder.
    if (root.isEmpty())
        return;
    // The copies of a stretch of games at a time, each encoded as a list of its own, side by side,
    // and handed on in order as soon as each is made. A stretch's copies are made, encoded and
    // freed by one worker: gathering them in one list first, to be freed by a single thread, is
    // several times slower.
    std::vector<qsizetype> starts;
    for (qsizetype start = 0; start < games.size(); start += kGamesPerStretch)
        starts.push_back(start);
    std::vector<std::optional<Stretch>> made(starts.size());
    CopyStream copy(root);
    std::size_t parts = 0;
    qsizetype count = 0;
    ParallelRun::inOrder(
        ParallelPool::shared(), qsizetype(starts.size()),
        [&](qsizetype i) {
            const qsizetype start = starts[std::size_t(i)];
            QList<Game> exported;
            const qsizetype end = std::min(start + kGamesPerStretch, games.size());
            exported.reserve(end - start);
            for (qsizetype at = start; at < end; ++at) {
                if (auto portable = portableForm(games[at], root))
                    exported.append(std::move(*portable));
            }
            made[std::size_t(i)].emplace(
                exported.isEmpty() ? Stretch{}
                                   : Stretch{LibraryJsonFile::encodeInParts(exported), exported.size()});
        },
        [&](qsizetype i) {
            const Stretch stretch = std::move(*made[std::size_t(i)]);
            made[std::size_t(i)].reset();
            if (stretch.count == 0)
                return;
            // Never the last of its parts: the end follows once every stretch is in.
            for (const QByteArrayView piece : stretch.text.piecesAsPartOf(parts, parts + 2))
                copy.append(piece);
            ++parts;
            count += stretch.count;
        });
    if (parts == 0)
        return;
    copy.append(LibraryJsonText::closing());
    if (!copy.finish(mayReplace) || copy.unchanged())
        return;
    consoleLine(QStringLiteral("💾 Libreria portabile aggiornata: ") + QString::number(count) +
                QStringLiteral(" giochi @ ") + copy.path());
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
