/*
 * Counts games per system by grouping them by folder first, so the folder rule runs once per
 * folder and system instead of once per game. File names are checked for each game separately, and
 * add only to the offered list.
 */
#include "ui/scraper/ScrapeConsoleTally.h"

#include "scraper/ScreenScraperViewModel.h"

#include <QCollator>
#include <QSet>
#include <QStringView>

#include <algorithm>

namespace {

// Games of one folder; the rule reads a folder once.
struct FolderGroup {
    QString sampleRom;
    qsizetype games = 0;
};

} // namespace

ScrapeConsoleTally ScrapeConsoleTally::of(const QList<Game>& games)
{
    ScrapeConsoleTally tally;
    tally.total = games.size();
    const QList<ConsoleType>& all = ConsoleType::allCases();
    QHash<QString, QList<ConsoleType>> byFolderName;
    // Keeps a list per name, since systems may share a normalised folder name.
    for (ConsoleType console : all)
        byFolderName[ConsoleType::normalizedFolderName(console.folderName())].append(console);

    QSet<ConsoleType> offered;
    QHash<QStringView, FolderGroup> groups;
    for (const Game& game : games) {
        const qsizetype slash = game.rom.lastIndexOf(u'/');
        // "roms/snes/a.sfc" gives "roms/snes"; without a slash the index is -1 and the folder is
        // empty. The views point into the strings of games, which must stay unchanged while groups
        // is in use.
        const QStringView folder = QStringView(game.rom).left(std::max<qsizetype>(slash, 0));
        FolderGroup& group = groups[folder];
        if (group.games++ == 0)
            group.sampleRom = game.rom;
        // The file's own name may name a system too.
        const QStringView name = QStringView(game.rom).mid(slash + 1);
        QString fileName;
        if (name.isEmpty() || name == u"." || name == u"..")
            fileName = ScreenScraperViewModel::romFolders(game.rom).fileName;
        else
            fileName = ConsoleType::normalizedFolderName(name.toString());
        if (const auto named = byFolderName.constFind(fileName); named != byFolderName.constEnd())
            for (ConsoleType console : *named)
                offered.insert(console);
    }
    for (const FolderGroup& group : std::as_const(groups)) {
        const ScreenScraperViewModel::RomFolders folders =
            ScreenScraperViewModel::romFolders(group.sampleRom);
        for (ConsoleType console : all) {
            if (ScreenScraperViewModel::romBelongsToConsole(folders, console)) {
                tally.counts[console] += group.games;
                offered.insert(console);
            } else if (ScreenScraperViewModel::romBelongsToConsole(folders, console, true)) {
                // A match found only with the extra argument offers the system without counting
                // the games, so an offered system can have a count of 0.
                offered.insert(console);
            }
        }
    }
    // QSet has no fixed order; walking allCases gives the stable sort a defined order for equal
    // names.
    for (ConsoleType console : all)
        if (offered.contains(console))
            tally.offered.append(console);
    sortByName(tally.offered);
    return tally;
}

void ScrapeConsoleTally::sortByName(QList<ConsoleType>& consoles)
{
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(consoles.begin(), consoles.end(), [&collator](ConsoleType a, ConsoleType b) {
        return collator.compare(a.displayName(), b.displayName()) < 0;
    });
}

qsizetype ScrapeConsoleTally::count(const std::optional<ConsoleType>& console, bool hasRomRoot) const
{
    if (!console || !hasRomRoot)
        return total;
    // value() returns 0 for a system without an entry.
    return counts.value(*console);
}
