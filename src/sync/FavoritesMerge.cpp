/*
 * Merges favorites documents in two ways, both ending in resolve, which turns the winning marks
 * and the undated keys into one document. combine joins two versions of one document and needs no
 * device id, while view weighs the marks of many devices and breaks ties by id. A mark outranks a
 * bare listing, so an unmark wins over an undated favorite.
 */
#include "sync/FavoritesMerge.h"

namespace FavoritesMerge {
namespace {

// Whether the mark (made by `device`) beats the current best one (made by `bestDevice`).
bool beats(const FavoriteMark& mark, const QString& device, const FavoriteMark& best,
           const QString& bestDevice)
{
    if (mark.at != best.at)
        return mark.at > best.at;
    // Equal times fall to the larger id, so the winner does not depend on the order in which the
    // documents come.
    return device > bestDevice;
}

// The document's keys that it does not mark itself.
QSet<QString> unmarked(const FavoritesStore& document)
{
    QSet<QString> keys;
    for (const QString& key : document.favorites) {
        if (!document.marks.contains(key))
            keys.insert(key);
    }
    return keys;
}

FavoritesStore resolve(const QMap<QString, FavoriteMark>& marks, const QSet<QString>& undated)
{
    FavoritesStore result;
    result.marks = marks;
    for (auto it = marks.constBegin(); it != marks.constEnd(); ++it) {
        if (it->isFavorite)
            result.favorites.insert(it.key());
    }
    // A key whose winning mark is an unmark stays out, even if another document lists it undated.
    for (const QString& key : undated) {
        if (!marks.contains(key))
            result.favorites.insert(key);
    }
    return result;
}

} // namespace

FavoritesStore combine(const FavoritesStore& a, const FavoritesStore& b)
{
    QMap<QString, FavoriteMark> marks = a.marks;
    for (auto it = b.marks.constBegin(); it != b.marks.constEnd(); ++it) {
        const auto current = marks.constFind(it.key());
        // Only a strictly later mark replaces, so on equal times the one from a stays.
        if (current == marks.constEnd() || it->at > current->at)
            marks.insert(it.key(), *it);
    }
    return resolve(marks, unmarked(a) + unmarked(b));
}

FavoritesStore view(const QList<std::pair<QString, FavoritesStore>>& devices,
                    const QList<FavoritesStore>& undated)
{
    QMap<QString, FavoriteMark> best;
    QMap<QString, QString> bestDevice;
    QSet<QString> keys;
    for (const auto& [device, document] : devices) {
        keys += unmarked(document);
        for (auto it = document.marks.constBegin(); it != document.marks.constEnd(); ++it) {
            const auto current = best.constFind(it.key());
            if (current == best.constEnd() || beats(*it, device, *current, bestDevice.value(it.key()))) {
                best.insert(it.key(), *it);
                bestDevice.insert(it.key(), device);
            }
        }
    }
    // Marks in these documents are not looked at; their favorites count as undated.
    for (const FavoritesStore& document : undated)
        keys += document.favorites;
    return resolve(best, keys);
}

} // namespace FavoritesMerge
