#include "scanning/MetadataCatalog.h"

#include "core/AppLog.h"
#include "core/FileName.h"
#include "core/PlainText.h"
#include "core/SystemTable.h"
#include "core/TextFolding.h"
#include "platform/LocalFileSystem.h"
#include "platform/ParallelPool.h"
#include "platform/ParallelRun.h"
#include "scanning/MetadataFile.h"
#include "scanning/MetadataFileReader.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QResource>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

const QString kPerGameFileName = QStringLiteral("gamemetadata.json");

// The `count` smallest keys in order, without sorting the whole catalogue.
QStringList firstKeys(const MetadataEntries& entries, qsizetype count)
{
    QStringList keys = entries.keys();
    const auto middle = keys.begin() + std::min(count, keys.size());
    std::partial_sort(keys.begin(), middle, keys.end());
    keys.erase(middle, keys.end());
    return keys;
}

// The forms of one lookup candidate, computed once per lookup.
struct CandidateForms {
    QString exact;              // trimmed, lower case
    QString normalized;         // normalised key
    QString stripped;           // stripped form, lower case
    QString strippedNormalized; // normalised key of the stripped form
};

// An entry's normalised key and titles. Entries are shared between the whole catalogue and their
// file, so these are computed once per install and shared by both scopes.
struct NormalizedEntry {
    QString key;
    const CatalogueEntry* entry = nullptr;
    QString normalizedKey;
    QString titleKeys[3]; // titolo, titoloOriginale, canonicalTitle; empty when absent

    static NormalizedEntry of(const QString& key, const CatalogueEntry* entry)
    {
        NormalizedEntry forms{key, entry, MetadataCatalog::normalizedKey(key), {}};
        const QString* titles[] = {entry->text(&GameMetadata::titolo),
                                   entry->text(&GameMetadata::titoloOriginale),
                                   entry->text(&GameMetadata::canonicalTitle)};
        for (int i = 0; i < 3; ++i) {
            if (!titles[i])
                continue;
            forms.titleKeys[i] = MetadataCatalog::normalizedKey(*titles[i]);
            // Most titles fold to their key's form: hold that text once.
            if (forms.titleKeys[i] == forms.normalizedKey)
                forms.titleKeys[i] = forms.normalizedKey;
        }
        return forms;
    }
};
// The forms of every entry of the catalogue files, by entry.
using NormalizedEntries = QHash<const CatalogueEntry*, const NormalizedEntry*>;

std::vector<NormalizedEntry> normalizedEntries(const MetadataEntries& entries)
{
    std::vector<NormalizedEntry> forms;
    forms.reserve(entries.size());
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        forms.push_back(NormalizedEntry::of(it.key(), it.value().get()));
    return forms;
}

// One scope of the search (the whole catalogue or one file) with its normalised indexes, built once
// per install so a lookup costs a few hash look-ups, a miss included.
struct ScopeIndex {
    MetadataEntries entries;
    QHash<QString, const CatalogueEntry*> normalized;
    QHash<QString, const CatalogueEntry*> byTitle;

