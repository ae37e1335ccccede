#include "library/LibraryCacheManifest.h"

#include "core/AppLog.h"
#include "core/JsonReader.h"
#include "core/ReferenceDate.h"
#include "platform/FolderIndex.h"
#include "platform/LocalFileSystem.h"
#include "platform/ParallelPool.h"
#include "platform/ParallelRun.h"
#include "scanning/DirectoryScanner.h"
#include "scanning/ROMScanner.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <compare>
#include <cstring>
#include <vector>

namespace {

const QString versionKey = QStringLiteral("version");
const QString timestampKey = QStringLiteral("timestamp");
const QString checksumsKey = QStringLiteral("romDirectoryChecksums");
const QString gameCountKey = QStringLiteral("gameCount");
const QString systemsKey = QStringLiteral("systems");
const QString rootKey = QStringLiteral("romRootPath");

// The present, non-null value of a required key that JsonReader has no typed getter for.
std::optional<QJsonValue> requiredValue(JsonReader& reader, const QJsonObject& object, const QString& key)
{
    if (reader.failed())
        return std::nullopt;
    const auto it = object.constFind(key);
    if (it == object.constEnd()) {
        reader.fail(JsonDecodeError::Kind::keyNotFound, key);
        return std::nullopt;
    }
    if (it->isNull() || it->isUndefined()) {
        reader.fail(JsonDecodeError::Kind::valueNotFound, key);
        return std::nullopt;
    }
    return *it;
}

} // namespace

