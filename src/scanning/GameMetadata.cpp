#include "scanning/GameMetadata.h"

#include "core/JsonReader.h"

#include <QJsonObject>

namespace {

QString joinPath(const QString& path, const QString& key)
{
    return path.isEmpty() ? key : path + QLatin1Char('.') + key;
}

using TextField = std::optional<QString> GameMetadata::*;
using NumberField = std::optional<qint64> GameMetadata::*;

struct TextKey {
    const char* key;
    TextField field;
};
struct NumberKey {
    const char* key;
    NumberField field;
};

constexpr TextKey kTextKeys[] = {
    {"originalTitle", &GameMetadata::titoloOriginale},
    {"releaseDate", &GameMetadata::dataPubblicazione},
    {"genre", &GameMetadata::genere},
    {"theme", &GameMetadata::tema},
    {"origin", &GameMetadata::origine},
    {"development", &GameMetadata::sviluppo},
    {"publisher", &GameMetadata::pubblicazione},
    {"gameModes", &GameMetadata::modalita},
    {"description", &GameMetadata::descrizione},
    {"developer", &GameMetadata::sviluppatore},
    {"title", &GameMetadata::titolo},
    {"image", &GameMetadata::immagine},
    {"video", &GameMetadata::video},
    {"canonicalTitle", &GameMetadata::canonicalTitle},
    {"schemaVersion", &GameMetadata::schemaVersion},
};

constexpr NumberKey kNumberKeys[] = {
    {"rating", &GameMetadata::voto},
    {"year", &GameMetadata::anno},
    {"famitsuScore", &GameMetadata::famitsuScore},
};

} // namespace

std::optional<GameMetadata> GameMetadata::fromJson(const QJsonValue& value, const QString& codingPath,
                                                   MetadataDecodeError* error)
{
    const auto fail = [&](MetadataDecodeError::Kind kind, const QString& type, const QString& path,
                          const QJsonValue& found) {
        if (error) {
            const QString where =
                path.isEmpty() ? QStringLiteral("top level") : QStringLiteral("'%1'").arg(path);
            const bool fraction = found.isDouble() && type == QLatin1String("Int64");
            const QString what = fraction ? QStringLiteral("a number that is not a 64-bit integer")
                                          : MetadataDecodeError::jsonTypeName(found);
            *error = {
                kind, type,
                QStringLiteral("Expected to decode %1 at %2 but found %3 instead").arg(type, where, what)};
        }
        return std::nullopt;
    };

    if (value.isNull())
        return fail(MetadataDecodeError::Kind::valueNotFound, QStringLiteral("GameMetadata"), codingPath,
                    value);
    if (!value.isObject())
        return fail(MetadataDecodeError::Kind::typeMismatch, QStringLiteral("GameMetadata"), codingPath,
                    value);

    const QJsonObject object = value.toObject();
    JsonReader reader(object);
    GameMetadata metadata;
    for (const TextKey& k : kTextKeys) {
        const QString key = QLatin1String(k.key);
        metadata.*k.field = reader.optionalString(key);
        if (reader.failed())
            return fail(MetadataDecodeError::Kind::typeMismatch, QStringLiteral("String"),
                        joinPath(codingPath, key), object.value(key));
    }
    for (const NumberKey& k : kNumberKeys) {
        const QString key = QLatin1String(k.key);
        metadata.*k.field = reader.optionalInt(key);
        if (reader.failed())
            return fail(MetadataDecodeError::Kind::typeMismatch, QStringLiteral("Int64"),
                        joinPath(codingPath, key), object.value(key));
    }
    return metadata;
}