    // The smallest key wins a clash, so results are repeatable.
    static ScopeIndex build(const MetadataEntries& entries, const NormalizedEntries& cache)
    {
        // Forms of entries outside the files, or of an entry under a second key.
        std::deque<NormalizedEntry> ownForms;
        NormalizedEntries own;
        const auto formsOf = [&](const CatalogueEntry* entry) {
            const auto found = own.constFind(entry);
            return found != own.constEnd() ? *found : cache.value(entry);
        };
        ScopeIndex index;
        index.entries = entries;
        index.normalized.reserve(entries.size());
        index.byTitle.reserve(entries.size());
        const auto claim = [&](QHash<QString, const CatalogueEntry*>& map, const QString& key,
                               const NormalizedEntry* forms) {
            if (key.isEmpty())
                return;
            const CatalogueEntry*& holder = map[key];
            if (!holder || (holder != forms->entry && forms->key < formsOf(holder)->key))
                holder = forms->entry;
        };
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            const CatalogueEntry* entry = it.value().get();
            const auto cached = cache.constFind(entry);
            const NormalizedEntry* forms = nullptr;
            if (cached != cache.constEnd() && (*cached)->key == it.key()) {
                forms = *cached;
            } else {
                forms = &ownForms.emplace_back(NormalizedEntry::of(it.key(), entry));
                own.insert(entry, forms);
            }
            claim(index.normalized, forms->normalizedKey, forms);
            for (const QString& titleKey : forms->titleKeys)
                claim(index.byTitle, titleKey, forms);
        }
        return index;
    }

    const CatalogueEntry* exact(const QString& key) const
    {
        if (key.isEmpty())
            return nullptr;
        const auto it = entries.constFind(key);
        return it == entries.constEnd() ? nullptr : it->get();
    }

    static const CatalogueEntry* find(const QHash<QString, const CatalogueEntry*>& index, const QString& key)
    {
        return key.isEmpty() ? nullptr : index.value(key);
    }

    // The exact pass, then the normalised pass, then the stripped pass, each over all candidates.
    const CatalogueEntry* search(const QList<CandidateForms>& candidates) const
    {
        for (const CandidateForms& c : candidates)
            if (const auto* hit = exact(c.exact))
                return hit;
        for (const CandidateForms& c : candidates)
            if (const auto* hit = find(normalized, c.normalized))
                return hit;
        for (const CandidateForms& c : candidates) {
            if (const auto* hit = exact(c.stripped))
                return hit;
            if (const auto* hit = find(normalized, c.strippedNormalized))
                return hit;
        }
        return nullptr;
    }
};

QList<CandidateForms> candidateForms(const Game& game)
{
    QStringList candidates;
    const auto add = [&](const std::optional<QString>& value) {
        if (value && !value->trimmed().isEmpty())
            candidates.append(*value);
    };
    const QFileInfo rom(game.rom);
    add(FileName::baseName(game.rom));
    add(QFileInfo(rom.path()).fileName());
    add(game.canonicalTitle);
    add(game.titolo);

    QList<CandidateForms> forms;
    forms.reserve(candidates.size());
    for (const QString& candidate : candidates) {
        const QString stripped = MetadataCatalog::strippedTitle(candidate);
        forms.append({candidate.trimmed().toLower(), MetadataCatalog::normalizedKey(candidate),
                      stripped.toLower(), MetadataCatalog::normalizedKey(stripped)});
    }
    return forms;
}

