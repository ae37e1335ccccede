/*
 * Turns a game's title and ROM name into an ordered list of file names to try. The constructor
 * reads the JSON table into m_aliasMap, keyed by the alias key that normalizeSystemName also
 * produces. generateAllVariations puts the ROM name's forms first, then walks the names from
 * getAllNames, which looks the title up exactly, then ignoring case, then through normalizeTitle.
 * When the table could not be loaded the map stays empty and lookups give the title alone.
 */
#include "launching/GameAliasManager.h"

#include "core/AppLog.h"
#include "core/SystemTable.h"
#include "launching/NameForms.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <utility>

namespace {

// A table only counts when every entry is an array of strings.
std::optional<QMap<QString, QStringList>> aliasTable(const QJsonValue& value)
{
    // A member that is missing from the file arrives here as an undefined value and so ends as no
    // table.
    if (!value.isObject())
        return std::nullopt;
    QMap<QString, QStringList> table;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isArray())
            return std::nullopt;
        QStringList aliases;
        for (const QJsonValue& alias : it.value().toArray()) {
            if (!alias.isString())
                return std::nullopt;
            aliases.append(alias.toString());
        }
        table.insert(it.key(), aliases);
    }
    return table;
}

// Strings that are canonically equivalent count as the same name.
bool sameText(const QString& a, const QString& b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

QString replacedBlanks(QString name, const QString& with)
{
    return name.replace(QLatin1Char(' '), with);
}

// Adds strings in order, dropping any that is canonically equal to one already there.
class CandidateList {
  public:
    // The first spelling added is the one kept: "é" as one code point and "e" with a combining
    // accent give the same key, so the later one is dropped.
    void add(const QString& candidate)
    {
        const QString key = candidate.normalized(QString::NormalizationForm_C);
        if (m_seen.contains(key))
            return;
        m_seen.insert(key);
        m_list.append(candidate);
    }
    // Moves the list out, so the object is finished with after this call.
    QStringList take() { return std::move(m_list); }

  private:
    QSet<QString> m_seen;
    QStringList m_list;
};

} // namespace

GameAliasManager& GameAliasManager::shared()
{
    static GameAliasManager instance;
    return instance;
}

GameAliasManager::GameAliasManager(const QString& resourcePath)
{
    loadAliases(resourcePath);
}

void GameAliasManager::loadAliases(const QString& resourcePath)
{
    QFile file(resourcePath);
    if (!file.exists()) {
        AppLog::metadata().warning(QStringLiteral("GameAliases.json not found in bundle"));
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        AppLog::metadata().warning(QStringLiteral("Failed to load GameAliases.json: ") + file.errorString());
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        AppLog::metadata().warning(QStringLiteral("Failed to load GameAliases.json: ") +
                                   parseError.errorString());
        return;
    }
    if (document.isObject()) {
        const QJsonObject root = document.object();
        // Each system with a key has its table in the member "<key>_aliases".
        for (const SystemEntry& system : SystemTable::entries()) {
            if (system.aliasKey.isEmpty())
                continue;
            if (auto table = aliasTable(root.value(system.aliasKey + QStringLiteral("_aliases"))))
                m_aliasMap.insert(system.aliasKey, std::move(*table));
        }
    }
    consoleLine(QStringLiteral("✅ Loaded game aliases for %1 systems").arg(m_aliasMap.size()));
}

// Gives the key under which m_aliasMap files a system. The synonyms are compared with a name
// already lowered and stripped of blanks, so they must be stored in that form. A name without a
// synonym is returned in that form too and finds a table only when it equals a key.
QString GameAliasManager::normalizeSystemName(const QString& system)
{
    const QString name = system.toLower().remove(QLatin1Char(' '));
    for (const SystemEntry& entry : SystemTable::entries()) {
        if (entry.aliasSynonyms.contains(name))
            return entry.aliasKey;
    }
    return name;
}

// Reduces a title to its loosest form for comparison: "Pokémon: Blue!" becomes "pokemonblue" and
// full-width "ＦＦ７" becomes "ff7". The result is cached under the title as given, because
// getAllNames may ask for every key of a table when the stricter lookups miss.
QString GameAliasManager::normalizeTitle(const QString& title) const
{
    if (const auto cached = m_normalizedCache.constFind(title); cached != m_normalizedCache.constEnd())
        return *cached;

    // Width folding: full- and half-width forms become their ordinary characters.
    QString widthFolded;
    for (const char32_t codePoint : title.toLower().toUcs4()) {
        const auto tag = QChar::decompositionTag(codePoint);
        if (tag == QChar::Wide || tag == QChar::Narrow)
            widthFolded += QChar::decomposition(codePoint);
        else
            widthFolded += QString::fromUcs4(&codePoint, 1);
    }
    // Diacritic folding drops the non-spacing marks of the decomposed form; case folding follows.
    QString folded;
    // The decomposition must come first: it splits "é" into "e" and a separate mark, which the
    // category test can then drop.
    for (const char32_t codePoint :
         widthFolded.normalized(QString::NormalizationForm_D).toCaseFolded().toUcs4()) {
        if (QChar::category(codePoint) != QChar::Mark_NonSpacing)
            folded += QString::fromUcs4(&codePoint, 1);
    }
    const QString normalized = NameForms::alphanumericsOnly(folded);
    m_normalizedCache.insert(title, normalized);
    return normalized;
}

