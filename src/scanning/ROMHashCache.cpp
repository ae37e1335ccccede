#include "scanning/ROMHashCache.h"

#include "core/JsonReader.h"
#include "platform/AppPaths.h"
#include "platform/LocalFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <sys/stat.h>

ROMHashCache& ROMHashCache::shared()
{
    static ROMHashCache cache(AppPaths::appSupportPath() + QLatin1Char('/') + fileName);
    return cache;
}

ROMHashCache::ROMHashCache(QString filePath) : m_filePath(std::move(filePath)) {}

std::optional<ROMHashCache::FileStats> ROMHashCache::fileStats(const QString& path)
{
    // stat() follows a link, so replacing the file a link points to counts as a change.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileStats{qint64(info.st_size), double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9};
}

bool ROMHashCache::matches(const Entry& entry, const FileStats& stats)
{
    return entry.size == stats.size && entry.modificationDate == stats.modificationDate;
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
    const auto stats = fileStats(path);
    if (!stats)
        return false;
    std::lock_guard lock(m_lock);
    loadIfNeeded();
    const auto found = m_entries.constFind(path);
    return found != m_entries.constEnd() && matches(*found, *stats);
}

template <typename Value, typename Other, typename Function>
std::optional<Value> ROMHashCache::cached(const QString& path, const Function& hash,
                                          std::optional<Value> Entry::*field,
                                          std::optional<Other> Entry::*otherField)
{
    const auto stats = fileStats(path);
    if (!stats)
        return hash();
    {
        std::lock_guard lock(m_lock);
        loadIfNeeded();
        const auto found = m_entries.constFind(path);
        if (found != m_entries.constEnd() && matches(*found, *stats) && (*found).*field)
            return (*found).*field;
    }

    const std::optional<Value> value = hash();

    std::lock_guard lock(m_lock);
    Entry entry;
    const auto found = m_entries.constFind(path);
    if (found != m_entries.constEnd()) {
        entry = *found;
        // Hashes taken of an older version of the file no longer hold.
        if (!matches(entry, *stats))
            entry.*otherField = std::nullopt;
    }
    entry.size = stats->size;
    entry.modificationDate = stats->modificationDate;
    entry.*field = value;
    m_entries.insert(path, entry);
    m_dirty = true;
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
    QHash<QString, Entry> copy;
    {
        std::lock_guard lock(m_lock);
        if (!m_dirty)
            return;
        copy = m_entries;
        m_dirty = false;
    }
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath()))
        return;
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(encode(copy));
    file.commit();
}

QByteArray ROMHashCache::encode(const QHash<QString, Entry>& entries)
{
    QJsonObject root;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        QJsonObject object{{QStringLiteral("size"), it->size},
                           {QStringLiteral("modificationDate"), it->modificationDate}};
        if (it->sha1)
            object.insert(QStringLiteral("sha1"), *it->sha1);
        if (it->sha1s)
            object.insert(QStringLiteral("sha1s"), QJsonArray::fromStringList(*it->sha1s));
        root.insert(it.key(), object);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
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