QString quotedList(const QStringList& items)
{
    QStringList quoted;
    for (const QString& item : items)
        quoted.append(QLatin1Char('"') + item + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString decodeWarningTail(const MetadataDecodeError& error)
{
    switch (error.kind) {
    case MetadataDecodeError::Kind::typeMismatch:
        return QStringLiteral(".json'. Type mismatch for '%1'. Context: %2. Skipping.")
            .arg(error.expectedType, error.context);
    case MetadataDecodeError::Kind::valueNotFound:
        return QStringLiteral(".json'. Value not found for type '%1'. Context: %2. Skipping.")
            .arg(error.expectedType, error.context);
    case MetadataDecodeError::Kind::dataCorrupted:
        return QStringLiteral(".json'. It may be malformed or contain invalid JSON. Context: %1. Skipping.")
            .arg(error.context);
    case MetadataDecodeError::Kind::readFailed:
        break;
    }
    return QStringLiteral(".json'. Error: %1. Skipping.").arg(error.description());
}

QJsonValue parseJson(const QByteArray& data, MetadataDecodeError* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = {MetadataDecodeError::Kind::dataCorrupted,
                  {},
                  QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset)};
        return QJsonValue(QJsonValue::Undefined);
    }
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// One catalogue file, read and decoded; the load logs and merges it.
struct DecodedFile {
    QString name;
    bool found = false;
    size_t print = 0;  // of the bytes read
    QString shapeLine; // which shape loaded, or why neither did
    std::optional<MetadataEntries> entries;
    MetadataDecodeError error; // when `entries` is absent
};

void takeVersioned(MetadataFile versioned, DecodedFile* file)
{
    file->shapeLine =
        QStringLiteral("📦 Loaded versioned format: %1.json (version %2)").arg(file->name, versioned.version);
    file->entries = std::move(versioned.games);
}

// Either shape: the versioned one first, then the flat one. A plain versioned file is read in one
// streaming pass; anything else goes through the tree decoder.
void decodeCatalogData(const QByteArray& data, DecodedFile* file)
{
    if (auto versioned = MetadataFileReader::readVersioned(data))
        return takeVersioned(std::move(*versioned), file);
    const QJsonValue root = parseJson(data, &file->error);
    if (!root.isUndefined()) {
        if (auto versioned = MetadataFile::fromJson(root))
            return takeVersioned(std::move(*versioned), file);
        if (auto entries = metadataEntriesFromJson(root, {}, &file->error)) {
            file->shapeLine = QStringLiteral("📦 Loaded flat format: %1.json").arg(file->name);
            file->entries = std::move(entries);
            return;
        }
    }
    file->shapeLine =
        QStringLiteral("⚠️ Failed to decode %1.json: %2").arg(file->name, file->error.description());
}

// "<root>/Metadata/<name>.json", else "<root>/<name>.json".
// The bytes of "<root>/Metadata/<name>.json", else of "<root>/<name>.json"; nothing when neither is
// there.
// Where the catalogue file `name` is, when it is anywhere.
std::optional<QString> catalogFilePath(const QString& resourceRoot, const QString& name)
{
    const QString fileName = name + QStringLiteral(".json");
    QString path = resourceRoot + QStringLiteral("/Metadata/") + fileName;
    if (!QFile::exists(path))
        path = resourceRoot + QLatin1Char('/') + fileName;
    if (!QFile::exists(path))
        return std::nullopt;
    return path;
}

// The print of a bundled file's bytes as stored, compressed or not: it tells the file apart
// without unpacking it. Nothing for a file on disk.
std::optional<size_t> storedPrint(const QString& path)
{
    if (!path.startsWith(u':'))
        return std::nullopt;
    const QResource resource(path);
    if (!resource.isValid() || !QFileInfo(path).isFile())
        return std::nullopt;
    return qHashBits(resource.data(), size_t(resource.size()), 0);
}

// The file as the key knows it: found or not, and the print of its bytes as stored.
DecodedFile printedCatalogFile(const QString& name, const QString& path, const FileResult<QByteArray>& read)
{
    DecodedFile file{name, true, 0, {}, std::nullopt, {}};
    if (read.ok())
        file.print = storedPrint(path).value_or(qHashBits(read->constData(), size_t(read->size()), 0));
    return file;
}

DecodedFile readCatalogFile(const QString& resourceRoot, const QString& name)
{
    const std::optional<QString> path = catalogFilePath(resourceRoot, name);
    if (!path)
        return DecodedFile{name, false, 0, {}, std::nullopt, {}};
    const FileResult<QByteArray> read = LocalFileSystem::readFileOrResource(*path);
    DecodedFile decoded = printedCatalogFile(name, *path, read);
    if (!read.ok()) {
        decoded.error = {MetadataDecodeError::Kind::readFailed, {}, read.error().description()};
        return decoded;
    }
    decodeCatalogData(*read, &decoded);
    return decoded;
}

// A "gamemetadata.json" as read: absent, its record, or why it could not be used.
struct PerGameFile {
    bool exists = false;
    std::optional<GameMetadata> metadata;
    QString failure; // when it exists without a record

    static PerGameFile read(const QString& path)
    {
        PerGameFile file;
        file.exists = QFileInfo::exists(path);
        if (!file.exists)
            return file;
        const FileResult<QByteArray> read = LocalFileSystem::readFileOrResource(path);
        if (!read.ok()) {
            file.failure = read.error().description();
            return file;
        }
        MetadataDecodeError error;
        const QJsonValue root = parseJson(*read, &error);
        if (!root.isUndefined())
            file.metadata = GameMetadata::fromJson(root, {}, &error);
        if (!file.metadata)
            file.failure = error.description();
        return file;
    }
};

} // namespace

struct MetadataCatalog::Snapshot {
    QByteArray key;
    ScopeIndex whole;
    QHash<QString, ScopeIndex> bySystem;

