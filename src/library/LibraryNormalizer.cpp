#include "library/LibraryNormalizer.h"

#include "core/AppLog.h"
#include "core/FileName.h"
#include "core/ParallelBlocks.h"
#include "core/PlainText.h"
#include "core/SystemTable.h"
#include "core/TextFolding.h"
#include "library/GameMergeRules.h"
#include "platform/ParallelPool.h"
#include "platform/ParallelRun.h"

#include <QCollator>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <vector>

namespace {

constexpr qint64 kScannedRating = 7;
// Games per block when titles are compared side by side: each block opens a collator.
constexpr qsizetype kTitleBlockSize = 8192;
constexpr qint64 kScannedYear = 1990;

// The file name without its last extension; a leading dot is part of the name.
QStringView romBaseName(QStringView rom)
{
    while (rom.endsWith(u'/'))
        rom.chop(1);
    const qsizetype dot = FileName::extensionDot(rom);
    if (dot >= 0)
        rom.truncate(dot);
    return rom.sliced(rom.lastIndexOf(u'/') + 1);
}

// `TextFolding::foldedKey`, made piece by piece: ASCII characters here (letters lower-cased,
// digits kept, the rest dropped), each stretch of other characters through foldedKey, once per
// distinct stretch (names repeat their accents). The folding works character by character and
// never reorders across an ASCII character, so the pieces join into the key of the whole text.
class KeyFolder {
  public:
    QString fold(QStringView text)
    {
        QString key;
        key.reserve(text.size());
        for (qsizetype i = 0; i < text.size();) {
            const char16_t u = text[i].unicode();
            if (u < 0x80) {
                if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z'))
                    key.append(QChar(u));
                else if (u >= u'A' && u <= u'Z')
                    key.append(QChar(char16_t(u + (u'a' - u'A'))));
                ++i;
                continue;
            }
            qsizetype end = i + 1;
            while (end < text.size() && text[end].unicode() >= 0x80)
                ++end;
            const QString stretch = text.sliced(i, end - i).toString();
            auto folded = m_stretches.constFind(stretch);
            if (folded == m_stretches.constEnd())
                folded = m_stretches.insert(stretch, TextFolding::foldedKey(stretch));
            key.append(*folded);
            i = end;
        }
        return key;
    }

