#include "library/LibraryNormalizer.h"

#include "core/AppLog.h"
#include "core/SystemTable.h"
#include "core/TextFolding.h"
#include "library/GameMergeRules.h"

#include <QCollator>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace {

constexpr qint64 kScannedRating = 7;
constexpr qint64 kScannedYear = 1990;

// The file name without its last extension; a leading dot is part of the name.
QString romBaseName(QString rom)
{
    while (rom.endsWith(u'/'))
        rom.chop(1);
    QString name = rom.sliced(rom.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    return name;
}

qint64 primaryScore(const Game& game)
{
    qint64 score = 0;
    if (game.userEdited == true)
        score += 1000;
    if (game.note)
        score += 100;
    if (game.votoStelle)
        score += 20;
    if (game.votoFamitsu)
        score += 20;
    if (game.favorite == true)
        score += 10;
    if (game.openCount)
        score += std::min<qint64>(*game.openCount, 9);
    return score;
}

QString variantLabel(const QString& system)
{
    return system.contains(QStringLiteral("CD")) ? QStringLiteral("CD") : QStringLiteral("AES");
}

void addVariant(QList<GameVariant>& variants, const GameVariant& variant)
{
    if (!variants.contains(variant))
        variants.append(variant);
}

// The members that count for play statistics: records sharing an id are copies of
// one game (a rescan can match both ROMs of a pair to the same library record), so
// only the first of them counts, else play time would grow with every normalisation.
QList<const Game*> distinctById(const QList<const Game*>& group)
{
    QSet<QUuid> seen;
    QList<const Game*> distinct;
    for (const Game* game : group) {
        if (!seen.contains(game->id)) {
            seen.insert(game->id);
            distinct.append(game);
        }
    }
    return distinct;
}

template <typename T> void fillIfAbsent(std::optional<T>& target, const std::optional<T>& source)
{
    if (!target)
        target = source;
}

// Fills the merged record's missing or placeholder metadata from one member.
void fillFrom(Game& merged, const Game& member)
{
    fillIfAbsent(merged.immagine, member.immagine);
    fillIfAbsent(merged.video, member.video);
    fillIfAbsent(merged.titoloOriginale, member.titoloOriginale);
    fillIfAbsent(merged.dataPubblicazione, member.dataPubblicazione);
    fillIfAbsent(merged.genere, member.genere);
    fillIfAbsent(merged.tema, member.tema);
    fillIfAbsent(merged.origine, member.origine);
    fillIfAbsent(merged.sviluppo, member.sviluppo);
    fillIfAbsent(merged.pubblicazione, member.pubblicazione);
    fillIfAbsent(merged.modalita, member.modalita);
    fillIfAbsent(merged.canonicalTitle, member.canonicalTitle);
    if (GameText::isBlank(merged.descrizione) && !GameText::isBlank(member.descrizione))
        merged.descrizione = member.descrizione;
    if (merged.voto == kScannedRating || merged.voto == 0)
        merged.voto = member.voto;
    fillIfAbsent(merged.famitsuScore, member.famitsuScore);
    // Swapping one placeholder for another ("SNK" for a blank) would only lose text.
    if (SystemTable::isPlaceholderDeveloper(merged.sviluppatore, merged.system) &&
        !SystemTable::isPlaceholderDeveloper(member.sviluppatore, member.system))
        merged.sviluppatore = member.sviluppatore;
    if (merged.anno == kScannedYear || merged.anno == 0)
        merged.anno = member.anno;
}

// The members are the caller's games, in order of first appearance.
Game mergeGroup(const QList<const Game*>& group)
{
    qsizetype primaryIndex = 0;
    for (qsizetype i = 1; i < group.size(); ++i) {
        if (primaryScore(*group[i]) > primaryScore(*group[primaryIndex]))
            primaryIndex = i;
    }
    const Game& primary = *group[primaryIndex];
    Game merged = primary;

    // Variants already known keep their ids; every member's own ROM is named once.
    QList<GameVariant> variants;
    for (const GameVariant& variant : primary.variants.value_or(QList<GameVariant>{}))
        addVariant(variants, variant);
    for (qsizetype i = 0; i < group.size(); ++i) {
        const Game& member = *group[i];
        if (i != primaryIndex && member.variants) {
            for (const GameVariant& variant : *member.variants)
                addVariant(variants, variant);
        }
        // A fresh id only for a variant that is really added: most members name their ROM already.
        GameVariant own{QUuid(), variantLabel(member.system), member.rom, member.core, member.system};
        if (!variants.contains(own)) {
            own.id = QUuid::createUuid();
            variants.append(own);
        }
    }
    merged.variants = variants;

    merged.favorite =
        std::any_of(group.begin(), group.end(), [](const Game* g) { return g->favorite == true; });
    merged.completato =
        std::any_of(group.begin(), group.end(), [](const Game* g) { return g->completato == true; });

    merged.lastOpened.reset();
    std::optional<qint64> openCount;
    qint64 playTime = 0;
    for (const Game* member : distinctById(group)) {
        if (member->lastOpened && (!merged.lastOpened || *member->lastOpened > *merged.lastOpened))
            merged.lastOpened = member->lastOpened;
        if (member->openCount && (!openCount || *member->openCount > *openCount))
            openCount = member->openCount;
        playTime += member->totalPlayTimeSeconds.value_or(0);
    }
    merged.openCount = openCount.value_or(0);
    merged.totalPlayTimeSeconds = playTime;

    for (const Game* member : group)
        fillFrom(merged, *member);
    for (const Game* member : group) {
        if (member->id != primary.id)
            merged = fillingMissingUserData(merged, *member);
    }
    return merged;
}

} // namespace

