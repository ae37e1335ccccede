#include "scanning/ROMHashCache.h"

#include "core/JsonReader.h"
#include "platform/AppPaths.h"
#include "platform/LocalFileSystem.h"
#include "platform/ParallelPool.h"
#include "platform/ParallelRun.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

ROMHashCache& ROMHashCache::shared()
{
    static ROMHashCache cache(AppPaths::appSupportPath() + QLatin1Char('/') + fileName);
    return cache;
}

ROMHashCache::ROMHashCache(QString filePath) : m_filePath(std::move(filePath)) {}

std::optional<FileSystem::Stamp> ROMHashCache::fileStamp(const QString& path)
{
    // Links followed, so replacing the file a link points to counts as a change.
    const FileResult<FileSystem::Info> info = LocalFileSystem::shared().info(path, FileSystem::Links::follow);
    if (!info.ok())
        return std::nullopt;
    return FileSystem::Stamp{info->size, info->modificationTime};
}

bool ROMHashCache::matches(const Entry& entry, const FileSystem::Stamp& stamp)
{
    return entry.size == stamp.size && entry.modificationDate == stamp.modificationTime;
}

void ROMHashCache::load()
{
    if (m_loaded.load(std::memory_order_acquire))
        return;
    // Read and decoded with the table unlocked: the read may run in parts on the parallel pool,
    // whose other threads may be waiting here. Threads asking meanwhile wait for `m_loading`.
    std::lock_guard loading(m_loading);
    if (m_loaded.load(std::memory_order_relaxed))
        return;
    const FileResult<QByteArray> bytes = LocalFileSystem::shared().readAll(m_filePath);
    std::optional<QHash<QString, Entry>> decoded;
    if (bytes.ok())
        decoded = decode(*bytes);
    std::lock_guard lock(m_lock);
    if (decoded) {
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
            decoded->insert(it.key(), it.value());
        m_entries = std::move(*decoded);
    }
    m_loaded.store(true, std::memory_order_release);
}

void ROMHashCache::release()
{
    QHash<QString, Entry> dropped; // freed once the locks are let go
    std::lock_guard loading(m_loading);
    std::lock_guard lock(m_lock);
    if (m_dirty || m_unsaved || m_saving > 0 || !m_loaded.load(std::memory_order_relaxed))
        return;
    dropped = std::exchange(m_entries, {});
    m_loaded.store(false, std::memory_order_release);
}

bool ROMHashCache::isUnchanged(const QString& path)
{
    const auto stamp = fileStamp(path);
    return stamp && isUnchanged(path, *stamp);
}

bool ROMHashCache::isUnchanged(const QString& path, const FileSystem::Stamp& stamp)
{
    // Asked for every known file of a scan, often from several threads: readers share the lock.
    load();
    std::shared_lock lock(m_lock);
    const auto found = m_entries.constFind(path);
    return found != m_entries.constEnd() && matches(*found, stamp);
}

bool ROMHashCache::isUnchanged(const QString& path, const std::optional<FileSystem::Stamp>& stamp,
                               const std::optional<QString>& sha1)
{
    const auto current = stamp ? stamp : fileStamp(path);
    if (!current)
        return false;
    load();
    std::shared_lock lock(m_lock);
    const auto found = m_entries.constFind(path);
    return found != m_entries.constEnd() && matches(*found, *current) && found->sha1 == sha1;
}

template <typename Value, typename Other, typename Function>
std::optional<Value>
ROMHashCache::cached(const QString& path, const Function& hash, std::optional<FileSystem::Stamp> stamp,
                     std::optional<Value> Entry::*field, std::optional<Other> Entry::*otherField)
{
    // Read before the file is: a file that changes while it is hashed keeps an older stamp than
    // its own, so the next scan hashes it again.
    if (!stamp)
        stamp = fileStamp(path);
    if (!stamp)
        return hash();
    load();
    {
        std::lock_guard lock(m_lock);
        const auto found = m_entries.constFind(path);
        if (found != m_entries.constEnd() && matches(*found, *stamp) && (*found).*field)
            return (*found).*field;
    }

    const std::optional<Value> value = hash();

    std::lock_guard lock(m_lock);
    Entry entry;
    const auto found = m_entries.constFind(path);
    if (found != m_entries.constEnd()) {
        entry = *found;
        // Hashes taken of an older version of the file no longer hold.
        if (!matches(entry, *stamp))
            entry.*otherField = std::nullopt;
    }
    entry.size = stamp->size;
    entry.modificationDate = stamp->modificationTime;
    entry.*field = value;
    if (found == m_entries.constEnd() || !found->sameContent(entry)) {
        m_entries.insert(path, std::move(entry));
        m_dirty = true;
    }
    return value;
}

std::optional<QString> ROMHashCache::sha1(const QString& path, const HashFunction& hash,
                                          const std::optional<FileSystem::Stamp>& stamp)
{
    return cached<QString, QStringList>(path, hash, stamp, &Entry::sha1, &Entry::sha1s);
}