  private:
    QHash<QString, QString> m_stretches;
};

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

// The game's own ROM as one of its variants (without an id).
GameVariant ownVariant(const Game& game)
{
    return GameVariant{QUuid(), variantLabel(game.system), game.rom, game.core, game.system};
}

// A game alone under its key as the merge leaves it: flags and counters present, its variants
// each once with its own ROM among them. Most records of a library file are so already.
bool isSettledAlone(const Game& game)
{
    if (!game.favorite || !game.completato || !game.openCount || !game.totalPlayTimeSeconds || !game.variants)
        return false;
    const QList<GameVariant>& variants = *game.variants; // a handful at most
    for (qsizetype i = 0; i < variants.size(); ++i)
        for (qsizetype j = 0; j < i; ++j)
            if (variants[i] == variants[j])
                return false;
    return variants.contains(ownVariant(game));
}

// What the merge makes of a game alone under its key, done in place.
void settleAlone(Game& game)
{
    if (!game.favorite)
        game.favorite = false;
    if (!game.completato)
        game.completato = false;
    if (!game.openCount)
        game.openCount = 0;
    if (!game.totalPlayTimeSeconds)
        game.totalPlayTimeSeconds = 0;
    QList<GameVariant> variants;
    for (const GameVariant& variant : game.variants.value_or(QList<GameVariant>{}))
        addVariant(variants, variant);
    GameVariant own = ownVariant(game);
    if (!variants.contains(own)) {
        own.id = QUuid::createUuid();
        variants.append(own);
    }
    game.variants = std::move(variants);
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
    return KeyFolder().fold(text);
}

namespace {

// The ROM's file name, else the canonical title, else the title, folded.
QString nameKey(const Game& game, KeyFolder& folder)
{
    const QStringView baseName = romBaseName(game.rom);
    if (!baseName.isEmpty())
        return folder.fold(baseName);
    if (game.canonicalTitle && !game.canonicalTitle->isEmpty())
        return folder.fold(*game.canonicalTitle);
    return folder.fold(game.titolo);
}

QString systemKey(const QString& system)
{
    const QString lowerSystem = system.toLower();
    return lowerSystem.contains(QStringLiteral("neo geo")) || lowerSystem.contains(QStringLiteral("neogeo"))
               ? QStringLiteral("neogeo")
               : normalizedKey(system);
}

// Whether a game was a game of its own already: it names its ROMs among its variants. A record
// the scan has just made names none yet.
bool isEstablished(const Game& game)
{
    return game.variants && !game.variants->isEmpty();
}

// Whether `game` names `rom` as its own or as one of its variants'.
bool namesROM(const Game& game, const QString& rom)
{
    if (game.rom == rom)
        return true;
    const QList<GameVariant>& variants = *game.variants;
    return std::any_of(variants.begin(), variants.end(),
                       [&rom](const GameVariant& v) { return v.rom == rom; });
}

// The members of one key (indexes into `games`, in list order) in separate games: games that were
// separate already, neither naming the other's ROM (a ROM renamed to a sibling's name in other
// letter case, say), stay apart, each with what joins it. A new record joins the game that names
// its ROM, else the first game. Per member, the number of its game (0 for the first member's).
std::vector<qsizetype> separateGames(const QList<Game>& games, const std::vector<qsizetype>& members)
{
    const std::size_t count = members.size();
    std::vector<std::size_t> parent(count);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    const auto root = [&parent](std::size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    const auto join = [&](std::size_t a, std::size_t b) { parent[root(b)] = root(a); };
    std::optional<std::size_t> firstEstablished;
    for (std::size_t a = 0; a < count; ++a) {
        const Game& game = games[members[a]];
        if (!isEstablished(game))
            continue;
        if (!firstEstablished)
            firstEstablished = a;
        for (std::size_t b = 0; b < a; ++b) {
            const Game& other = games[members[b]];
            if (isEstablished(other) && (namesROM(game, other.rom) || namesROM(other, game.rom)))
                join(b, a);
        }
    }
    for (std::size_t a = 0; a < count; ++a) {
        const Game& game = games[members[a]];
        if (isEstablished(game))
            continue;
        std::optional<std::size_t> home = firstEstablished;
        for (std::size_t b = 0; b < count; ++b) {
            if (isEstablished(games[members[b]]) && namesROM(games[members[b]], game.rom)) {
                home = b;
                break;
            }
        }
        join(home.value_or(0), a);
    }
    // Numbered in order of first member.
    std::vector<qsizetype> numbers(count, -1);
    std::vector<qsizetype> numberOfRoot(count, -1);
    qsizetype next = 0;
    for (std::size_t a = 0; a < count; ++a) {
        qsizetype& number = numberOfRoot[root(a)];
        if (number < 0)
            number = next++;
        numbers[a] = number;
    }
    return numbers;
}

// Per game, the number of its canonical key among the list's distinct keys (numbered in list
// order), each game's key folded once. Two games share a number when they share a key, unless
// they were separate games already (`separateGames`).
struct KeyNumbers {
    std::vector<qsizetype> ofGame;
    qsizetype distinct = 0;

    explicit KeyNumbers(const QList<Game>& games)
    {
        if (games.isEmpty())
            return;
        // The keys are folded in blocks side by side.
        std::vector<QString> names(std::size_t(games.size()));
        ParallelBlocks::run(games.size(), [&games, &names](qsizetype begin, qsizetype end) {
            KeyFolder folder;
            for (qsizetype i = begin; i < end; ++i)
                names[std::size_t(i)] = nameKey(games[i], folder);
        });
        // The name keys live in one table per system key, numbered side by side, one system at a
        // time; a key's number is its system's first number plus its place among the system's
        // keys. Only which games share a number matters.
        const std::vector<qsizetype> systemOfGame = systemsOf(games);
        std::vector<std::vector<qsizetype>> gamesOfSystem(
            std::size_t(*std::max_element(systemOfGame.begin(), systemOfGame.end()) + 1));
        for (qsizetype i = 0; i < games.size(); ++i)
            gamesOfSystem[std::size_t(systemOfGame[std::size_t(i)])].push_back(i);
        ofGame.resize(std::size_t(games.size()));
        std::vector<qsizetype> keysOfSystem(gamesOfSystem.size(), 0);
        ParallelRun::indexes(ParallelPool::shared(), qsizetype(gamesOfSystem.size()), [&](qsizetype s) {
            const std::vector<qsizetype>& members = gamesOfSystem[std::size_t(s)];
            QHash<QString, qsizetype> numberOfName;
            numberOfName.reserve(qsizetype(members.size()));
            for (const qsizetype i : members) {
                auto known = numberOfName.constFind(names[std::size_t(i)]);
                if (known == numberOfName.constEnd()) {
                    const qsizetype next = numberOfName.size();
                    known = numberOfName.insert(names[std::size_t(i)], next);
                }
                ofGame[std::size_t(i)] = *known;
            }
            keysOfSystem[std::size_t(s)] = numberOfName.size();
        });
        std::vector<qsizetype> firstOfSystem(gamesOfSystem.size(), 0);
        for (std::size_t s = 0; s < gamesOfSystem.size(); ++s) {
            firstOfSystem[s] = distinct;
            distinct += keysOfSystem[s];
        }
        ParallelBlocks::run(games.size(), [&](qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i)
                ofGame[std::size_t(i)] += firstOfSystem[std::size_t(systemOfGame[std::size_t(i)])];
        });
        splitSeparateGames(games);
    }

    // Per game, the number of its system key; games of one system usually follow each other.
    static std::vector<qsizetype> systemsOf(const QList<Game>& games)
    {
        std::vector<qsizetype> systems;
        systems.reserve(std::size_t(games.size()));
        QHash<QString, qsizetype> systemOfName;
        QHash<QString, qsizetype> systemOfKey;
        const QString* previous = nullptr;
        for (const Game& game : games) {
            if (previous && *previous == game.system) {
                systems.push_back(systems.back());
                continue;
            }
            auto system = systemOfName.constFind(game.system);
            if (system == systemOfName.constEnd()) {
                const QString key = systemKey(game.system);
                auto known = systemOfKey.constFind(key);
                if (known == systemOfKey.constEnd()) {
                    const qsizetype next = systemOfKey.size();
                    known = systemOfKey.insert(key, next);
                }
                system = systemOfName.insert(game.system, *known);
            }
            systems.push_back(*system);
            previous = &game.system;
        }
        return systems;
    }

    // Keys shared by several games are rare: only their members are looked at again.
    void splitSeparateGames(const QList<Game>& games)
    {
        std::vector<qsizetype> membersOfKey(std::size_t(distinct), 0);
        for (const qsizetype key : ofGame)
            ++membersOfKey[std::size_t(key)];
        QHash<qsizetype, std::vector<qsizetype>> shared;
        for (qsizetype i = 0; i < qsizetype(ofGame.size()); ++i) {
            const qsizetype key = ofGame[std::size_t(i)];
            if (membersOfKey[std::size_t(key)] > 1)
                shared[key].push_back(i);
        }
        for (const std::vector<qsizetype>& members : std::as_const(shared)) {
            const std::vector<qsizetype> apart = separateGames(games, members);
            // The first member's game keeps the key's number; the others take new ones.
            const qsizetype base = distinct - 1;
            const qsizetype added = *std::max_element(apart.begin(), apart.end());
            for (std::size_t m = 0; m < members.size(); ++m) {
                if (apart[m] > 0)
                    ofGame[std::size_t(members[m])] = base + apart[m];
            }
            distinct += added;
        }
    }
};

// The games grouped by canonical key. Groups are numbered in order of their first member in
// `order` (indexes into the games, each once); members keep that order.
struct Groups {
    std::vector<qsizetype> first; // per group: its first member
    std::vector<qsizetype> count; // per group: its members
    std::vector<qsizetype> next;  // per game: the next member of its group, or -1

