#include "scanning/GameMetadata.h"

#include "core/JsonReader.h"

#include <QHash>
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

// A JSON key's field: a text field or a number field.
struct Field {
    TextField text = nullptr;
    NumberField number = nullptr;
};

const QHash<QString, Field>& fieldsByKey()
{
    static const QHash<QString, Field> fields = [] {
        QHash<QString, Field> map;
        for (const TextKey& k : kTextKeys)
            map.insert(QLatin1String(k.key), Field{k.field, nullptr});
        for (const NumberKey& k : kNumberKeys)
            map.insert(QLatin1String(k.key), Field{nullptr, k.field});
        return map;
    }();
    return fields;
}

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

    // One pass over the members: a catalogue holds tens of thousands of entries.
    const QJsonObject object = value.toObject();
    GameMetadata metadata;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const auto field = fieldsByKey().constFind(it.key());
        const QJsonValue member = it.value();
        if (field == fieldsByKey().constEnd() || member.isNull())
            continue;
        if (field->text) {
            if (!member.isString())
                return fail(MetadataDecodeError::Kind::typeMismatch, QStringLiteral("String"),
                            joinPath(codingPath, it.key()), member);
            metadata.*field->text = member.toString();
        } else {
            const auto number = jsonInteger(member);
            if (!number)
                return fail(MetadataDecodeError::Kind::typeMismatch, QStringLiteral("Int64"),
                            joinPath(codingPath, it.key()), member);
            metadata.*field->number = *number;
        }
    }
    return metadata;
}