    static std::shared_ptr<const Snapshot> build(const Contents& contents)
    {
        // The whole catalogue shares its entries with the files: each is normalised once. Files
        // and scopes are worked on side by side.
        const QList<MetadataEntries> files = contents.bySystem.values();
        const std::vector<std::vector<NormalizedEntry>> fileForms =
            ParallelRun::mapped(ParallelPool::shared(), files, &normalizedEntries);
        NormalizedEntries cache;
        cache.reserve(contents.merged.size());
        for (const std::vector<NormalizedEntry>& forms : fileForms) {
            for (const NormalizedEntry& entry : forms)
                cache.insert(entry.entry, &entry);
        }
        // Scope 0 is the whole catalogue, scope i + 1 the file i.
        std::vector<ScopeIndex> scopes(std::size_t(files.size()) + 1);
        ParallelRun::indexes(ParallelPool::shared(), qsizetype(scopes.size()), [&](qsizetype i) {
            scopes[std::size_t(i)] = ScopeIndex::build(i == 0 ? contents.merged : files.at(i - 1), cache);
        });
        auto snapshot = std::make_shared<Snapshot>();
        snapshot->key = contents.key;
        snapshot->whole = std::move(scopes.front());
        const QStringList systems = contents.bySystem.keys();
        for (qsizetype i = 0; i < systems.size(); ++i)
            snapshot->bySystem.insert(systems.at(i), std::move(scopes[std::size_t(i) + 1]));
        return snapshot;
    }

    // The game's own system file first, then the whole catalogue, then a title comparison.
    const CatalogueEntry* find(const Game& game) const
    {
        const QList<CandidateForms> candidates = candidateForms(game);
        const ScopeIndex* systemScope = nullptr;
        if (const auto fileName = metadataFileName(game.system)) {
            const auto it = bySystem.constFind(*fileName);
            // A system with a catalogue file name but no loaded catalogue gets no match at all,
            // rather than a look-alike from another system.
            if (it == bySystem.constEnd())
                return nullptr;
            systemScope = &*it;
            if (const auto* hit = systemScope->search(candidates))
                return hit;
        }
        if (const auto* hit = whole.search(candidates))
            return hit;
        const ScopeIndex& titleScope = systemScope ? *systemScope : whole;
        return ScopeIndex::find(titleScope.byTitle, normalizedKey(game.titolo));
    }
};

MetadataCatalog& MetadataCatalog::shared()
{
    // Never destroyed: a background load may still be running when the process exits.
    static MetadataCatalog* const instance = new MetadataCatalog();
    return *instance;
}

MetadataCatalog::MetadataCatalog()
    : MetadataCatalog([] { return loadCatalog(); }, std::chrono::seconds(5), [] { return bundledKey(); })
{
}

MetadataCatalog::MetadataCatalog(Loader loader, std::chrono::milliseconds loadWait, KeyReader keyReader)
    : m_loader(std::move(loader)), m_loadWait(loadWait), m_keyReader(std::move(keyReader)),
      m_snapshot(Snapshot::build({}))
{
    loadIfNeeded();
}

MetadataCatalog::~MetadataCatalog()
{
    QList<QFuture<void>> work;
    {
        std::lock_guard lock(m_mutex);
        work = m_work;
    }
    for (QFuture<void>& running : work)
        ParallelPool::waitFor(*QThreadPool::globalInstance(), running);
}

std::shared_ptr<const MetadataCatalog::Snapshot> MetadataCatalog::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_snapshot;
}

bool MetadataCatalog::isLoading() const
{
    std::lock_guard lock(m_mutex);
    return m_isLoading;
}

quint64 MetadataCatalog::generation() const
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

QByteArray MetadataCatalog::contentKey() const
{
    std::lock_guard lock(m_mutex);
    return m_snapshot ? m_snapshot->key : QByteArray();
}

std::optional<MetadataCatalog::Upcoming> MetadataCatalog::upcoming() const
{
    quint64 generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_isLoading || !m_keyReader)
            return std::nullopt;
        generation = m_generation + 1;
    }
    // Read once: the files a key reader reads do not change while the process runs.
    std::call_once(m_upcomingKeyRead, [this] { m_upcomingKey = m_keyReader(); });
    if (m_upcomingKey.isEmpty())
        return std::nullopt;
    return Upcoming{generation, m_upcomingKey};
}