QStringList GameAliasManager::getAllNames(const QString& title, const QString& system) const
{
    QStringList names{title};
    const auto table = m_aliasMap.constFind(normalizeSystemName(system));
    if (table == m_aliasMap.constEnd())
        return names;

    if (const auto exact = table->constFind(title); exact != table->constEnd())
        return names + *exact;

    const QString lowered = title.toLower();
    // The map is walked in key order, so of two keys that differ only in letter case the earlier
    // one wins.
    for (auto it = table->constBegin(); it != table->constEnd(); ++it) {
        if (it.key().toLower() == lowered)
            return names + it.value();
    }

    const QString normalized = normalizeTitle(title);
    for (auto it = table->constBegin(); it != table->constEnd(); ++it) {
        if (normalizeTitle(it.key()) == normalized)
            return names + it.value();
    }
    return names;
}

// With the title "Street Fighter", the ROM name "sf2", no aliases and the suffix ".cfg" the order
// is: sf2, SF2, Sf2, then Street Fighter, Street_Fighter, Street-Fighter, StreetFighter, then the
// same four in lower case, then STREET FIGHTER, STREET_FIGHTER, and last Street fighter,
// Street_fighter, each with ".cfg" added.
QStringList GameAliasManager::generateAllVariations(const QString& title, const QString& romName,
                                                    const QString& system, const QStringList& suffixes) const
{
    CandidateList candidates;
    const QString underscore = QStringLiteral("_");
    const QString hyphen = QStringLiteral("-");

    const QString romLower = romName.toLower();
    const QString romUpper = romName.toUpper();
    const QString romCap = NameForms::capitalized(romName);
    for (const QString& suffix : suffixes)
        candidates.add(romName + suffix);
    // The suffix loop is the outer one here, so the forms alternate within a suffix: for "sf2"
    // with the suffixes "a" and "b" this gives SF2a, Sf2a, SF2b, Sf2b.
    for (const QString& suffix : suffixes) {
        if (!sameText(romLower, romName))
            candidates.add(romLower + suffix);
        if (!sameText(romUpper, romName))
            candidates.add(romUpper + suffix);
        if (!sameText(romCap, romName) && !sameText(romCap, romLower))
            candidates.add(romCap + suffix);
    }

    for (const QString& name : getAllNames(title, system)) {
        for (const QString& suffix : suffixes)
            candidates.add(name + suffix);

        const QString underscored = replacedBlanks(name, underscore);
        const QString hyphenated = replacedBlanks(name, hyphen);
        const QString joined = replacedBlanks(name, QString());
        // A name without blanks gives three forms equal to itself, and nothing is added.
        // CandidateList would drop such repeats as well; the tests spare it the work.
        for (const QString& suffix : suffixes) {
            if (!sameText(underscored, name))
                candidates.add(underscored + suffix);
            if (!sameText(hyphenated, name) && !sameText(hyphenated, underscored))
                candidates.add(hyphenated + suffix);
            if (!sameText(joined, name) && !sameText(joined, underscored))
                candidates.add(joined + suffix);
        }

        const QString lower = name.toLower();
        const QString upper = name.toUpper();
        const QString cap = NameForms::capitalized(name);
        for (const QString& suffix : suffixes) {
            if (!sameText(lower, name)) {
                candidates.add(lower + suffix);
                candidates.add(replacedBlanks(lower, underscore) + suffix);
                candidates.add(replacedBlanks(lower, hyphen) + suffix);
                candidates.add(replacedBlanks(lower, QString()) + suffix);
            }
            if (!sameText(upper, name)) {
                candidates.add(upper + suffix);
                candidates.add(replacedBlanks(upper, underscore) + suffix);
            }
            if (!sameText(cap, name) && !sameText(cap, lower)) {
                candidates.add(cap + suffix);
                candidates.add(replacedBlanks(cap, underscore) + suffix);
            }
        }
    }
    return candidates.take();
}
