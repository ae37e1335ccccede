#include "library/LibraryRescanCommit.h"

#include <QHash>

#include <functional>
#include <optional>
#include <vector>

namespace {

struct FieldMerge {
    const char* name;
    std::function<bool(const Game& a, const Game& b)> changed;
    // Writes current's value into result when it differs from base's.
    std::function<void(const Game& base, const Game& current, Game& result)> apply;
};

template <typename T> FieldMerge field(const char* name, T Game::*member)
{
    return {name, [member](const Game& a, const Game& b) { return !(a.*member == b.*member); },
            [member](const Game& base, const Game& current, Game& result) {
                if (!(current.*member == base.*member))
                    result.*member = current.*member;
            }};
}

// Every field but the id; the path fields last.
const std::vector<FieldMerge>& fieldMerges()
{
    static const std::vector<FieldMerge> merges{
        field("titolo", &Game::titolo),
        field("anno", &Game::anno),
        field("sviluppatore", &Game::sviluppatore),
        field("voto", &Game::voto),
        field("votoStelle", &Game::votoStelle),
        field("famitsuScore", &Game::famitsuScore),
        field("votoFamitsu", &Game::votoFamitsu),
        field("descrizione", &Game::descrizione),
        field("immagine", &Game::immagine),
        field("video", &Game::video),
        field("core", &Game::core),
        field("romSHA1", &Game::romSHA1),
        field("romSHA1s", &Game::romSHA1s),
        field("canonicalTitle", &Game::canonicalTitle),
        field("titoloOriginale", &Game::titoloOriginale),
        field("dataPubblicazione", &Game::dataPubblicazione),
        field("genere", &Game::genere),
        field("tema", &Game::tema),
        field("origine", &Game::origine),
        field("sviluppo", &Game::sviluppo),
        field("pubblicazione", &Game::pubblicazione),
        field("modalita", &Game::modalita),
        field("completato", &Game::completato),
        field("lastOpened", &Game::lastOpened),
        field("openCount", &Game::openCount),
        field("totalPlayTimeSeconds", &Game::totalPlayTimeSeconds),
        field("favorite", &Game::favorite),
        field("userEdited", &Game::userEdited),
        field("source", &Game::source),
        field("note", &Game::note),
        field("rom", &Game::rom),
        field("system", &Game::system),
        field("variants", &Game::variants),
    };
    return merges;
}

template <typename Key> void keepFirst(QHash<Key, qsizetype>& index, const Key& key, qsizetype position)
{
    if (!index.contains(key))
        index.insert(key, position);
}

bool anyFieldChanged(const Game& a, const Game& b)
{
    for (const FieldMerge& merge : fieldMerges()) {
        if (merge.changed(a, b))
            return true;
    }
    return false;
}

} // namespace

namespace LibraryRescanCommit {

QList<Game> reconcile(const QList<Game>& baseline, const QList<Game>& result, const QList<Game>& current)
{
    QHash<QUuid, qsizetype> baselineById;
    for (qsizetype i = 0; i < baseline.size(); ++i)
        keepFirst(baselineById, baseline[i].id, i);

    QHash<QUuid, qsizetype> resultById;
    QHash<QString, qsizetype> resultByRom;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const Game& game = result[i];
        keepFirst(resultById, game.id, i);
        keepFirst(resultByRom, game.rom, i);
        if (game.variants) {
            for (const GameVariant& variant : *game.variants)
                keepFirst(resultByRom, variant.rom, i);
        }
    }

    QList<Game> merged = result;
    QList<Game> additions;
    for (const Game& edited : current) {
        const auto base = baselineById.constFind(edited.id);
        const bool existedAtStart = base != baselineById.constEnd();
        if (existedAtStart && !anyFieldChanged(baseline[*base], edited))
            continue;

        std::optional<qsizetype> target;
        if (const auto byId = resultById.constFind(edited.id); byId != resultById.constEnd())
            target = *byId;
        else if (const auto byRom = resultByRom.constFind(edited.rom); byRom != resultByRom.constEnd())
            target = *byRom;
        if (!target) {
            additions.append(edited);
            continue;
        }

        Game& scanned = merged[*target];
        if (!existedAtStart) {
            // Added during the scan: every field differs from the scanned record's own
            // values or already equals them, so the game becomes the added one, id included.
            scanned = edited;
            continue;
        }
        for (const FieldMerge& merge : fieldMerges())
            merge.apply(baseline[*base], edited, scanned);
    }
    return merged + additions;
}

} // namespace LibraryRescanCommit
