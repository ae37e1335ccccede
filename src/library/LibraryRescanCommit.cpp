#include "library/LibraryRescanCommit.h"

#include "library/GameFields.h"
#include "library/LibraryNormalizer.h"

#include <QHash>

#include <optional>

namespace {

template <typename Key> void keepFirst(QHash<Key, qsizetype>& index, const Key& key, qsizetype position)
{
    if (!index.contains(key))
        index.insert(key, position);
}

} // namespace

namespace LibraryRescanCommit {

QList<Game> reconcile(const QList<Game>& baseline, const QList<Game>& result, const QList<Game>& current)
{
    // No list to carry edits from (a start's first load): the result as it is, without indexing it.
    if (current.isEmpty())
        return result;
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
        if (existedAtStart && !GameFields::anyDiffers(baseline[*base], edited))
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
        for (const GameFields::Field& field : GameFields::all())
            field.carry(baseline[*base], edited, scanned);
    }
    return merged + additions;
}

namespace {

QList<Game> normalised(QList<Game> games)
{
    return LibraryNormalizer::ensureUniqueIDs(LibraryNormalizer::deduplicateAESCD(std::move(games)));
}

// Nothing edited during the scan: the list still shares the baseline's data.
bool unchanged(const QList<Game>& current, const QList<Game>& baseline)
{
    return current.constData() == baseline.constData() && current.size() == baseline.size();
}

} // namespace

std::function<Commit(const QList<Game>& current)> committer(QList<Game> baseline, QList<Game> processed,
                                                            std::optional<QList<qsizetype>> rebuilt)
{
    return [baseline = std::move(baseline), processed = std::move(processed),
            rebuilt = std::move(rebuilt)](const QList<Game>& current) {
        // The processed list is the result as it is, already in normal form.
        if (unchanged(current, baseline))
            return Commit{processed, rebuilt};
        return Commit{normalised(reconcile(baseline, processed, current)), std::nullopt};
    };
}

std::function<Commit(const QList<Game>& current)> committer(QList<Game> baseline, LibrarySplice processed)
{
    return [baseline = std::move(baseline), splice = std::move(processed)](const QList<Game>& current) {
        if (unchanged(current, baseline))
            return Commit{splice.appliedTo(baseline), splice.at};
        return Commit{normalised(reconcile(baseline, splice.appliedTo(baseline), current)), std::nullopt};
    };
}

} // namespace LibraryRescanCommit