void MetadataCatalog::loadIfNeeded()
{
    std::lock_guard lock(m_mutex);
    // A finished load counts even when it found nothing: an empty catalogue stays empty for the
    // process instead of being reloaded (and waited for) on every lookup.
    if (m_isLoading || m_hasLoaded)
        return;
    m_isLoading = true;
    trackLocked(QtConcurrent::run([this] { updateCatalog(m_loader()); }));
}

void MetadataCatalog::track(const QFuture<void>& work)
{
    std::lock_guard lock(m_mutex);
    trackLocked(work);
}

void MetadataCatalog::trackLocked(const QFuture<void>& work)
{
    m_work.removeIf([](const QFuture<void>& done) { return done.isFinished(); });
    m_work.append(work);
}

void MetadataCatalog::updateCatalog(Contents contents)
{
    // Indexing a large catalogue takes a while; do it before taking the lock.
    std::shared_ptr<const Snapshot> built = Snapshot::build(contents);
    {
        std::lock_guard lock(m_mutex);
        m_snapshot = std::move(built);
        ++m_generation;
        m_isLoading = false;
        m_hasLoaded = true;
    }
    m_loadFinished.notify_all();

    consoleLine(QStringLiteral("📚 MetadataCatalog initialized with %1 entries").arg(contents.merged.size()));
    if (!contents.merged.isEmpty())
        consoleLine(QStringLiteral("   Sample keys: ") + quotedList(firstKeys(contents.merged, 5)));
}

void MetadataCatalog::waitForLoad()
{
    {
        std::unique_lock lock(m_mutex);
        if (m_loadFinished.wait_for(lock, m_loadWait, [this] { return !m_isLoading; }))
            return;
    }
    // The running load takes too long: load here and do not wait for it any longer.
    updateCatalog(m_loader());
}

QCoro::Task<> MetadataCatalog::waitForLoadAsync()
{
    if (isLoading()) {
        const QFuture<void> wait = QtConcurrent::run([this] { waitForLoad(); });
        track(wait);
        co_await wait;
    }
}

QCoro::Task<Game> MetadataCatalog::enrichAsync(Game game)
{
    QCoro::Task<> waiting = waitForLoadAsync();
    co_await std::move(waiting);
    co_return enrich(game);
}

Game MetadataCatalog::enrich(const Game& game, FolderFiles* folderFiles)
{
    if (game.userEdited.value_or(false))
        return game;
    const auto metadata = metadataFor(game, folderFiles);
    return metadata ? applyMetadata(game, *metadata) : game;
}

std::optional<GameMetadata> MetadataCatalog::metadataFor(const Game& game, FolderFiles* folderFiles)
{
    loadIfNeeded();
    if (auto perGame = loadPerGameMetadata(game, folderFiles))
        return perGame;
    const std::shared_ptr<const Snapshot> current = snapshot();
    if (const CatalogueEntry* hit = current->find(game))
        return hit->metadata();
    return std::nullopt;
}