    Groups(const KeyNumbers& keys, const std::vector<qsizetype>& order) : next(keys.ofGame.size(), -1)
    {
        std::vector<qsizetype> groupOfKey(std::size_t(keys.distinct), -1);
        std::vector<qsizetype> last; // per group: its last member
        first.reserve(std::size_t(keys.distinct));
        count.reserve(std::size_t(keys.distinct));
        last.reserve(std::size_t(keys.distinct));
        for (const qsizetype i : order) {
            qsizetype& group = groupOfKey[std::size_t(keys.ofGame[std::size_t(i)])];
            if (group < 0) {
                group = qsizetype(first.size());
                first.push_back(i);
                last.push_back(i);
                count.push_back(1);
            } else {
                next[std::size_t(last[std::size_t(group)])] = i;
                last[std::size_t(group)] = i;
                ++count[std::size_t(group)];
            }
        }
    }

    qsizetype size() const { return qsizetype(first.size()); }

    QList<const Game*> members(const QList<Game>& games, qsizetype group) const
    {
        QList<const Game*> list;
        list.reserve(count[std::size_t(group)]);
        for (qsizetype i = first[std::size_t(group)]; i >= 0; i = next[std::size_t(i)])
            list.append(&games[i]);
        return list;
    }
};

std::vector<qsizetype> listOrder(qsizetype size)
{
    std::vector<qsizetype> order(static_cast<std::size_t>(size));
    std::iota(order.begin(), order.end(), qsizetype{0});
    return order;
}

} // namespace

// A library has a few dozen system names: each is folded once per call.
QString canonicalKey(const Game& game, QHash<QString, QString>& systemKeys)
{
    KeyFolder folder;
    return systemKeyOf(game.system, systemKeys) + u'|' + nameKey(game, folder);
}

QString canonicalKey(const Game& game)
{
    KeyFolder folder;
    return systemKey(game.system) + u'|' + nameKey(game, folder);
}

QString systemKeyOf(const QString& system, QHash<QString, QString>& systemKeys)
{
    auto it = systemKeys.constFind(system);
    if (it == systemKeys.constEnd())
        it = systemKeys.insert(system, systemKey(system));
    return *it;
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

namespace {

// The games of a list only this call holds in the order of `positions` (indexes into `games`,
// each once), moved, not copied.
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

// What becomes of each group: the merged records of the groups of several games (by group, their
// index in `merged`, else -1), and which games alone under their key are settled; the other groups
// are their one game as it is.
struct GroupPlan {
    QList<Game> merged;
    std::vector<qsizetype> mergedOf;
    std::vector<bool> settles;
    bool changes = false; // any group merged or settled
};

GroupPlan planGroups(const QList<Game>& source, const Groups& groups)
{
    const std::size_t groupCount = std::size_t(groups.size());
    GroupPlan plan;
    plan.mergedOf.assign(groupCount, -1);
    plan.settles.assign(groupCount, false);
    std::vector<std::size_t> shared; // the groups of several games
    for (std::size_t g = 0; g < groupCount; ++g) {
        if (groups.count[g] > 1) {
            plan.mergedOf[g] = qsizetype(shared.size());
            shared.push_back(g);
        }
    }
    // Merged side by side, each into its own slot.
    plan.merged.resize(qsizetype(shared.size()));
    Game* const merged = plan.merged.data();
    ParallelRun::indexes(ParallelPool::shared(), qsizetype(shared.size()), [&](qsizetype m) {
        merged[m] = mergeGroup(groups.members(source, qsizetype(shared[std::size_t(m)])));
    });
    // The games alone under their key, most of a library, are looked at side by side.
    std::vector<char> settleFlags(groupCount, 0);
    ParallelBlocks::run(qsizetype(groupCount), [&](qsizetype begin, qsizetype end) {
        for (std::size_t g = std::size_t(begin); g < std::size_t(end); ++g)
            settleFlags[g] = groups.count[g] == 1 && !isSettledAlone(source[groups.first[g]]);
    });
    plan.changes = groups.size() != source.size();
    for (std::size_t g = 0; g < groupCount; ++g) {
        plan.settles[g] = settleFlags[g] != 0;
        plan.changes = plan.changes || plan.settles[g];
    }
    return plan;
}

// The groups in title order, stable. `knownInTitleOrder`: they are in it already.
std::vector<qsizetype> groupsByTitle(const QList<Game>& source, const Groups& groups, const GroupPlan& plan,
                                     bool knownInTitleOrder)
{
    const std::size_t groupCount = std::size_t(groups.size());
    const TitleOrder titleOrder;
    const auto titleOf = [&](std::size_t g) -> const QString& {
        return plan.mergedOf[g] >= 0 ? plan.merged[plan.mergedOf[g]].titolo : source[groups.first[g]].titolo;
    };
    std::vector<qsizetype> sorted = listOrder(groups.size());
    // Groups already in order, as a library in normal form gives them, need no keys.
    bool ordered = true;
    for (std::size_t g = 1; ordered && !knownInTitleOrder && g < groupCount; ++g)
        ordered = titleOrder.compare(titleOf(g - 1), titleOf(g)) <= 0;
    if (!ordered) {
        std::vector<TitleOrder::Key> keys;
        keys.reserve(groupCount);
        for (std::size_t g = 0; g < groupCount; ++g)
            keys.push_back(titleOrder.key(titleOf(g)));
        std::stable_sort(sorted.begin(), sorted.end(), [&titleOrder, &keys](qsizetype a, qsizetype b) {
            return titleOrder.compare(keys[std::size_t(a)], keys[std::size_t(b)]) < 0;
        });
    }
    return sorted;
}

// The groups' records in `sorted` order, in a new list: the games stay shared with their other holders.
QList<Game> copiedInOrder(const QList<Game>& source, const Groups& groups, GroupPlan& plan,
                          const std::vector<qsizetype>& sorted)
{
    QList<Game> result;
    result.reserve(groups.size());
    for (const qsizetype g : sorted) {
        const std::size_t group = std::size_t(g);
        if (plan.mergedOf[group] >= 0) {
            result.append(std::move(plan.merged[plan.mergedOf[group]]));
            continue;
        }
        Game& game = result.emplace_back(source[groups.first[group]]);
        if (plan.settles[group])
            settleAlone(game);
    }
    return result;
}

// The list is this call's own: records are settled in place and merged ones take their first
// member's slot.
void settleInPlace(QList<Game>& games, const Groups& groups, GroupPlan& plan)
{
    // Each group has a slot of its own: the groups are settled side by side.
    Game* const records = games.data();
    Game* const merged = plan.merged.data();
    ParallelBlocks::run(groups.size(), [&](qsizetype begin, qsizetype end) {
        for (std::size_t g = std::size_t(begin); g < std::size_t(end); ++g) {
            Game& game = records[groups.first[g]];
            if (plan.mergedOf[g] >= 0)
                game = std::move(merged[plan.mergedOf[g]]);
            else if (plan.settles[g])
                settleAlone(game);
        }
    });
}

// The games at `positions` (each once), in that order, moved within the list; the others are
// moved to the end and dropped.
QList<Game> keptInPlace(QList<Game> games, std::vector<qsizetype> positions)
{
    const qsizetype keptCount = qsizetype(positions.size());
    std::vector<bool> kept(std::size_t(games.size()), false);
    for (const qsizetype at : positions)
        kept[std::size_t(at)] = true;
    for (qsizetype i = 0; i < games.size(); ++i)
        if (!kept[std::size_t(i)])
            positions.push_back(i);
    games = permuted(std::move(games), positions);
    games.resize(keptCount);
    return games;
}

// The list is this call's own: the groups' records, each at its first member's slot, are
// moved to `positions` (the slot of each group's record, in order); the other members are dropped.
QList<Game> rebuiltInPlace(QList<Game> games, const Groups& groups, GroupPlan& plan,
                           std::vector<qsizetype> positions)
{
    settleInPlace(games, groups, plan);
    return keptInPlace(std::move(games), std::move(positions));
}

// The games taken in `order`, their duplicates merged, sorted by title: the whole work is planned on
// indexes, and the list is changed only where a game changes or moves. A list already in normal
// form and order comes back as it is, still shared. `knownInTitleOrder`: the groups, in `order`,
// are sorted by title already.
QList<Game> normalForm(QList<Game> games, const KeyNumbers& keys, const std::vector<qsizetype>& order,
                       bool knownInTitleOrder = false)
{
    // Read through a const view: a list shared with another holder must not copy itself.
    const QList<Game>& source = games;
    const Groups groups(keys, order);
    GroupPlan plan = planGroups(source, groups);
    const std::vector<qsizetype> sorted = groupsByTitle(source, groups, plan, knownInTitleOrder);

    // Where each group's record goes: the slot of its first member.
    std::vector<qsizetype> positions;
    positions.reserve(std::size_t(source.size()));
    for (const qsizetype g : sorted)
        positions.push_back(groups.first[std::size_t(g)]);
    bool inPlace = !plan.changes;
    for (qsizetype i = 0; inPlace && i < qsizetype(positions.size()); ++i)
        inPlace = positions[std::size_t(i)] == i;
    if (inPlace)
        return games;
    if (!games.isDetached())
        return copiedInOrder(source, groups, plan, sorted);
    return rebuiltInPlace(std::move(games), groups, plan, std::move(positions));
}

// How many of the first `taken` items of the merge of the sorted runs `a` (of `aSize`) and `b`
// (of `bSize`) come from `a`, found by halving: the order is strict and total, so the merge has
// one result.
template <typename Less>
qsizetype takenFromFirst(const qsizetype* a, qsizetype aSize, const qsizetype* b, qsizetype bSize,
                         qsizetype taken, const Less& less)
{
    qsizetype low = std::max<qsizetype>(0, taken - bSize);
    qsizetype high = std::min(taken, aSize);
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (less(a[middle], b[taken - middle - 1]))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Sorts `items` by the strict total order of the comparators `makeLess` makes: in blocks side by
// side, then merged pairwise, each merge cut into stretches of its result made side by side, each
// block and each stretch with a comparator of its own. A total order has one sorted sequence, so
// this is what one sort of the whole would give.
template <typename MakeLess> void sortSideBySide(std::vector<qsizetype>& items, const MakeLess& makeLess)
{
    constexpr qsizetype kSortBlock = 4096;
    const qsizetype count = qsizetype(items.size());
    if (count <= kSortBlock) {
        std::sort(items.begin(), items.end(), makeLess());
        return;
    }
    ParallelBlocks::run(
        count,
        [&](qsizetype begin, qsizetype end) {
            std::sort(items.begin() + begin, items.begin() + end, makeLess());
        },
        kSortBlock);
    std::vector<qsizetype> merged(items.size());
    for (qsizetype width = kSortBlock; width < count; width *= 2) {
        // Pairs of sorted runs of `width` (the last may be shorter or alone); a stretch of the
        // result never spans two pairs, as the pairs' length is a multiple of the stretches'.
        ParallelBlocks::run(
            count,
            [&](qsizetype begin, qsizetype end) {
                const qsizetype pair = begin - begin % (2 * width);
                const qsizetype middle = std::min(pair + width, count);
                const qsizetype pairEnd = std::min(pair + 2 * width, count);
                const qsizetype* a = items.data() + pair;
                const qsizetype* b = items.data() + middle;
                const qsizetype aSize = middle - pair;
                const qsizetype bSize = pairEnd - middle;
                const auto less = makeLess();
                const qsizetype fromA = takenFromFirst(a, aSize, b, bSize, begin - pair, less);
                const qsizetype toA = takenFromFirst(a, aSize, b, bSize, end - pair, less);
                std::merge(a + fromA, a + toA, b + (begin - pair - fromA), b + (end - pair - toA),
                           merged.begin() + begin, less);
            },
            kSortBlock);
        items.swap(merged);
    }
}

} // namespace

QList<Game> mergeDuplicatesInOrder(QList<Game>&& games, QList<qsizetype>* firstMembers,
                                   const RecordOrderMaker& makeOrder)
{
    // Read through a const view: a list shared with another holder must not copy itself.
    const QList<Game>& source = games;
    const Groups groups(KeyNumbers(source), listOrder(source.size()));
    GroupPlan plan = planGroups(source, groups);
    const bool own = games.isDetached();
    // The records in group order: in the slots of their first members, or in a list of their own.
    QList<Game> copied;
    if (own)
        settleInPlace(games, groups, plan);
    else
        copied = copiedInOrder(source, groups, plan, listOrder(groups.size()));
    const auto record = [&](qsizetype g) -> const Game& {
        return own ? source[groups.first[std::size_t(g)]] : std::as_const(copied)[g];
    };
    std::vector<qsizetype> sorted = listOrder(groups.size());
    sortSideBySide(sorted, [&] {
        return [&record, &groups, before = makeOrder()](qsizetype a, qsizetype b) {
            return before(record(a), groups.first[std::size_t(a)], record(b), groups.first[std::size_t(b)]);
        };
    });
    if (firstMembers) {
        firstMembers->clear();
        firstMembers->reserve(groups.size());
        for (const qsizetype g : sorted)
            firstMembers->append(groups.first[std::size_t(g)]);
    }
    if (!own) {
        games = {};
        return permuted(std::move(copied), sorted);
    }
    std::vector<qsizetype> positions;
    positions.reserve(std::size_t(source.size()));
    for (const qsizetype g : sorted)
        positions.push_back(groups.first[std::size_t(g)]);
    return keptInPlace(std::move(games), std::move(positions));
}

QList<Game> deduplicateAESCD(QList<Game> games)
{
    const KeyNumbers keys(games);
    const std::vector<qsizetype> order = listOrder(games.size());
    return normalForm(std::move(games), keys, order);
}

namespace {

// Whether each game is alone under its key and the list is sorted by title with equal titles in
// code-point order: then it is its own title order, and the merge and the sort leave it as it is.
bool inLoadedTitleOrder(const QList<Game>& list, const KeyNumbers& keys)
{
    if (keys.distinct != list.size())
        return false;
    // Each pair is compared once, in blocks side by side, each block with its own collator; a
    // block looks back over its first game.
    std::atomic<bool> ordered = true;
    ParallelBlocks::run(
        list.size(),
        [&list, &ordered](qsizetype begin, qsizetype end) {
            const TitleOrder order;
            for (qsizetype i = std::max<qsizetype>(begin, 1); ordered && i < end; ++i) {
                const int byTitle = order.compare(list[i - 1].titolo, list[i].titolo);
                if (!(byTitle < 0 || (byTitle == 0 && !(list[i].titolo < list[i - 1].titolo))))
                    ordered = false;
            }
        },
        kTitleBlockSize);
    return ordered;
}

} // namespace

QList<Game> loadedNormalForm(QList<Game> games)
{
    const KeyNumbers keys(games);
    if (inLoadedTitleOrder(games, keys)) {
        const std::vector<qsizetype> inList = listOrder(games.size());
        return normalForm(std::move(games), keys, inList, true);
    }
    const std::vector<qsizetype> titleOrder = [&list = std::as_const(games)] {
        std::vector<qsizetype> order = listOrder(list.size());
        std::stable_sort(order.begin(), order.end(),
                         [&list](qsizetype a, qsizetype b) { return list[a].titolo < list[b].titolo; });
        return order;
    }();
    return normalForm(std::move(games), keys, titleOrder);
}

bool isLoadedNormalForm(const QList<Game>& games)
{
    const KeyNumbers keys(games);
    // In title order and each game alone: the normal form changes the list only where a game
    // is not settled alone yet.
    return inLoadedTitleOrder(games, keys) &&
           !planGroups(games, Groups(keys, listOrder(games.size()))).changes;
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
                                      PlainText::traced(game.titolo) + u'\'');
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
                    PlainText::traced(variant.label.value_or(QStringLiteral("unknown"))) + u'\'');
            }
            variantIds.insert(variant.id);
        }
    }
    return result;
}

} // namespace LibraryNormalizer