namespace LibraryNormalizer {

QString normalizedKey(const QString& text)
{
    return TextFolding::foldedKey(text);
}

namespace {

// The ROM's file name, else the canonical title, else the title, folded.
QString nameKey(const Game& game)
{
    const QString baseName = game.rom.isEmpty() ? QString() : romBaseName(game.rom);
    if (!baseName.isEmpty())
        return normalizedKey(baseName);
    if (game.canonicalTitle && !game.canonicalTitle->isEmpty())
        return normalizedKey(*game.canonicalTitle);
    return normalizedKey(game.titolo);
}

QString systemKey(const QString& system)
{
    const QString lowerSystem = system.toLower();
    return lowerSystem.contains(QStringLiteral("neo geo")) || lowerSystem.contains(QStringLiteral("neogeo"))
               ? QStringLiteral("neogeo")
               : normalizedKey(system);
}

} // namespace

// A library has a few dozen system names: each is folded once per call.
QString canonicalKey(const Game& game, QHash<QString, QString>& systemKeys)
{
    return systemKeyOf(game.system, systemKeys) + u'|' + nameKey(game);
}

QString canonicalKey(const Game& game)
{
    return systemKey(game.system) + u'|' + nameKey(game);
}

QString systemKeyOf(const QString& system, QHash<QString, QString>& systemKeys)
{
    auto it = systemKeys.constFind(system);
    if (it == systemKeys.constEnd())
        it = systemKeys.insert(system, systemKey(system));
    return *it;
}

QList<Game> mergeDuplicates(const QList<Game>& games, QList<qsizetype>* firstMembers)
{
    // Groups in order of first appearance, so the result is the same on every run.
    QHash<QString, qsizetype> groupOfKey;
    groupOfKey.reserve(games.size());
    QHash<QString, QString> systemKeys;
    QList<QList<const Game*>> groups;
    groups.reserve(games.size());
    if (firstMembers)
        firstMembers->clear();
    for (qsizetype i = 0; i < games.size(); ++i) {
        const Game& game = games[i];
        const QString key = canonicalKey(game, systemKeys);
        const auto found = groupOfKey.constFind(key);
        if (found == groupOfKey.constEnd()) {
            groupOfKey.insert(key, groups.size());
            groups.append(QList<const Game*>{&game});
            if (firstMembers)
                firstMembers->append(i);
        } else {
            groups[*found].append(&game);
        }
    }

    QList<Game> merged;
    merged.reserve(groups.size());
    for (const QList<const Game*>& group : std::as_const(groups))
        merged.append(mergeGroup(group));
    return merged;
}

TitleOrder::TitleOrder()
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Sort keys hold only where a collator of the locale could be opened.
    m_useSortKeys =
        m_collator.locale().language() != QLocale::C &&
        m_collator.sortKey(QStringLiteral("a")).compare(m_collator.sortKey(QStringLiteral("b"))) < 0;
}