Game MetadataCatalog::applyMetadata(const Game& game, const GameMetadata& metadata)
{
    const auto replaceable = [](const std::optional<QString>& text) {
        if (!text)
            return true;
        const QString trimmed = text->trimmed();
        return trimmed.isEmpty() || trimmed == QLatin1String("Gioco per Neo Geo.") ||
               trimmed == QLatin1String("Gioco per Neo Geo");
    };
    using TextField = std::optional<QString> Game::*;
    using MetadataText = std::optional<QString> GameMetadata::*;
    static const std::pair<TextField, MetadataText> textFields[] = {
        {&Game::titoloOriginale, &GameMetadata::titoloOriginale},
        {&Game::dataPubblicazione, &GameMetadata::dataPubblicazione},
        {&Game::genere, &GameMetadata::genere},
        {&Game::tema, &GameMetadata::tema},
        {&Game::origine, &GameMetadata::origine},
        {&Game::sviluppo, &GameMetadata::sviluppo},
        {&Game::pubblicazione, &GameMetadata::pubblicazione},
        {&Game::modalita, &GameMetadata::modalita},
        {&Game::descrizione, &GameMetadata::descrizione},
    };

    Game result = game;
    // A blank or placeholder field takes the entry's value even when that is absent, so a stale
    // placeholder text does not survive.
    for (const auto& [gameField, metadataField] : textFields)
        if (replaceable(result.*gameField))
            result.*gameField = metadata.*metadataField;
    // 7 and 1990 are the rating and year the scanner gives new games.
    if (metadata.voto && result.voto == 7)
        result.voto = *metadata.voto;
    if (metadata.famitsuScore && result.famitsuScore.value_or(0) == 0)
        result.famitsuScore = metadata.famitsuScore;
    // Blank, "Unknown", "Various" or the system's manufacturer (what the scanner writes) say nothing.
    if (metadata.sviluppatore && SystemTable::isPlaceholderDeveloper(result.sviluppatore, result.system))
        result.sviluppatore = *metadata.sviluppatore;
    if (metadata.anno && (result.anno == 1990 || result.anno == 0))
        result.anno = *metadata.anno;
    return result;
}

const QStringList& MetadataCatalog::catalogFileNames()
{
    static const QStringList names = [] {
        QStringList files;
        for (const SystemEntry* entry : SystemTable::inOrderOf(&SystemEntry::catalogueLoadOrder))
            files.append(entry->catalogueFile);
        return files;
    }();
    return names;
}

std::optional<QString> MetadataCatalog::metadataFileName(const QString& system)
{
    QString s = system.toLower();
    s.remove(QLatin1Char(' ')).remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    // Order matters: the CD systems are tested before the systems whose names they contain.
    static constexpr ConsoleType::Value order[] = {
        ConsoleType::threedo,
        ConsoleType::nintendo3ds,
        ConsoleType::amiga,
        ConsoleType::arcade,
        ConsoleType::dreamcast,
        ConsoleType::gamecube,
        ConsoleType::gameboyadvance,
        ConsoleType::gameboycolor,
        ConsoleType::gameboy,
        ConsoleType::jaguar,
        ConsoleType::megadrive,
        ConsoleType::neogeocd,
        ConsoleType::neogeo,
        ConsoleType::pcenginecd,
        ConsoleType::pcengine,
        ConsoleType::psx,
        ConsoleType::psp,
        ConsoleType::saturn,
        ConsoleType::sega32x,
        ConsoleType::segacd,
        ConsoleType::snes,
        ConsoleType::nes,
        ConsoleType::famicom,
        ConsoleType::mastersystem,
        ConsoleType::n64,
    };
    for (const ConsoleType::Value type : order) {
        const SystemEntry& e = SystemTable::of(type);
        if (e.catalogueNames.contains(s) ||
            std::any_of(e.catalogueWords.cbegin(), e.catalogueWords.cend(),
                        [&](const QString& word) { return s.contains(word); }))
            return e.catalogueFile;
    }
    return std::nullopt;
}

namespace {

// Each file's name and the print of its bytes (none when it is missing), in load order.
QByteArray catalogueKey(const std::vector<DecodedFile>& files)
{
    QByteArray key = QByteArrayLiteral("catalogue 1");
    for (const DecodedFile& file : files)
        key += ';' + file.name.toUtf8() + ':' +
               (file.found ? QByteArray::number(quint64(file.print), 16) : QByteArray("-"));
    return key;
}

// Takes in a file's entries (a later file wins on a duplicate key, with a warning per key, in key
// order). `sourceOfKey` names the file that supplied each key so far.
void mergeEntries(const QString& name, const MetadataEntries& entries, MetadataCatalog::Contents& contents,
                  QHash<QString, QString>& sourceOfKey, const AppLogger& log)
{
    // (key, file that supplied it before)
    QList<std::pair<QString, QString>> duplicates;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const auto earlier = sourceOfKey.find(it.key());
        if (earlier == sourceOfKey.end()) {
            sourceOfKey.insert(it.key(), name);
        } else {
            duplicates.append({it.key(), *earlier});
            *earlier = name;
        }
        contents.merged.insert(it.key(), it.value());
    }
    // Keys are unique within a file, so only the order of the warnings needs fixing.
    std::sort(duplicates.begin(), duplicates.end());
    const QString fileName = name + QStringLiteral(".json");
    for (const auto& [key, earlier] : std::as_const(duplicates))
        log.warning(QStringLiteral("Warning: Duplicate metadata key '%1' found in '%2'. Overwriting "
                                   "value from '%3.json'.")
                        .arg(key, fileName, earlier));
    contents.bySystem.insert(name, entries);
}