std::optional<QStringList> ROMHashCache::sha1s(const QString& path, const HashListFunction& hash,
                                               const std::optional<FileSystem::Stamp>& stamp)
{
    return cached<QStringList, QString>(path, hash, stamp, &Entry::sha1s, &Entry::sha1);
}

void ROMHashCache::saveIfNeeded()
{
    // The paths are taken now and each stretch of the file is made from the entries as they are
    // when it is written, with the table shared: no copy of the file's text lives while the table
    // does, and new hashes are recorded between stretches (they leave the table to save again).
    QList<QString> paths;
    {
        std::lock_guard lock(m_lock);
        if (!m_dirty)
            return;
        m_dirty = false;
        ++m_saving;
        paths = m_entries.keys();
    }
    FileSystem& files = LocalFileSystem::shared();
    bool written = files.createFolder(QFileInfo(m_filePath).absolutePath()).ok();
    if (written) {
        constexpr qsizetype kStretch = 1 << 20;
        const std::unique_ptr<FileSystem::AtomicWrite> out = files.beginAtomicWrite(m_filePath);
        QByteArray stretch;
        stretch.reserve(kStretch + 4096);
        stretch += '{';
        for (qsizetype next = 0; next < paths.size();) {
            {
                std::shared_lock lock(m_lock);
                for (; next < paths.size() && stretch.size() < kStretch; ++next) {
                    // Entries are never dropped while a save runs.
                    if (next > 0)
                        stretch += ',';
                    appendEntry(stretch, paths[next], *std::as_const(m_entries).constFind(paths[next]));
                }
            }
            if (stretch.size() >= kStretch) {
                out->append(stretch);
                stretch.truncate(0);
            }
        }
        stretch += '}';
        out->append(stretch);
        written = out->commit().ok();
    }
    std::lock_guard lock(m_lock);
    --m_saving;
    m_unsaved = !written;
}

namespace {

void appendString(QByteArray& out, const QString& value)
{
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        // Anything to escape, or a surrogate, is left to the JSON writer itself.
        if (u < 0x20 || u == u'"' || u == u'\\' || c.isSurrogate()) {
            const QByteArray one = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
            out.append(one.constData() + 1, one.size() - 2);
            return;
        }
    }
    out += '"';
    out += value.toUtf8();
    out += '"';
}

} // namespace

// The form QJsonDocument gives the entry: keys sorted, compact.
void ROMHashCache::appendEntry(QByteArray& out, const QString& path, const Entry& entry)
{
    appendString(out, path);
    out += ":{\"modificationDate\":";
    out += QByteArray::number(entry.modificationDate, 'g', QLocale::FloatingPointShortest);
    if (entry.sha1) {
        out += ",\"sha1\":";
        appendString(out, *entry.sha1);
    }
    if (entry.sha1s) {
        out += ",\"sha1s\":[";
        for (qsizetype i = 0; i < entry.sha1s->size(); ++i) {
            if (i > 0)
                out += ',';
            appendString(out, entry.sha1s->at(i));
        }
        out += ']';
    }
    out += ",\"size\":";
    out += QByteArray::number(entry.size);
    out += '}';
}
namespace {

// The file as this cache writes it, read in one pass. Anything else (other keys, null, a
// fractional size, a key twice, odd text) makes it give up, and the strict reading decides.
class SavedFormReader {
  public:
    using Entries = std::vector<std::pair<QString, ROMHashCache::Entry>>;

    explicit SavedFormReader(Entries& entries) : m_entries(entries) {}

    bool Null() { return false; }
    bool Bool(bool) { return false; }
    bool Int(int value) { return integer(value); }
    bool Uint(unsigned value) { return integer(value); }
    bool Int64(int64_t value) { return integer(value); }
    bool Uint64(uint64_t value)
    {
        if (value > static_cast<uint64_t>(std::numeric_limits<qint64>::max()))
            return m_field == Field::date && date(static_cast<double>(value));
        return integer(static_cast<qint64>(value));
    }
    bool Double(double value) { return m_field == Field::date && date(value); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        const QString value = QString::fromUtf8(text, length);
        if (m_depth == 3 && m_field == Field::sha1s) {
            m_entry.sha1s->append(value);
            return true;
        }
        if (m_depth != 2 || m_field != Field::sha1)
            return false;
        m_entry.sha1 = value;
        m_field = Field::none;
        return true;
    }
    bool StartObject()
    {
        if (m_depth != 0 && (m_depth != 1 || m_path.isNull()))
            return false;
        ++m_depth;
        return true;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        const QByteArrayView key(text, length);
        if (m_depth == 1) {
            m_path = QString::fromUtf8(key);
            m_entry = {};
            m_seen = 0;
            return true;
        }
        if (m_depth != 2)
            return false;
        m_field = key == "modificationDate" ? Field::date
                  : key == "size"           ? Field::size
                  : key == "sha1"           ? Field::sha1
                  : key == "sha1s"          ? Field::sha1s
                                            : Field::none;
        const int bit = 1 << static_cast<int>(m_field);
        if (m_field == Field::none || (m_seen & bit) != 0)
            return false;
        m_seen |= bit;
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        if (--m_depth == 0)
            return true;
        const int required = (1 << static_cast<int>(Field::date)) | (1 << static_cast<int>(Field::size));
        if ((m_seen & required) != required)
            return false;
        m_entries.emplace_back(std::move(m_path), std::move(m_entry));
        m_path = QString();
        return true;
    }
    bool StartArray()
    {
        if (m_depth != 2 || m_field != Field::sha1s)
            return false;
        m_entry.sha1s = QStringList();
        ++m_depth;
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        --m_depth;
        m_field = Field::none;
        return true;
    }

