/*
 * Turns a JSON object into a GameMetadata, driven by one table that pairs each key with the member
 * it fills. fromJson() looks each member of the object up in a hash built from that table, checks
 * its type and stores it through the member pointer. The first value of a wrong type ends the
 * read, and the caller gets no partial result. The table's order also fixes the layout of
 * CatalogueEntry.
 */
#include "scanning/GameMetadata.h"

#include "core/JsonReader.h"

#include <QHash>
#include <QJsonObject>

namespace {

// Keeps a top-level key free of a leading dot: "" and "year" give "year", while "Tetris" and
// "year" give "Tetris.year".
QString joinPath(const QString& path, const QString& key)
{
    return path.isEmpty() ? key : path + QLatin1Char('.') + key;
}

// Built on the first call and shared from then on; C++ makes the initialisation of a local static
// thread-safe.
const QHash<QString, GameMetadata::JsonField>& fieldsByKey()
{
    static const QHash<QString, GameMetadata::JsonField> fields = [] {
        QHash<QString, GameMetadata::JsonField> map;
        for (const GameMetadata::JsonField& field : GameMetadata::jsonFields())
            map.insert(QString::fromLatin1(field.key.data(), field.key.size()), field);
        return map;
    }();
    return fields;
}

} // namespace

// CatalogueEntry uses a field's index here as its bit in a 32-bit mask, so the table can hold at
// most 32 fields. Exactly one of the two pointers is set in each row, and the rows with a number
// must match numberFieldCount, which sizes the entry's number array.
const std::array<GameMetadata::JsonField, 18>& GameMetadata::jsonFields()
{
    static constexpr std::array<JsonField, 18> fields{{
        {"originalTitle", &GameMetadata::titoloOriginale, nullptr, false},
        {"releaseDate", &GameMetadata::dataPubblicazione, nullptr, true},
        {"genre", &GameMetadata::genere, nullptr, true},
        {"theme", &GameMetadata::tema, nullptr, true},
        {"origin", &GameMetadata::origine, nullptr, true},
        {"development", &GameMetadata::sviluppo, nullptr, true},
        {"publisher", &GameMetadata::pubblicazione, nullptr, true},
        {"gameModes", &GameMetadata::modalita, nullptr, true},
        {"description", &GameMetadata::descrizione, nullptr, false},
        {"developer", &GameMetadata::sviluppatore, nullptr, true},
        {"title", &GameMetadata::titolo, nullptr, false},
        {"image", &GameMetadata::immagine, nullptr, false},
        {"video", &GameMetadata::video, nullptr, false},
        {"canonicalTitle", &GameMetadata::canonicalTitle, nullptr, false},
        {"schemaVersion", &GameMetadata::schemaVersion, nullptr, true},
        {"rating", nullptr, &GameMetadata::voto, false},
        {"year", nullptr, &GameMetadata::anno, false},
        {"famitsuScore", nullptr, &GameMetadata::famitsuScore, false},
    }};
    return fields;
}

// The result points into the static table and stays valid for the whole run.
const GameMetadata::JsonField* GameMetadata::jsonField(std::string_view key)
{
    for (const JsonField& field : jsonFields())
        if (field.key == key)
            return &field;
    return nullptr;
}

std::optional<GameMetadata> GameMetadata::fromJson(const QJsonValue& value, const QString& codingPath,
                                                   MetadataDecodeError* error)
{
    // Fills `error` if the caller wants one and returns nullopt, so that a failed check can return
    // the call itself.
    const auto fail = [&](MetadataDecodeError::Kind kind, const QString& type, const QString& path,
                          const QJsonValue& found) {
        if (error) {
            const QString where =
                path.isEmpty() ? QStringLiteral("top level") : QStringLiteral("'%1'").arg(path);
            // A number refused as Int64 has the right JSON type but not a fitting value, so the
            // message says that instead of naming the type. A refused 7.5 reads: Expected to
            // decode Int64 at 'year' but found a number that is not a 64-bit integer instead.
            const bool fraction = found.isDouble() && type == QLatin1String("Int64");
            const QString what = fraction ? QStringLiteral("a number that is not a 64-bit integer")
                                          : MetadataDecodeError::jsonTypeName(found);
            *error = {
                kind, type,
                QStringLiteral("Expected to decode %1 at %2 but found %3 instead").arg(type, where, what)};
        }
        return std::nullopt;
    };

    // Null is told apart from a wrong type here, at the object itself; for a member, null simply
    // means absent.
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
            // The arrow binds tighter than the member-pointer operator, so this is
            // metadata.*(field->text).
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
