#include "library/RescanMerge.h"

#include "core/TextFolding.h"
#include "library/GameMergeRules.h"
#include "scanning/ROMScanner.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Library indices in library order. `next` skips the games already matched, so taking
// the first unmatched one stays linear however many games share a path or a key.
struct Candidates {
    QList<qsizetype> indices;
    qsizetype next = 0;
};

using CandidateMap = QHash<QString, Candidates>;

std::optional<qsizetype> takeFirstUnmatched(CandidateMap& map, const QString& key, std::vector<bool>& matched)
{
    const auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    Candidates& candidates = *it;
    while (candidates.next < candidates.indices.size() && matched[candidates.indices[candidates.next]])
        ++candidates.next;
    if (candidates.next == candidates.indices.size())
        return std::nullopt;
    const qsizetype index = candidates.indices[candidates.next++];
    matched[index] = true;
    return index;
}

void appendUnique(QList<GameVariant>& variants, QSet<GameVariant>& seen, const GameVariant& variant)
{
    if (!seen.contains(variant)) {
        seen.insert(variant);
        variants.append(variant);
    }
}

} // namespace

namespace RescanMerge {

QString canonicalKey(const Game& game)
{
    return TextFolding::foldedKey(game.system) + QLatin1Char('|') +
           TextFolding::foldedKey(game.canonicalTitle ? *game.canonicalTitle : game.titolo);
}

Game merged(const Game& existing, const Game& scanned, const LibraryPathRebaser::FileExists& exists)
{
    Game result = scanned;
    result.id = existing.id;
    if (!existing.titolo.isEmpty())
        result.titolo = existing.titolo;

    for (auto field : {&Game::titoloOriginale, &Game::dataPubblicazione, &Game::genere, &Game::tema,
                       &Game::origine, &Game::sviluppo, &Game::pubblicazione, &Game::modalita}) {
        if (existing.*field)
            result.*field = existing.*field;
    }

    if (GameText::isBlank(scanned.descrizione) && !GameText::isBlank(existing.descrizione))
        result.descrizione = existing.descrizione;

    // 7, 1990 and 0 are what a record gets when nothing better was known.
    if (existing.voto != 7 && existing.voto != 0)
        result.voto = existing.voto;
    if (existing.anno != 1990 && existing.anno != 0)
        result.anno = existing.anno;
    const QString developer = existing.sviluppatore.trimmed();
    if (!ROMScanner::isPlaceholderDeveloper(developer, existing.system))
        result.sviluppatore = developer;

    for (auto field : {&Game::immagine, &Game::video}) {
        if (existing.*field && exists(*(existing.*field)))
            result.*field = existing.*field;
    }

    QList<GameVariant> variants;
    QSet<GameVariant> seen;
    for (const auto& source : {scanned.variants, existing.variants}) {
        if (source) {
            for (const GameVariant& variant : *source)
                appendUnique(variants, seen, variant);
        }
    }
    const QString label =
        existing.system.contains(QStringLiteral("CD")) ? QStringLiteral("CD") : QStringLiteral("AES");
    // A fresh id only when the library game's own ROM is not listed yet (equality ignores ids).
    GameVariant own{QUuid(), label, existing.rom, existing.core, existing.system};
    if (!seen.contains(own)) {
        own.id = QUuid::createUuid();
        appendUnique(variants, seen, own);
    }
    result.variants = variants;

    return preservingUserData(result, existing);
}

QList<Game> mergeWithExisting(QList<Game> scanned, const QList<Game>& library,
                              const LibraryPathRebaser::FileExists& exists,
                              QList<qsizetype>* unmatchedLibrary)
{
    if (unmatchedLibrary)
        unmatchedLibrary->clear();
    // Nothing to pair with (a first import): the keys of the scan need not be made.
    if (library.isEmpty())
        return scanned;
    CandidateMap byRom;
    CandidateMap byVariantRom;
    CandidateMap byKey;
    byRom.reserve(library.size());
    byKey.reserve(library.size());
    for (qsizetype i = 0; i < library.size(); ++i) {
        const Game& game = library[i];
        byRom[game.rom].indices.append(i);
        if (game.variants) {
            for (const GameVariant& variant : *game.variants) {
                QList<qsizetype>& indices = byVariantRom[variant.rom].indices;
                if (variant.rom != game.rom && (indices.isEmpty() || indices.last() != i))
                    indices.append(i);
            }
        }
        byKey[canonicalKey(game)].indices.append(i);
    }

    // A file found at a game's own path is that game even when another game owns the
    // path as a variant; the key only pairs what the paths left over, one to one.
    std::vector<bool> matched(library.size(), false);
    std::vector<std::optional<qsizetype>> matchOf(scanned.size());
    const auto matchBy = [&](CandidateMap& map, auto keyOf) {
        for (qsizetype i = 0; i < scanned.size(); ++i) {
            if (!matchOf[i])
                matchOf[i] = takeFirstUnmatched(map, keyOf(scanned[i]), matched);
        }
    };
    const auto romOf = [](const Game& game) { return game.rom; };
    matchBy(byRom, romOf);
    matchBy(byVariantRom, romOf);
    matchBy(byKey, canonicalKey);

    // Merged in the scanned list's own room: a second list of every game would be written
    // into fresh pages only to free the first.
    for (qsizetype i = 0; i < scanned.size(); ++i) {
        if (matchOf[i])
            scanned[i] = merged(library[*matchOf[i]], std::as_const(scanned)[i], exists);
    }
    scanned.reserve(scanned.size() + qsizetype(std::count(matched.begin(), matched.end(), false)));
    for (qsizetype i = 0; i < library.size(); ++i) {
        if (!matched[i]) {
            scanned.append(library[i]);
            if (unmatchedLibrary)
                unmatchedLibrary->append(i);
        }
    }
    return scanned;
}

} // namespace RescanMerge
