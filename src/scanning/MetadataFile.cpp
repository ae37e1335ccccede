/*
 * Decodes parsed JSON into catalogue entries, from either the versioned object or a bare map of
 * entries. The versioned decoder checks its own members first and then hands "games" to the map
 * decoder, which builds the entries one by one. The first failure ends the work: the result is
 * empty, never a partial map, and the reason goes to the caller's error object if one was given.
 */
#include "scanning/MetadataFile.h"

#include <QJsonObject>

namespace {

const QString kEntriesType = QStringLiteral("Dictionary<String, GameMetadata>");

// Returning `std::nullopt_t` lets functions with different optional results report and leave in a
// single statement. A null `error` is allowed and drops the details.
std::nullopt_t fail(MetadataDecodeError* error, MetadataDecodeError::Kind kind, const QString& type,
                    const QString& context)
{
    if (error)
        *error = {kind, type, context};
    return std::nullopt;
}

// An empty path means the value is the root of the document; otherwise the path is quoted, so
// "games" reads as 'games'.
QString where(const QString& codingPath)
{
    return codingPath.isEmpty() ? QStringLiteral("top level") : QStringLiteral("'%1'").arg(codingPath);
}

} // namespace

std::optional<MetadataEntries> metadataEntriesFromJson(const QJsonValue& value, const QString& codingPath,
                                                       MetadataDecodeError* error)
{
    // Null has to be tested before the object check: it is not an object either, and would
    // otherwise be reported as a type mismatch instead of a missing value.
    if (value.isNull())
        return fail(error, MetadataDecodeError::Kind::valueNotFound, kEntriesType,
                    QStringLiteral("Expected an object of entries at %1 but found null instead")
                        .arg(where(codingPath)));
    if (!value.isObject())
        return fail(error, MetadataDecodeError::Kind::typeMismatch, kEntriesType,
                    QStringLiteral("Expected an object of entries at %1 but found %2 instead")
                        .arg(where(codingPath), MetadataDecodeError::jsonTypeName(value)));

    const QJsonObject object = value.toObject();
    MetadataEntries entries;
    entries.reserve(object.size());
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        // The first decode passes neither path nor error, so no path text is built for entries
        // that succeed. On failure, key "kof98" under "games" is reported as "games.kof98", and as
        // plain "kof98" when the path is empty.
        auto entry = GameMetadata::fromJson(value);
        if (!entry) {
            // Decoded again only to name the entry in the error.
            GameMetadata::fromJson(value, codingPath.isEmpty() ? key : codingPath + QLatin1Char('.') + key,
                                   error);
            return std::nullopt;
        }
        // The entry is moved into a shared constant object, so copies of the pointer refer to the
        // same entry and cannot change it.
        entries.insert(key, std::make_shared<const CatalogueEntry>(std::move(*entry)));
    }
    return entries;
}

std::optional<MetadataFile> MetadataFile::fromJson(const QJsonValue& value, MetadataDecodeError* error)
{
    if (!value.isObject())
        return fail(error, MetadataDecodeError::Kind::typeMismatch, QStringLiteral("MetadataFile"),
                    QStringLiteral("Expected an object at top level but found %1 instead")
                        .arg(MetadataDecodeError::jsonTypeName(value)));
    const QJsonObject object = value.toObject();
    const auto version = object.constFind(QStringLiteral("version"));
    if (version == object.constEnd())
        return fail(error, MetadataDecodeError::Kind::valueNotFound, QStringLiteral("String"),
                    QStringLiteral("No value for key 'version'"));
    // Only the type is checked; the text is kept as it stands and no version is refused. A null
    // version fails here as a type mismatch.
    if (!version->isString())
        return fail(error, MetadataDecodeError::Kind::typeMismatch, QStringLiteral("String"),
                    QStringLiteral("Expected a string at 'version'"));
    const auto games = object.constFind(QStringLiteral("games"));
    if (games == object.constEnd())
        return fail(error, MetadataDecodeError::Kind::valueNotFound, kEntriesType,
                    QStringLiteral("No value for key 'games'"));
    // The path passed here prefixes the entry keys in errors. On failure the details have already
    // been written, so only the empty result is passed on.
    auto entries = metadataEntriesFromJson(*games, QStringLiteral("games"), error);
    if (!entries)
        return std::nullopt;
    return MetadataFile{version->toString(), std::move(*entries)};
}