int TitleOrder::compare(const QString& a, const QString& b) const
{
    return a == b ? 0 : m_collator.compare(a, b);
}

TitleOrder::Key TitleOrder::key(const QString& title) const
{
    Key key;
    key.m_title = title;
    if (m_useSortKeys && !title.isEmpty())
        key.m_sortKey = m_collator.sortKey(title);
    return key;
}

int TitleOrder::compare(const Key& a, const Key& b) const
{
    // An empty title comes first, as in `QCollator::compare`.
    if (a.m_title.isEmpty() || b.m_title.isEmpty() || a.m_title == b.m_title)
        return compare(a.m_title, b.m_title);
    if (a.m_sortKey && b.m_sortKey)
        return a.m_sortKey->compare(*b.m_sortKey);
    return m_collator.compare(a.m_title, b.m_title);
}

QList<Game> permuted(QList<Game> games, const std::vector<qsizetype>& positions)
{
    // In place, one cycle of the permutation at a time: a list of large games is not made twice.
    std::vector<bool> placed(positions.size(), false);
    for (qsizetype start = 0; start < qsizetype(positions.size()); ++start) {
        if (placed[start] || positions[start] == start)
            continue;
        Game first = std::move(games[start]);
        qsizetype at = start;
        while (positions[at] != start) {
            games[at] = std::move(games[positions[at]]);
            placed[at] = true;
            at = positions[at];
        }
        games[at] = std::move(first);
        placed[at] = true;
    }
    return games;
}

QList<Game> sortedByTitle(QList<Game> games)
{
    // Positions are sorted, not the games: a game is large and each moves only once.
    const TitleOrder order;
    std::vector<TitleOrder::Key> keys;
    keys.reserve(games.size());
    for (const Game& game : std::as_const(games))
        keys.push_back(order.key(game.titolo));
    std::vector<qsizetype> positions(games.size());
    std::iota(positions.begin(), positions.end(), qsizetype{0});
    std::stable_sort(positions.begin(), positions.end(), [&order, &keys](qsizetype a, qsizetype b) {
        return order.compare(keys[a], keys[b]) < 0;
    });
    return permuted(std::move(games), positions);
}

QList<Game> deduplicateAESCD(const QList<Game>& games)
{
    return sortedByTitle(mergeDuplicates(games));
}

QList<Game> ensureUniqueIDs(QList<Game> games)
{
    // The usual case, nothing repeated, needs no copy of the list.
    {
        QSet<QUuid> gameIds;
        gameIds.reserve(games.size());
        bool repeated = false;
        for (const Game& game : games) {
            repeated = repeated || gameIds.contains(game.id);
            gameIds.insert(game.id);
            if (game.variants && !repeated) {
                const QList<GameVariant>& variants = *game.variants; // a handful at most
                for (qsizetype i = 0; i < variants.size() && !repeated; ++i)
                    for (qsizetype j = 0; j < i && !repeated; ++j)
                        repeated = variants[i].id == variants[j].id;
            }
            if (repeated)
                break;
        }
        if (!repeated)
            return games;
    }
    QList<Game> result = std::move(games);
    QSet<QUuid> gameIds;
    for (Game& game : result) {
        if (gameIds.contains(game.id)) {
            game.id = QUuid::createUuid();
            AppLog::general().warning(QStringLiteral("🔧 Regenerated duplicate UUID for game '") +
                                      game.titolo + u'\'');
        }
        gameIds.insert(game.id);
        if (!game.variants)
            continue;
        QSet<QUuid> variantIds;
        for (GameVariant& variant : *game.variants) {
            if (variantIds.contains(variant.id)) {
                variant.id = QUuid::createUuid();
                AppLog::general().warning(
                    QStringLiteral("🔧 Regenerated duplicate variant UUID for variant '") +
                    variant.label.value_or(QStringLiteral("unknown")) + u'\'');
            }
            variantIds.insert(variant.id);
        }
    }
    return result;
}

} // namespace LibraryNormalizer
