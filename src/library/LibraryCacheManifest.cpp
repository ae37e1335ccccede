#include "library/LibraryCacheManifest.h"

#include "core/AppLog.h"
#include "core/JsonReader.h"
#include "core/ReferenceDate.h"
#include "platform/FolderIndex.h"
#include "platform/LocalFileSystem.h"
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
#include <bit>
#include <cmath>
#include <compare>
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

struct ChecksumItem {
    QString sortKey; // the composed path
    double time = 0;
    QByteArray bytes; // the path as given, UTF-8
};

bool itemLess(const ChecksumItem& a, const ChecksumItem& b)
{
    if (a.sortKey != b.sortKey)
        return FolderIndex::codePointLess(a.sortKey, b.sortKey);
    // A total order even for NaN, so any input sorts the same way.
    const std::strong_ordering byTime = std::strong_order(a.time, b.time);
    if (byTime != 0)
        return byTime < 0;
    // Differently composed spellings of one path: fixed order, whatever the listing gave.
    return a.bytes < b.bytes;
}

} // namespace

QString computeChecksum(QList<std::pair<QString, double>> pairs)
{
    std::vector<ChecksumItem> items;
    items.reserve(static_cast<size_t>(pairs.size()));
    for (const auto& [path, time] : pairs)
        items.push_back({path.normalized(QString::NormalizationForm_C), time, path.toUtf8()});
    std::sort(items.begin(), items.end(), itemLess);

    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const ChecksumItem& item : items) {
        hash.addData(item.bytes);
        char time[8];
        qToLittleEndian(std::bit_cast<quint64>(item.time), time);
        hash.addData(QByteArrayView(time, sizeof time));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString directoryChecksum(const QString& folder, const DirectoryEnumeration& walk)
{
    if (!walk.failures.isEmpty())
        return {};
    // Walked paths are the folder's text, "/" and the rest; a trailing slash is that "/".
    const qsizetype prefix = folder.endsWith(QLatin1Char('/')) ? folder.size() - 1 : folder.size();
    QList<std::pair<QString, double>> pairs;
    pairs.reserve(walk.files.size());
    for (qsizetype i = 0; i < walk.files.size(); ++i) {
        const QString& path = walk.files[i];
        pairs.append({path.startsWith(folder) ? path.mid(prefix) : path, walk.stamps[i].modificationTime});
    }
    return computeChecksum(std::move(pairs));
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
    if (scannedRoot == trimmedRoot && !walked.isEmpty()) {
        // The scan walked the same folders in the same order, each system's spellings once.
        for (const ROMScanner::FolderEnumeration& folder : walked) {
            const QString name = folder.folder.mid(folder.folder.lastIndexOf(QLatin1Char('/')) + 1);
            if (!folder.onDisk || manifest.romDirectoryChecksums.contains(name))
                continue;
            manifest.romDirectoryChecksums.insert(name, directoryChecksum(folder.folder, folder.enumeration));
            manifest.systems.append(name);
        }
        return manifest;
    }
    for (const QString& name : watchedFolders(trimmedRoot, files)) {
        manifest.romDirectoryChecksums.insert(
            name, directoryChecksum(FileSystem::childPath(trimmedRoot, name), files));
        manifest.systems.append(name);
    }
    return manifest;
}

bool isValid(const QString& manifestPath, const std::optional<QString>& currentRoot, const FileSystem& files)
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

    const QMap<QString, QString>& recorded = manifest->romDirectoryChecksums;
    for (auto it = recorded.cbegin(); it != recorded.cend(); ++it) {
        if (directoryChecksum(FileSystem::childPath(root, it.key()), files) != it.value())
            return false;
    }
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

bool write(const QString& manifestPath, const LibraryCacheManifest& manifest, QString* error)
{
    FileSystem& files = LocalFileSystem::shared();
    const QString folder = QFileInfo(manifestPath).absolutePath();
    if (!files.createFolder(folder).ok()) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    if (const FileResult<> written = files.writeAtomically(manifestPath, manifest.toJson()); !written.ok()) {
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
