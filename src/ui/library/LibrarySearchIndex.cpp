/*
 * Turns each game into one entry: a lowercase text for substring search, a sort key for its title
 * and a bit mask of the systems its files lie under. build makes the entries in list order
 * together with a map from id to position, and apply replaces single entries while positions hold.
 * Queries must go through needle first, because matches compares the characters as they are.
 */
#include "ui/library/LibrarySearchIndex.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

namespace {

// Stands between the fields of a search text so that a match can't run from the end of one field
// into the next.
constexpr QChar fieldSeparator(u'\0');

QCollator titleCollator(const QLocale& locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

LibrarySearchIndex LibrarySearchIndex::build(const QList<Game>& games, const QLocale& locale)
{
    LibrarySearchIndex index;
    // Kept for apply, whose new sort keys have to be comparable with the ones made here.
    index.m_locale = locale;
    const QCollator collator = titleCollator(locale);
    index.m_entries.reserve(std::size_t(games.size()));
    index.m_indexByID.reserve(games.size());
    // With one id at rows 0 and 3, the lookup at row 3 yields 0 and 0 is stored again; an id not
    // yet in the map falls back to i.
    for (qsizetype i = 0; i < games.size(); ++i) {
        const Game& game = games.at(i);
        index.m_entries.push_back(
            Entry{searchText(game), collator.sortKey(game.titolo), systemsOfGame(game)});
        // A repeated id keeps its first position.
        index.m_indexByID.insert(game.id, index.m_indexByID.value(game.id, i));
    }
    return index;
}

void LibrarySearchIndex::apply(const QList<Game>& games, const GameListChange& change)
{
    const bool inPlace =
        change.added.isEmpty() && change.removed.isEmpty() && !change.reordered && games.size() == size();
    if (!inPlace) {
        *this = build(games, m_locale);
        return;
    }
    const QCollator collator = titleCollator(m_locale);
    for (const QUuid& id : change.changed) {
        const qsizetype i = indexOf(id);
        // An unknown id, or a row that now holds another game, means the positions no longer fit.
        // The full build also replaces entries already patched in this loop.
        if (i < 0 || games.at(i).id != id) {
            *this = build(games, m_locale);
            return;
        }
        const Game& game = games.at(i);
        m_entries[std::size_t(i)] =
            Entry{searchText(game), collator.sortKey(game.titolo), systemsOfGame(game)};
    }
}

// Brings a query into the form of the stored texts: "  Super MARIO " becomes "super mario". Spaces
// inside the query stay and must match.
QString LibrarySearchIndex::needle(const QString& query)
{
    QString text = query.trimmed().toLower();
    // The separator can never be part of a match.
    text.remove(fieldSeparator);
    return text;
}

bool LibrarySearchIndex::matches(qsizetype index, const QString& needle) const
{
    // An empty needle would be contained in any text; here it matches nothing.
    return !needle.isEmpty() && entry(index).text.contains(needle);
}

bool LibrarySearchIndex::belongs(qsizetype index, ConsoleType console) const
{
    return (entry(index).systems & bit(console)) != 0;
}

// Missing optional values become empty fields. Numbers are stored as decimal digits, so the needle
// "199" finds a game whose anno is 1998.
QString LibrarySearchIndex::searchText(const Game& game)
{
    const auto text = [](const std::optional<QString>& value) { return value.value_or(QString()); };
    const QStringList fields{
        game.titolo,
        text(game.titoloOriginale),
        game.system,
        game.sviluppatore,
        text(game.genere),
        text(game.origine),
        text(game.pubblicazione),
        text(game.modalita),
        text(game.dataPubblicazione),
        text(game.descrizione),
        text(game.canonicalTitle),
        QString::number(game.anno),
        QString::number(game.voto),
        game.famitsuScore ? QString::number(*game.famitsuScore) : QString(),
    };
    return fields.join(fieldSeparator).toLower();
}

quint32 LibrarySearchIndex::systemsOfPath(const QString& romPath)
{
    if (romPath.isEmpty())
        return 0;
    // Filled once, on first use. C++ guards the initialization of a local static, which matters
    // because builds run in the thread pool as well as on the caller's thread.
    static const QHash<QString, quint32> systemsByFolder = [] {
        QHash<QString, quint32> map;
        // Bits are combined with |= because several systems may share a folder name; assigning
        // would keep only the last one.
        for (ConsoleType console : ConsoleType::allCases())
            if (console != ConsoleType::favorites && console != ConsoleType::recentlyPlayed)
                map[ConsoleType::normalizedFolderName(console.folderName())] |= bit(console);
        const QHash<QString, ConsoleType>& lookup = ConsoleType::folderLookup();
        for (auto it = lookup.cbegin(); it != lookup.cend(); ++it)
            map[it.key()] |= bit(it.value());
        return map;
    }();
    // Only the folder directly around the file counts: "/roms/snes/../gba/a.gba" is cleaned to
    // "/roms/gba/a.gba" and gives "gba". A folder not in the map gives 0, so no system.
    const QString parent = QFileInfo(QDir::cleanPath(romPath)).dir().dirName();
    return systemsByFolder.value(ConsoleType::normalizedFolderName(parent), 0);
}

// The mask joins the game's own path with those of its variants, so a game with files in two
// systems' folders belongs to both.
quint32 LibrarySearchIndex::systemsOfGame(const Game& game)
{
    quint32 systems = systemsOfPath(game.rom);
    if (game.variants)
        for (const GameVariant& variant : *game.variants)
            systems |= systemsOfPath(variant.rom);
    return systems;
}
