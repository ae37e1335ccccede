#include "scanning/ROMHashCache.h"

#include "core/JsonReader.h"
#include "platform/AppPaths.h"
#include "platform/LocalFileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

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

void ROMHashCache::loadIfNeeded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    const FileResult<QByteArray> bytes = LocalFileSystem::shared().readAll(m_filePath);
    if (!bytes.ok())
        return;
    if (auto decoded = decode(*bytes))
        m_entries = std::move(*decoded);
}

bool ROMHashCache::isUnchanged(const QString& path)
{
    const auto stamp = fileStamp(path);
    return stamp && isUnchanged(path, *stamp);
}

bool ROMHashCache::isUnchanged(const QString& path, const FileSystem::Stamp& stamp)
{
    std::lock_guard lock(m_lock);
    loadIfNeeded();
    const auto found = m_entries.constFind(path);
    return found != m_entries.constEnd() && matches(*found, stamp);
}

template <typename Value, typename Other, typename Function>
std::optional<Value> ROMHashCache::cached(const QString& path, const Function& hash,
                                          std::optional<Value> Entry::*field,
                                          std::optional<Other> Entry::*otherField)
{
    const auto stamp = fileStamp(path);
    if (!stamp)
        return hash();
    {
        std::lock_guard lock(m_lock);
        loadIfNeeded();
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
        entry.text.clear();
        m_entries.insert(path, std::move(entry));
        m_dirty = true;
    }
    return value;
}

std::optional<QString> ROMHashCache::sha1(const QString& path, const HashFunction& hash)
{
    return cached<QString, QStringList>(path, hash, &Entry::sha1, &Entry::sha1s);
}

std::optional<QStringList> ROMHashCache::sha1s(const QString& path, const HashListFunction& hash)
{
    return cached<QStringList, QString>(path, hash, &Entry::sha1s, &Entry::sha1);
}

void ROMHashCache::saveIfNeeded()
{
    QByteArray data;
    {
        std::lock_guard lock(m_lock);
        if (!m_dirty)
            return;
        m_dirty = false;
        qsizetype size = 2;
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->text.isEmpty())
                it->text = encodeEntry(it.key(), *it);
            size += it->text.size() + 1;
        }
        data.reserve(size);
        data += '{';
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
            if (it != m_entries.cbegin())
                data += ',';
            data += it->text;
        }
        data += '}';
    }
    FileSystem& files = LocalFileSystem::shared();
    if (!files.createFolder(QFileInfo(m_filePath).absolutePath()).ok())
        return;
    files.writeAtomically(m_filePath, data);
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
QByteArray ROMHashCache::encodeEntry(const QString& path, const Entry& entry)
{
    QByteArray out;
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
    return out;
}
// One malformed entry rejects the whole file: the cache then starts empty.
std::optional<QHash<QString, ROMHashCache::Entry>> ROMHashCache::decode(const QByteArray& data)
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