// Takes in one decoded file and says how it went; false when it was missing or unreadable.
bool takeFile(const DecodedFile& file, MetadataCatalog::Contents& contents,
              QHash<QString, QString>& sourceOfKey, const AppLogger& log)
{
    const QString fileName = file.name + QStringLiteral(".json");
    if (!file.found) {
        log.warning(
            QStringLiteral("Warning: Metadata file '%1' not found in bundle. Skipping.").arg(fileName));
        return false;
    }
    if (!file.shapeLine.isEmpty())
        log.info(file.shapeLine);
    if (!file.entries) {
        log.warning(QStringLiteral("Warning: Could not decode metadata from file '") + file.name +
                    decodeWarningTail(file.error));
        return false;
    }
    if (file.entries->isEmpty()) {
        log.info(QStringLiteral("ℹ️ Info: Metadata file '%1' was loaded but is empty.").arg(fileName));
        return true;
    }
    mergeEntries(file.name, *file.entries, contents, sourceOfKey, log);
    log.info(QStringLiteral("✅ Loaded %1: %2 games").arg(fileName).arg(file.entries->size()));
    return true;
}

// The closing lines of a load: the counts, a sample of keys and the well-known games found.
void logCatalogue(const MetadataCatalog::Contents& contents, int loadedFiles, const AppLogger& log)
{
    log.info(QStringLiteral("✅ Catalog ready with %1 games from %2 files")
                 .arg(contents.merged.size())
                 .arg(loadedFiles));
    if (!contents.merged.isEmpty()) {
        log.info(QStringLiteral("📋 Sample keys: ") +
                 firstKeys(contents.merged, 10).join(QStringLiteral(", ")));
        QStringList popular;
        for (const char* key : {"mslug", "kof94", "samsho", "2020bb", "3countb"})
            if (contents.merged.contains(QLatin1String(key)))
                popular.append(QLatin1String(key));
        if (!popular.isEmpty())
            log.info(QStringLiteral("🎮 Popular games found: ") + popular.join(QStringLiteral(", ")));
    }
    log.info(QStringLiteral("🔍 ======================================\n"));
}

} // namespace

QByteArray MetadataCatalog::bundledKey(const QString& resourceRoot)
{
    std::vector<DecodedFile> files;
    for (const QString& name : catalogFileNames()) {
        const std::optional<QString> path = catalogFilePath(resourceRoot, name);
        if (!path)
            files.push_back(DecodedFile{name, false, 0, {}, std::nullopt, {}});
        else if (const std::optional<size_t> print = storedPrint(*path))
            files.push_back(DecodedFile{name, true, *print, {}, std::nullopt, {}});
        else
            files.push_back(printedCatalogFile(name, *path, LocalFileSystem::readFileOrResource(*path)));
    }
    return catalogueKey(files);
}

MetadataCatalog::Contents MetadataCatalog::loadCatalog(const QString& resourceRoot)
{
    const AppLogger& log = AppLog::metadata();
    log.info(QStringLiteral("\n🔍 ========== METADATA LOADING (Metadata directory) =========="));

    // The files are decoded side by side; what they hold is taken in in their order.
    const std::vector<DecodedFile> files =
        ParallelRun::mapped(ParallelPool::shared(), catalogFileNames(), [&resourceRoot](const QString& name) {
            return readCatalogFile(resourceRoot, name);
        });
    qsizetype entryCount = 0;
    for (const DecodedFile& file : files)
        entryCount += file.entries ? file.entries->size() : 0;

    Contents contents;
    contents.key = catalogueKey(files);
    QHash<QString, QString> sourceOfKey;
    contents.merged.reserve(entryCount);
    sourceOfKey.reserve(entryCount);
    int loadedFiles = 0;
    for (const DecodedFile& file : files)
        loadedFiles += takeFile(file, contents, sourceOfKey, log) ? 1 : 0;
    logCatalogue(contents, loadedFiles, log);
    return contents;
}