  private:
    enum class Field { none, date, size, sha1, sha1s };

    bool integer(qint64 value)
    {
        if (m_field == Field::date)
            return date(static_cast<double>(value));
        if (m_depth != 2 || m_field != Field::size)
            return false;
        m_entry.size = value;
        m_field = Field::none;
        return true;
    }
    bool date(double value)
    {
        if (m_depth != 2)
            return false;
        m_entry.modificationDate = value;
        m_field = Field::none;
        return true;
    }

    Entries& m_entries;
    int m_depth = 0;
    QString m_path;
    ROMHashCache::Entry m_entry;
    Field m_field = Field::none;
    int m_seen = 0;
};

// Where the saved form is cut into parts read side by side: each cut lies after the comma that
// follows an entry's closing brace, where the next key's quote begins. Inside a string that quote
// would be escaped and entries hold no objects, so no cut falls inside an entry. No cuts when the
// text is not the compact form this cache writes: it is then read in one part.
std::vector<qsizetype> partCuts(const QByteArray& data)
{
    constexpr qsizetype partSize = 1 << 20;
    std::vector<qsizetype> cuts{1};
    if (data.size() < 2 * partSize || !data.startsWith('{') || !data.endsWith('}'))
        return {};
    while (data.size() - cuts.back() > 2 * partSize) {
        const qsizetype comma = data.indexOf("},\"", cuts.back() + partSize);
        if (comma < 0)
            break;
        cuts.push_back(comma + 2);
    }
    cuts.push_back(data.size()); // a part ends one before the next cut: at the comma or the closing brace
    return cuts;
}

bool readSavedForm(const QByteArray& data, SavedFormReader::Entries& entries)
{
    SavedFormReader handler(entries);
    rapidjson::MemoryStream stream(data.constData(), static_cast<std::size_t>(data.size()));
    rapidjson::Reader reader;
    // Three levels deep at most: the recursive parser is safe.
    constexpr unsigned flags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag;
    return !reader.Parse<flags>(stream, handler).IsError();
}

} // namespace

// One malformed entry rejects the whole file: the cache then starts empty. A large file is read
// in parts side by side, each part's entries an object of their own.
std::optional<QHash<QString, ROMHashCache::Entry>> ROMHashCache::decode(const QByteArray& data)
{
    const std::vector<qsizetype> cuts = partCuts(data);
    std::vector<SavedFormReader::Entries> parts(cuts.size() > 1 ? cuts.size() - 1 : 1);
    std::vector<char> read(parts.size(), false);
    if (cuts.size() > 1) {
        ParallelRun::indexes(ParallelPool::shared(), qsizetype(parts.size()), [&](qsizetype i) {
            const qsizetype from = cuts[std::size_t(i)];
            const qsizetype to = cuts[std::size_t(i) + 1] - 1;
            const QByteArray part = '{' + QByteArrayView(data).sliced(from, to - from).toByteArray() + '}';
            read[std::size_t(i)] = readSavedForm(part, parts[std::size_t(i)]);
        });
    } else {
        read[0] = readSavedForm(data, parts[0]);
    }
    if (std::all_of(read.cbegin(), read.cend(), [](char ok) { return ok; })) {
        std::size_t total = 0;
        for (const SavedFormReader::Entries& part : parts)
            total += part.size();
        QHash<QString, Entry> entries;
        entries.reserve(qsizetype(total));
        for (SavedFormReader::Entries& part : parts)
            for (auto& [path, entry] : part)
                entries.insert(std::move(path), std::move(entry));
        // A path given twice is left to the strict reading.
        if (std::size_t(entries.size()) == total)
            return entries;
    }
    return decodeStrictly(data);
}

std::optional<QHash<QString, ROMHashCache::Entry>> ROMHashCache::decodeStrictly(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QHash<QString, Entry> entries;
    const QJsonObject root = document.object();
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        if (!it->isObject())
            return std::nullopt;
        const QJsonObject object = it->toObject();
        JsonReader reader(object);
        Entry entry;
        entry.size = reader.requiredInt(QStringLiteral("size"));
        const QJsonValue date = object.value(QStringLiteral("modificationDate"));
        if (reader.failed() || !date.isDouble())
            return std::nullopt;
        entry.modificationDate = date.toDouble();
        entry.sha1 = reader.optionalString(QStringLiteral("sha1"));
        entry.sha1s = reader.optionalStringList(QStringLiteral("sha1s"));
        if (reader.failed())
            return std::nullopt;
        entries.insert(it.key(), entry);
    }
    return entries;
}