QByteArray LibraryCacheManifest::toJson() const
{
    QJsonObject checksums;
    for (auto it = romDirectoryChecksums.cbegin(); it != romDirectoryChecksums.cend(); ++it)
        checksums.insert(it.key(), it.value());
    QJsonObject object{
        {versionKey, version},
        {timestampKey, ReferenceDate::toSeconds(timestamp)},
        {checksumsKey, checksums},
        {gameCountKey, gameCount},
        {systemsKey, QJsonArray::fromStringList(systems)},
    };
    if (romRootPath)
        object.insert(rootKey, *romRootPath);
    // QJsonObject keeps its keys sorted, so the indented form is key-sorted too.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<LibraryCacheManifest> LibraryCacheManifest::fromJson(const QByteArray& json, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError
                         ? QStringLiteral("invalid JSON at offset %1: %2")
                               .arg(parseError.offset)
                               .arg(parseError.errorString())
                         : QStringLiteral("the top-level value is not an object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    JsonReader reader(object);
    LibraryCacheManifest manifest;

    manifest.version = reader.requiredString(versionKey);
    if (const auto value = requiredValue(reader, object, timestampKey)) {
        const auto date = value->isDouble() ? ReferenceDate::fromSeconds(value->toDouble()) : std::nullopt;
        if (date)
            manifest.timestamp = *date;
        else
            reader.fail(JsonDecodeError::Kind::typeMismatch, timestampKey);
    }
    if (const auto value = requiredValue(reader, object, checksumsKey)) {
        if (!value->isObject())
            reader.fail(JsonDecodeError::Kind::typeMismatch, checksumsKey);
        const QJsonObject checksums = value->toObject();
        for (auto it = checksums.constBegin(); it != checksums.constEnd() && !reader.failed(); ++it) {
            if (it->isString())
                manifest.romDirectoryChecksums.insert(it.key(), it->toString());
            else
                reader.fail(JsonDecodeError::Kind::typeMismatch, checksumsKey);
        }
    }
    manifest.gameCount = reader.requiredInt(gameCountKey);
    if (const auto value = requiredValue(reader, object, systemsKey)) {
        if (!value->isArray())
            reader.fail(JsonDecodeError::Kind::typeMismatch, systemsKey);
        const QJsonArray systems = value->toArray();
        for (qsizetype i = 0; i < systems.size() && !reader.failed(); ++i) {
            if (systems.at(i).isString())
                manifest.systems.append(systems.at(i).toString());
            else
                reader.fail(JsonDecodeError::Kind::typeMismatch, systemsKey);
        }
    }
    manifest.romRootPath = reader.optionalString(rootKey);

    if (reader.failed()) {
        if (error)
            *error = reader.error()->description();
        return std::nullopt;
    }
    return manifest;
}

namespace CacheManifest {

namespace {

const QString currentVersion = QStringLiteral("2");
// Keyed by canonical names, blind to aliases and other spellings: never trusted.
const QString oldFormatVersion = QStringLiteral("1");

// One (path, time) pair. The order is code-point order of the composed paths: for text that
// is valid UTF-16 that is the byte order of their UTF-8 form, compared with memcmp; text with
// a lone surrogate is compared unit by unit.
struct ChecksumItem {
    QByteArray bytes; // the path as given, UTF-8
    QByteArray key;   // the composed path, UTF-8; `bytes` shared when the path is ASCII
    QString composed; // the composed path, only where a lone surrogate makes `key` unusable
    double time = 0;
};

bool isAscii(const QByteArray& bytes)
{
    unsigned char any = 0;
    for (const char c : bytes)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// Collects the pairs of one checksum and feeds them to the digest in order.
class ChecksumBuilder {
  public:
    explicit ChecksumBuilder(qsizetype expected) { m_items.reserve(static_cast<size_t>(expected)); }

    void add(QStringView path, double time)
    {
        ChecksumItem item;
        item.bytes = path.toUtf8();
        item.time = time;
        if (isAscii(item.bytes)) {
            item.key = item.bytes; // composing changes no ASCII text
        } else {
            QString composed = path.toString().normalized(QString::NormalizationForm_C);
            // A surrogate pair is fine as UTF-8; only a lone one would be lost in it.
            if (!composed.isValidUtf16()) {
                m_unitOrder = true;
                item.composed = std::move(composed);
            } else {
                item.key = composed.toUtf8();
            }
        }
        m_items.push_back(std::move(item));
    }

    QString result()
    {
        if (m_unitOrder) {
            // Rare: every key is compared as text, the same order the bytes would give.
            for (ChecksumItem& item : m_items)
                if (item.composed.isNull())
                    item.composed = QString::fromUtf8(item.key);
            std::sort(m_items.begin(), m_items.end(), [](const ChecksumItem& a, const ChecksumItem& b) {
                if (a.composed != b.composed)
                    return FolderIndex::codePointLess(a.composed, b.composed);
                return tieLess(a, b);
            });
        } else {
            std::sort(m_items.begin(), m_items.end(), [](const ChecksumItem& a, const ChecksumItem& b) {
                const int byKey = compareBytes(a.key, b.key);
                return byKey != 0 ? byKey < 0 : tieLess(a, b);
            });
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const ChecksumItem& item : m_items) {
            hash.addData(item.bytes);
            char time[8];
            qToLittleEndian(std::bit_cast<quint64>(item.time), time);
            hash.addData(QByteArrayView(time, sizeof time));
        }
        return QString::fromLatin1(hash.result().toHex());
    }

  private:
    static int compareBytes(const QByteArray& a, const QByteArray& b)
    {
        const qsizetype common = std::min(a.size(), b.size());
        if (const int c = common == 0 ? 0 : std::memcmp(a.constData(), b.constData(), size_t(common)); c != 0)
            return c;
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    }

    // Equal composed paths: by time, in a total order even for NaN, so any input sorts the same
    // way; then differently composed spellings in a fixed order, whatever the listing gave.
    static bool tieLess(const ChecksumItem& a, const ChecksumItem& b)
    {
        const std::strong_ordering byTime = std::strong_order(a.time, b.time);
        if (byTime != 0)
            return byTime < 0;
        return a.bytes < b.bytes;
    }

    std::vector<ChecksumItem> m_items;
    bool m_unitOrder = false;
};

} // namespace

QString computeChecksum(QList<std::pair<QString, double>> pairs)
{
    ChecksumBuilder builder(pairs.size());
    for (const auto& [path, time] : pairs)
        builder.add(path, time);
    return builder.result();
}

QString directoryChecksum(const QString& folder, const DirectoryEnumeration& walk)
{
    if (!walk.failures.isEmpty())
        return {};
    // Walked paths are the folder's text, "/" and the rest; a trailing slash is that "/".
    const qsizetype prefix = folder.endsWith(QLatin1Char('/')) ? folder.size() - 1 : folder.size();
    ChecksumBuilder builder(walk.files.size());
    for (qsizetype i = 0; i < walk.files.size(); ++i) {
        const QString& path = walk.files[i];
        builder.add(path.startsWith(folder) ? QStringView(path).sliced(prefix) : QStringView(path),
                    walk.stamps[i].modificationTime);
    }
    return builder.result();
}

QString directoryChecksum(const QString& folder, const FileSystem& files)
{
    // No existence question first: an absent folder fails to list just the same.
    return directoryChecksum(folder, DirectoryScanner::enumerate(folder, files));
}

QStringList watchedFolders(const QString& root, const FileSystem& files)
{
    QStringList folders;
    QSet<QString> seen;
    for (const SystemEntry& system : ROMScanner::systemTable()) {
        for (const QString& name : ROMScanner::findAllFoldersCaseInsensitive(root, system.folder, files)) {
            if (seen.contains(name))
                continue;
            seen.insert(name);
            folders.append(name);
        }
    }
    return folders;
}

LibraryCacheManifest build(const QString& root, qint64 gameCount, const QDateTime& now,
                           const FileSystem& files)
{
    return build(root, gameCount, now, std::nullopt, {}, files);
}

LibraryCacheManifest build(const QString& root, qint64 gameCount, const QDateTime& now,
                           const std::optional<QString>& scannedRoot,
                           const QList<ROMScanner::FolderEnumeration>& walked, const FileSystem& files)
{
    const QString trimmedRoot = root.trimmed();
    LibraryCacheManifest manifest;
    manifest.version = currentVersion;
    manifest.timestamp = now;
    manifest.gameCount = gameCount;
    manifest.romRootPath = trimmedRoot;
    // The folders' checksums are computed side by side.
    if (scannedRoot == trimmedRoot && !walked.isEmpty()) {
        // The scan walked the same folders in the same order, each system's spellings once.
        QList<const ROMScanner::FolderEnumeration*> folders;
        for (const ROMScanner::FolderEnumeration& folder : walked) {
            const QString name = folder.folder.mid(folder.folder.lastIndexOf(QLatin1Char('/')) + 1);
            if (!folder.onDisk || manifest.systems.contains(name))
                continue;
            manifest.systems.append(name);
            folders.append(&folder);
        }
        const std::vector<QString> checksums = ParallelRun::mapped(
            ParallelPool::shared(), folders, [](const ROMScanner::FolderEnumeration* folder) {
                return directoryChecksum(folder->folder, folder->enumeration);
            });
        for (qsizetype i = 0; i < manifest.systems.size(); ++i)
            manifest.romDirectoryChecksums.insert(manifest.systems[i], checksums[std::size_t(i)]);
        return manifest;
    }
    manifest.systems = watchedFolders(trimmedRoot, files);
    const std::vector<QString> checksums =
        ParallelRun::mapped(ParallelPool::shared(), manifest.systems, [&](const QString& name) {
            return directoryChecksum(FileSystem::childPath(trimmedRoot, name), files);
        });
    for (qsizetype i = 0; i < manifest.systems.size(); ++i)
        manifest.romDirectoryChecksums.insert(manifest.systems[i], checksums[std::size_t(i)]);
    return manifest;
}

namespace {

// `walked`: where the walks of the recorded folders go, all of them; null: the walks stop once a
// folder differs.
bool checkManifest(const QString& manifestPath, const std::optional<QString>& currentRoot,
                   const FileSystem& files, QList<ROMScanner::FolderEnumeration>* walked)
{
    QFile file(manifestPath);
    if (!file.exists())
        return false;
    const auto loadFailed = [](const QString& reason) {
        AppLog::general().warning(QStringLiteral("Failed to load cache manifest: ") + reason);
        return false;
    };
    const FileResult<QByteArray> bytes = LocalFileSystem::shared().readAll(file.fileName());
    if (!bytes.ok())
        return loadFailed(bytes.error().description());
    QString decodeError;
    const std::optional<LibraryCacheManifest> manifest = LibraryCacheManifest::fromJson(*bytes, &decodeError);
    if (!manifest)
        return loadFailed(decodeError);

    const QString root = currentRoot ? currentRoot->trimmed() : QString();
    if (root.isEmpty())
        return false;
    if (manifest->version == oldFormatVersion) {
        consoleLine(QStringLiteral("♻️ Cache libreria ignorata: formato precedente"));
        return false;
    }
    if (manifest->romRootPath != root) {
        consoleLine(QStringLiteral("♻️ Cache libreria ignorata: costruita per ") +
                    manifest->romRootPath.value_or(QStringLiteral("cartella sconosciuta")) +
                    QStringLiteral(", ora la root è ") + root);
        return false;
    }

    // The folders are walked side by side; once one differs the rest are passed over, unless
    // the walks are kept.
    const QMap<QString, QString>& recorded = manifest->romDirectoryChecksums;
    const QStringList names = recorded.keys();
    QList<ROMScanner::FolderEnumeration> walks(names.size());
    std::atomic<bool> changed = false;
    ParallelRun::indexes(ParallelPool::shared(), names.size(), [&](qsizetype i) {
        if (!walked && changed.load(std::memory_order_relaxed))
            return;
        ROMScanner::FolderEnumeration& walk = walks[i];
        walk.folder = FileSystem::childPath(root, names[i]);
        walk.enumeration = DirectoryScanner::enumerate(walk.folder, files);
        if (directoryChecksum(walk.folder, walk.enumeration) != recorded.value(names[i]))
            changed.store(true, std::memory_order_relaxed);
        if (!walked)
            walk.enumeration = {};
    });
    if (walked)
        *walked = std::move(walks);
    if (changed)
        return false;
    // A system folder that appeared since: only one with something in it calls for a rescan.
    for (const QString& name : watchedFolders(root, files)) {
        if (recorded.contains(name))
            continue;
        const FileResult<QStringList> listing = files.list(FileSystem::childPath(root, name));
        if (listing.ok() && !listing->isEmpty())
            return false;
    }
    return true;
}

} // namespace

bool isValid(const QString& manifestPath, const std::optional<QString>& currentRoot, const FileSystem& files)
{
    return checkManifest(manifestPath, currentRoot, files, nullptr);
}

Check checkKeepingWalks(const QString& manifestPath, const std::optional<QString>& currentRoot,
                        const FileSystem& files)
{
    Check check;
    check.valid = checkManifest(manifestPath, currentRoot, files, &check.walked);
    return check;
}

bool write(const QString& manifestPath, const LibraryCacheManifest& manifest, QString* error)
{
    PreparedWrite prepared(manifestPath, manifest);
    return prepared.commit(error);
}

PreparedWrite::PreparedWrite(const QString& manifestPath, const LibraryCacheManifest& manifest)
    : m_text(manifest.toJson())
{
    FileSystem& files = LocalFileSystem::shared();
    const QString folder = QFileInfo(manifestPath).absolutePath();
    if (!files.createFolder(folder).ok()) {
        m_error = QStringLiteral("cannot create the folder %1").arg(folder);
        return;
    }
    m_file = files.beginAtomicWrite(manifestPath);
    m_file->append(m_text);
    m_file->flush();
}

bool PreparedWrite::commit(QString* error)
{
    if (!m_file) {
        if (error)
            *error = m_error;
        return false;
    }
    const FileResult<> written = m_file->commit();
    m_file.reset();
    if (!written.ok()) {
        if (error)
            *error = written.error().description();
        return false;
    }
    return true;
}

bool invalidate(const QString& manifestPath)
{
    if (!QFileInfo::exists(manifestPath))
        return false;
    // A file that will not go stays: the next check reads it as before.
    if (QFile::remove(manifestPath))
        consoleLine(QStringLiteral("🗑️ Invalidated LibraryCache manifest"));
    return true;
}

} // namespace CacheManifest
