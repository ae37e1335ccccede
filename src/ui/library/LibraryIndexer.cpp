/*
 * Publishes a game list and its search index as one pair and replaces both together. A library
 * signal either patches the pair in place or starts a build in the thread pool from a copy of the
 * list, and the old pair stays readable until the finished signal swaps it. m_pending is true from
 * the start of a build to that swap, and a change arriving meanwhile starts the build over.
 */
#include "ui/library/LibraryIndexer.h"

#include "core/LocalizationManager.h"
#include "core/SupportedLanguage.h"
#include "library/GameLibraryManager.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {

QLocale localeOf(const LocalizationManager& localization)
{
    return QLocale(Language::rawValue(localization.currentLanguage()));
}

} // namespace

// The first index is built right here, in the constructor. m_index is built from m_games, so
// m_games must stay declared before it.
LibraryIndexer::LibraryIndexer(GameLibraryManager& library, LocalizationManager& localization,
                               QObject* parent)
    : QObject(parent), m_library(library), m_localization(localization), m_games(library.games()),
      m_index(LibrarySearchIndex::build(m_games, localeOf(localization)))
{
    connect(&m_library, &GameLibraryManager::gameChanges, this, &LibraryIndexer::libraryChanged);
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this, &LibraryIndexer::rebuild);
}

LibraryIndexer::~LibraryIndexer()
{
    if (m_watcher)
        m_watcher->waitForFinished();
}

const QList<qsizetype>& LibraryIndexer::searchMatches(const QString& needle) const
{
    // A cleared m_matchedNeedle equals an empty needle, so an empty needle is looked up again
    // rather than answered with old rows.
    if (needle != m_matchedNeedle || needle.isEmpty()) {
        m_matches = m_index.matchingRows(needle);
        m_matchedNeedle = needle;
    }
    return m_matches;
}

void LibraryIndexer::libraryChanged(const GameListChange& change)
{
    // While a build runs, the change is relative to a newer list than m_games, so it can't be
    // patched in.
    const bool inPlace = !m_pending && change.added.isEmpty() && change.removed.isEmpty() &&
                         !change.reordered && m_library.games().size() == m_games.size();
    if (!inPlace) {
        rebuild();
        return;
    }
    m_games = m_library.games();
    m_index.apply(m_games, change);
    m_matchedNeedle.clear();
    emit changed(change);
}

void LibraryIndexer::rebuild()
{
    m_pending = true;
    if (m_watcher) {
        // The running build finishes for nothing; the newest list wins.
        m_watcher->disconnect(this);
        if (m_watcher->isFinished())
            m_watcher->deleteLater();
        else
            connect(m_watcher, &QFutureWatcher<LibrarySearchIndex>::finished, m_watcher,
                    &QObject::deleteLater);
    }
    // Kept until the swap, so that the finished index is paired with exactly the list it was built
    // from.
    m_buildingGames = m_library.games();
    m_watcher = new QFutureWatcher<LibrarySearchIndex>(this);
    connect(m_watcher, &QFutureWatcher<LibrarySearchIndex>::finished, this, &LibraryIndexer::rebuildFinished);
    m_watcher->setFuture(
        QtConcurrent::run(&LibrarySearchIndex::build, m_buildingGames, localeOf(m_localization)));
}

void LibraryIndexer::rebuildFinished()
{
    QFutureWatcher<LibrarySearchIndex>* watcher = m_watcher;
    m_watcher = nullptr;
    m_index = watcher->result();
    watcher->deleteLater();
    // Compared with the published list, so the change also covers builds that were dropped on the
    // way.
    const GameListChange change = GameListChange::between(m_games, m_buildingGames);
    m_games = std::move(m_buildingGames);
    m_buildingGames.clear();
    m_pending = false;
    m_matchedNeedle.clear();
    // Emitted last: a slot sees the new pair, and may start another rebuild because m_watcher is
    // already null.
    emit changed(change);
}