struct MetadataCatalog::FolderFiles::File {
    PerGameFile content;
    // Read at most once, by the first thread that needs it.
    std::once_flag once;
};

MetadataCatalog::FolderFiles::FolderFiles() = default;
MetadataCatalog::FolderFiles::~FolderFiles() = default;

std::shared_ptr<const MetadataCatalog::FolderFiles::File>
MetadataCatalog::FolderFiles::fileAt(const QString& path)
{
    std::shared_ptr<File> file;
    {
        std::lock_guard lock(m_mutex);
        std::shared_ptr<File>& slot = m_files[path];
        if (!slot)
            slot = std::make_shared<File>();
        file = slot;
    }
    std::call_once(file->once, [&] { file->content = PerGameFile::read(path); });
    return file;
}

std::optional<GameMetadata> MetadataCatalog::loadPerGameMetadata(const Game& game, FolderFiles* folderFiles)
{
    // A relative or empty ROM path would name a file in whatever the working folder is.
    if (!QDir::isAbsolutePath(game.rom))
        return std::nullopt;
    const QString path = QFileInfo(game.rom).path() + QLatin1Char('/') + kPerGameFileName;
    const PerGameFile file = folderFiles ? folderFiles->fileAt(path)->content : PerGameFile::read(path);
    if (!file.exists)
        return std::nullopt;
    if (!file.metadata) {
        AppLog::metadata().warning(
            QStringLiteral("Warning: Failed to load per-game metadata from %1: %2").arg(path, file.failure));
        return std::nullopt;
    }

    AppLog::metadata().info(QStringLiteral("✅ Loaded per-game metadata for '%1' from: %2")
                                .arg(PlainText::traced(game.titolo), path));
    if (file.metadata->descrizione)
        AppLog::metadata().debug(QStringLiteral("   Description preview: ") +
                                 PlainText::traced(file.metadata->descrizione->left(100)) +
                                 QStringLiteral("..."));
    return file.metadata;
}

QString MetadataCatalog::normalizedKey(const QString& text)
{
    return TextFolding::catalogKey(text);
}

QString MetadataCatalog::strippedTitle(const QString& text)
{
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) {
        // Compiled once per thread: matching is then free of shared state.
        thread_local const QRegularExpression tags(QStringLiteral("\\s*[\\(\\[][\\s\\S]*?[\\)\\]]"));
        thread_local const QRegularExpression blanks(QStringLiteral("\\s+"));
        QString result = text;
        result.remove(tags);
        result.replace(blanks, QStringLiteral(" "));
        return result.trimmed();
    }
    // The same rules in one pass over ASCII text: a tag is the blanks before an opening bracket up to
    // the first closing bracket of either kind; blank runs become one space, none at either end.
    const auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    const auto opening = [](char16_t c) { return c == u'(' || c == u'['; };
    const auto closing = [](char16_t c) { return c == u')' || c == u']'; };
    const char16_t* const begin = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = begin + text.size();
    // Past the last closing bracket no tag can end, so no tag starts there.
    const char16_t* lastClosing = end;
    for (const char16_t* at = end; at != begin;)
        if (closing(*--at)) {
            lastClosing = at;
            break;
        }

    QString result(text.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    char16_t* const first = out;
    bool pendingBlank = false;
    for (const char16_t* at = begin; at != end;) {
        if (lastClosing != end && at < lastClosing) {
            const char16_t* open = at;
            while (open < lastClosing && blank(*open))
                ++open;
            if (open < lastClosing && opening(*open)) {
                const char16_t* close = std::find_if(open + 1, end, closing);
                at = close + 1;
                continue;
            }
        }
        if (blank(*at)) {
            pendingBlank = out != first;
        } else {
            if (pendingBlank)
                *out++ = u' ';
            pendingBlank = false;
            *out++ = *at;
        }
        ++at;
    }
    result.truncate(out - first);
    return result;
}
