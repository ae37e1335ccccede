#pragma once

#include "core/Game.h"
#include "launching/GameAliasManager.h"
#include "launching/OverlayResolver.h"
#include "platform/FolderIndex.h"

#include <QCollator>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <algorithm>
#include <optional>

// Read-only reports on the overlay tree against the library, by the launch's own matching rules:
// games without a per-game overlay, per-game overlay files that fit no game, and images lying in
// the ROM folders. Nothing is written or logged; a missing ROM root gives empty reports.
namespace OverlayDiagnostics {

struct MissingOverlayGame {
    QString system;
    QString title;

    bool operator==(const MissingOverlayGame&) const = default;
};

struct UnmatchedOverlay {
    QString system; // the per-game folder's name
    QString fileName;
    std::optional<QString> suggestion; // the closest game title

    bool operator==(const UnmatchedOverlay&) const = default;
};

struct StrayImage {
    QString system; // the ROM folder's name
    QString fileName;

    bool operator==(const StrayImage&) const = default;
};

// What the reports read besides the games. Every call of `currentContext` reads the ROM root
// preference anew.
struct Context {
    std::optional<QString> romRoot;
    OverlayResolver::SystemFolderFinder findSystemFolders;
    FolderIndex::Lister list;
    const GameAliasManager* aliases = nullptr;
};
Context currentContext(const GameAliasManager& aliases = GameAliasManager::shared());

// Sorted by system, then title.
QList<MissingOverlayGame> findGamesMissingOverlays(const QList<Game>& games,
                                                   const Context& context = currentContext());
// Sorted by file name.
QList<UnmatchedOverlay> findUnmatchedOverlays(const QList<Game>& games,
                                              const Context& context = currentContext());
// Sorted by file name.
QList<StrayImage> findStrayOverlayImages(const QList<Game>& games, const Context& context = currentContext());

struct Reports {
    QList<MissingOverlayGame> missing;
    QList<UnmatchedOverlay> unmatched;
    QList<StrayImage> stray;
};
// The three reports in one go.
Reports allReports(const QList<Game>& games, const Context& context = currentContext());
// The same on a worker thread, with an alias table of its own (the shared one belongs to
// the GUI thread).
QCoro::Task<Reports> allReportsAsync(QList<Game> games);

// One system's entries, in the order the report gave them.
template <typename Entry> struct SystemGroup {
    QString system;
    QList<Entry> items;

    bool operator==(const SystemGroup&) const = default;
};

// The entries gathered per system; the systems ordered by a case-insensitive collation.
template <typename Entry> QList<SystemGroup<Entry>> groupedBySystem(const QList<Entry>& entries)
{
    QList<SystemGroup<Entry>> groups;
    QHash<QString, qsizetype> index;
    for (const Entry& entry : entries) {
        const auto found = index.constFind(entry.system);
        if (found == index.constEnd()) {
            index.insert(entry.system, groups.size());
            groups.append({entry.system, {entry}});
        } else {
            groups[*found].items.append(entry);
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(groups.begin(), groups.end(),
                     [&](const SystemGroup<Entry>& a, const SystemGroup<Entry>& b) {
                         return collator.compare(a.system, b.system) < 0;
                     });
    return groups;
}

struct GroupedReports {
    QList<SystemGroup<MissingOverlayGame>> missing;
    QList<SystemGroup<UnmatchedOverlay>> unmatched;
    QList<SystemGroup<StrayImage>> stray;
};
GroupedReports grouped(const Reports& reports);
// The three reports made and grouped on a worker thread of `pool`, as `allReportsAsync`.
QCoro::Task<GroupedReports> groupedReportsAsync(QList<Game> games,
                                                QThreadPool* pool = QThreadPool::globalInstance());

// The per-game overlay folders whose rule the system name satisfies, in table order.
QStringList perGameFolders(const QString& system);

// The title of the first game whose title is fewest edits away from `name` (blanks, "_" and "-"
// ignored, letter case too), if at most `maxDistance`.
std::optional<QString> closestTitle(const QString& name, const QList<Game>& games, int maxDistance);

// Edit distance over user-perceived characters, canonically equal ones counting as the same.
int levenshtein(const QString& a, const QString& b);

} // namespace OverlayDiagnostics
