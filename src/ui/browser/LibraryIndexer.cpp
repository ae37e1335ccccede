#include "ui/browser/LibraryIndexer.h"

#include "core/LocalizationManager.h"
#include "core/SupportedLanguage.h"
#include "library/BackgroundRelease.h"
#include "library/GameLibraryManager.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace {

// More changed games than this are indexed again on a worker rather than updated here (a
// statistics reset changes every game).
constexpr qsizetype inPlaceLimit = 2000;
// Changed games whose texts, before or after the change, are longer than this together are
// indexed again on a worker too: folding and collating megabytes of text (an imported record may
// carry them) would hold the window.
constexpr qsizetype inPlaceTextLimit = 256 * 1024;

bool changesLongTexts(const QList<Game>& games, const LibrarySearchIndex& index, const GameListChange& change)
{
    qsizetype length = 0;
    for (const QUuid& id : change.changed) {
        const qsizetype at = index.indexOf(id);
        if (at < 0 || at >= games.size())
            continue;
        length += std::max(LibrarySearchIndex::searchTextLength(games.at(at)), index.text(at).size());
        if (length > inPlaceTextLimit)
            return true;
    }
    return false;
}

QLocale localeOf(const LocalizationManager& localization)
{
    return QLocale(Language::rawValue(localization.currentLanguage()));
}

} // namespace

LibraryIndexer::LibraryIndexer(GameLibraryManager& library, LocalizationManager& localization,
                               QObject* parent)
    : QObject(parent), m_library(library), m_localization(localization), m_games(library.games()),
      m_index(
          std::make_shared<LibrarySearchIndex>(LibrarySearchIndex::build(m_games, localeOf(localization))))
{
    connect(&m_library, &GameLibraryManager::aboutToEditInPlace, this,
            &LibraryIndexer::libraryAboutToEditInPlace);
    connect(&m_library, &GameLibraryManager::gameChanges, this, &LibraryIndexer::libraryChanged);
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this, [this] { rebuild(); });
}

LibraryIndexer::~LibraryIndexer()
{
    if (m_watcher)
        m_watcher->waitForFinished();
}

const QList<Game>& LibraryIndexer::games() const
{
    return m_readsLibrary ? m_library.games() : m_games;
}

const QList<qsizetype>& LibraryIndexer::searchMatches(const QString& needle) const
{
    if (needle != m_matchedNeedle || needle.isEmpty()) {
        m_matches = m_index->matchingRows(needle);
        m_matchedNeedle = needle;
    }
    return m_matches;
}

void LibraryIndexer::libraryAboutToEditInPlace()
{
    // While a build is pending the snapshot is an older list; the build holds the library's.
    const QList<Game>& library = m_library.games();
    if (m_pending || m_readsLibrary || m_games.size() != library.size() ||
        m_games.constData() != library.constData())
        return;
    m_games = {};
    m_readsLibrary = true;
}

void LibraryIndexer::libraryChanged(const GameListChange& change)
{
    // The edit announced is the one the share was given back for: the snapshot is the edited
    // list, the change says which games to update.
    if (std::exchange(m_readsLibrary, false))
        m_games = m_library.games();
    const bool inPlace = !m_pending && change.added.isEmpty() && change.removed.isEmpty() &&
                         !change.reordered && change.changed.size() <= inPlaceLimit &&
                         m_library.games().size() == m_games.size() &&
                         !changesLongTexts(m_library.games(), *m_index, change);
    if (!inPlace) {
        // With no build running, the snapshot is the list the change was made from.
        rebuild(m_pending ? std::nullopt : std::optional(change));
        return;
    }
    if (m_games.constData() != m_library.games().constData())
        BackgroundRelease::release(std::exchange(m_games, m_library.games()), *QThreadPool::globalInstance());
    if (m_index.use_count() > 1)
        m_index = std::make_shared<LibrarySearchIndex>(*m_index); // a dropped build still reads it
    m_index->apply(m_games, change);
    m_matchedNeedle.clear();
    emit changed(change);
}

void LibraryIndexer::rebuild(std::optional<GameListChange> change)
{
    m_pending = true;
    if (m_watcher) {
        // The running build finishes for nothing; the newest list wins.
        Watcher* discarded = std::exchange(m_watcher, nullptr);
        discarded->disconnect(this);
        const auto drop = [discarded] {
            BackgroundRelease::release(discarded->future().takeResult(), *QThreadPool::globalInstance());
            discarded->deleteLater();
        };
        if (discarded->isFinished())
            drop();
        else
            connect(discarded, &Watcher::finished, discarded, drop);
    }
    m_buildingGames = m_library.games();
    m_watcher = new Watcher(this);
    connect(m_watcher, &Watcher::finished, this, &LibraryIndexer::rebuildFinished);
    // The snapshot stays as it is while a build runs, so the build may compare against it.
    m_watcher->setFuture(QtConcurrent::run([before = m_games, after = m_buildingGames, previous = m_index,
                                            change = std::move(change), locale = localeOf(m_localization)] {
        GameListChange found = change ? *change : GameListChange::between(before, after);
        LibrarySearchIndex index = LibrarySearchIndex::updated(*previous, after, found, locale);
        return std::make_shared<Built>(Built{std::move(index), std::move(found)});
    }));
}

void LibraryIndexer::rebuildFinished()
{
    Watcher* watcher = m_watcher;
    m_watcher = nullptr;
    const std::shared_ptr<Built> built = watcher->future().takeResult();
    watcher->deleteLater();
    QThreadPool& pool = *QThreadPool::globalInstance();
    auto replaced =
        std::make_pair(std::exchange(m_index, std::make_shared<LibrarySearchIndex>(std::move(built->index))),
                       std::exchange(m_games, std::exchange(m_buildingGames, {})));
    // A list of games replaced is often the last reference to it: its room, with the old index's,
    // goes back to the system before the saves that follow a rescan take theirs.
    if (replaced.second.isEmpty())
        BackgroundRelease::release(std::move(replaced), pool);
    else
        BackgroundRelease::releaseAndGiveBack(std::move(replaced), pool);
    m_pending = false;
    m_matchedNeedle.clear();
    emit changed(built->change);
}
