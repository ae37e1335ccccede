/*
 * Converts a GameVariant to and from a JSON object and hashes it. Writing leaves out an absent
 * label, and reading accepts an absent or null one, so a variant without a label survives the
 * round trip.
 */
#include "core/GameVariant.h"

#include "core/JsonReader.h"

#include <QHashFunctions>

QJsonObject GameVariant::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), uuidText(id));
    if (label)
        o.insert(QStringLiteral("label"), *label);
    o.insert(QStringLiteral("rom"), rom);
    o.insert(QStringLiteral("core"), core);
    o.insert(QStringLiteral("system"), system);
    return o;
}

std::optional<GameVariant> GameVariant::fromJson(const QJsonObject& object, JsonDecodeError* error)
{
    JsonReader r(object);
    GameVariant v;
    v.id = r.requiredUuid(QStringLiteral("id"));
    v.label = r.optionalString(QStringLiteral("label"));
    v.rom = r.requiredString(QStringLiteral("rom"));
    v.core = r.requiredString(QStringLiteral("core"));
    v.system = r.requiredString(QStringLiteral("system"));
    // One check after all the reads is enough, because the reader keeps its first failure and
    // skips later reads.
    if (r.failed()) {
        if (error)
            *error = *r.error();
        return std::nullopt;
    }
    return v;
}

size_t qHash(const GameVariant& variant, size_t seed)
{
    // The id is left out because equality ignores it. An absent label and an empty one are unequal
    // yet give the same text here, so has_value() tells them apart.
    return qHashMulti(seed, variant.rom, variant.core, variant.system, variant.label.has_value(),
                      variant.label.value_or(QString()));
}
