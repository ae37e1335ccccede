/*
 * Holds the state behind game management: the games listed under a search text, the delete
 * question, and the flags for adding and scanning. Lowercase titles for the search are prepared on
 * a worker thread and kept in library order, and later library changes are followed without
 * lowering everything again where possible. refilter turns them into positions in the library's
 * list, so after a change the titles must be dealt with before it runs. Deleting, scanning and
 * saving are started as library tasks and not waited for.
 */
#include "ui/library/GameManagementState.h"

#include "core/LocalizationManager.h"
#include "core/SetAndEmit.h"
#include "library/BackgroundRelease.h"
#include "library/GameLibraryManager.h"

#include <QPointer>
#include <QSet>
#include <QtConcurrent>

#include <numeric>

namespace {

// The owner and the callback are taken by value so that they live in the coroutine while it is
// suspended. If the owner is destroyed during the scan, its QPointer turns null and the callback,
// which uses the owner, is skipped. The library is only referenced and must outlive the scan.
QCoro::Task<> scanThenReport(GameLibraryManager& library, QPointer<QObject> owner, std::function<void()> done)
{
    QCoro::Task<> scanning = library.scanROMsAsync();
    co_await std::move(scanning);
    if (owner)
        done();
}

} // namespace

GameManagementState::GameManagementState(GameLibraryManager& library, const LocalizationManager& localization,
                                         QObject* parent)
    : QObject(parent), m_library(library), m_localization(localization)
{
    // Connected before the first lowering starts, so that its finish cannot be missed.
    connect(&m_lowering, &QFutureWatcherBase::finished, this, &GameManagementState::takeLoweredTitles);
    lowerAllTitles();
    refilter({});
    connect(&m_library, &GameLibraryManager::gameChanges, this, &GameManagementState::libraryChanged);
}

void GameManagementState::setSearchText(const QString& text)
{
    if (SetAndEmit::assign(m_searchText, text, this, &GameManagementState::searchTextChanged))
        refilter({});
}

// The listed positions fit only the library list they were made from, which is why every reported
// library change leads to a refilter.
const Game& GameManagementState::listedGame(qsizetype row) const
{
    return m_library.games().at(m_listed.at(row));
}

QList<QUuid> GameManagementState::listedIDs() const
{
    QList<QUuid> ids;
    ids.reserve(m_listed.size());
    const QList<Game>& games = m_library.games();
    for (qsizetype index : m_listed)
        ids.append(games.at(index).id);
    return ids;
}

QString GameManagementState::titleText() const
{
    return m_localization.localized(QStringLiteral("manage_games"));
}

QString GameManagementState::countText() const
{
    return m_localization.localized(QStringLiteral("games_count"), {qlonglong(m_library.games().size())});
}

void GameManagementState::libraryChanged(const GameListChange& change)
{
    // The titles come first, because refilter matches them by position. If they are not ready, or
    // cannot be carried over, all are lowered anew.
    if (!m_titlesCurrent || !followTitles(change))
        lowerAllTitles();
    if (!change.added.isEmpty() || !change.removed.isEmpty())
        emit countChanged();
    refilter(change);
}

void GameManagementState::lowerAllTitles()
{
    // From here until a result is taken the titles count as missing, and both lists are empty.
    // Each run gets its own number, by which takeLoweredTitles tells the latest result from an
    // older one.
    m_titlesCurrent = false;
    BackgroundRelease::release(std::exchange(m_ids, {}), *QThreadPool::globalInstance());
    BackgroundRelease::release(std::exchange(m_loweredTitles, {}), *QThreadPool::globalInstance());
    // The list is shared, not copied; the library's next change leaves this one as it is.
    m_lowering.setFuture(QtConcurrent::run([generation = ++m_titlesGeneration, games = m_library.games()] {
        // The worker uses only its captured number and list, not this object, which may therefore
        // change or go away meanwhile.
        LoweredTitles titles{generation, {}, {}};
        titles.ids.reserve(games.size());
        titles.lowered.reserve(games.size());
        for (const Game& game : games) {
            titles.ids.append(game.id);
            titles.lowered.append(game.titolo.toLower());
        }
        return titles;
    }));
}

void GameManagementState::takeLoweredTitles()
{
    QFuture<LoweredTitles> lowering = m_lowering.future();
    // This is reached from the watcher's signal and from waitForTitles. Whichever comes first
    // takes the result, and the flag stops the other from taking it again.
    if (m_titlesCurrent || !lowering.isFinished() || lowering.resultCount() == 0)
        return;
    LoweredTitles titles = lowering.takeResult();
    if (titles.generation != m_titlesGeneration)
        return;
    m_ids = std::move(titles.ids);
    m_loweredTitles = std::move(titles.lowered);
    m_titlesCurrent = true;
    // A filter typed meanwhile waited for them already; blanks list every game without them.
}

// Blocks until the titles are there. The result is taken directly, since the watcher's signal
// arrives only through the event loop.
void GameManagementState::waitForTitles()
{
    if (m_titlesCurrent)
        return;
    // Runs the lowering here when no worker has taken it up yet.
    m_lowering.future().waitForFinished();
    takeLoweredTitles();
}

// Walks the old ids and the new games side by side. With A, B, C before, B removed and D added,
// the new list A, C, D matches A, skips B, matches C and lowers only D. When the lists do not line
// up it returns false and leaves the members untouched, so the caller can lower everything.
bool GameManagementState::followTitles(const GameListChange& change)
{
    if (change.reordered)
        return false;
    const QList<Game>& games = m_library.games();
    const QSet<QUuid> added(change.added.cbegin(), change.added.cend());
    const QSet<QUuid> removed(change.removed.cbegin(), change.removed.cend());
    const QSet<QUuid> changed(change.changed.cbegin(), change.changed.cend());
    QList<QUuid> ids;
    QList<QString> lowered;
    ids.reserve(games.size());
    lowered.reserve(games.size());
    // The games that stay keep their lowered titles; only new and changed titles are lowered.
    qsizetype old = 0;
    for (const Game& game : games) {
        if (added.contains(game.id)) {
            ids.append(game.id);
            lowered.append(game.titolo.toLower());
            continue;
        }
        while (old < m_ids.size() && removed.contains(m_ids.at(old)))
            ++old;
        if (old == m_ids.size() || m_ids.at(old) != game.id)
            return false;
        ids.append(game.id);
        lowered.append(changed.contains(game.id) ? game.titolo.toLower() : m_loweredTitles.at(old));
        ++old;
    }
    // Skips games removed from the end of the old list. An id still left over vanished without
    // being reported, so the titles cannot be carried over.
    while (old < m_ids.size() && removed.contains(m_ids.at(old)))
        ++old;
    if (old != m_ids.size())
        return false;
    m_ids = std::move(ids);
    m_loweredTitles = std::move(lowered);
    return true;
}

void GameManagementState::refilter(const GameListChange& change)
{
    QList<qsizetype> listed;
    // Only the test for a blank text trims; spaces around other text take part in the match. A
    // blank text lists every position and does not wait for the titles.
    if (m_searchText.trimmed().isEmpty()) {
        listed.resize(m_library.games().size());
        std::iota(listed.begin(), listed.end(), qsizetype{0});
    } else {
        waitForTitles();
        const QString lowered = m_searchText.toLower();
        listed.reserve(m_loweredTitles.size());
        for (qsizetype index = 0; index < m_loweredTitles.size(); ++index)
            if (m_loweredTitles.at(index).contains(lowered))
                listed.append(index);
    }
    // Stored before the signal, because listeners read the new list at once. The signal goes out
    // even when the same games are listed, as it also carries which of them changed.
    m_listed = std::move(listed);
    emit listedChanged(change);
}

void GameManagementState::requestDelete(const QUuid& id)
{
    // The alert open keeps the game it names.
    if (m_showingDeleteConfirmation)
        return;
    // An id the library does not know opens no question.
    m_gameToDelete = m_library.game(id);
    if (m_gameToDelete)
        SetAndEmit::assign(m_showingDeleteConfirmation, true, this,
                           &GameManagementState::deleteConfirmationChanged);
}

QString GameManagementState::deleteTitle() const
{
    return m_localization.localized(QStringLiteral("delete_game_title"));
}

QString GameManagementState::deleteMessage() const
{
    if (!m_gameToDelete)
        return {};
    return m_localization.localized(QStringLiteral("delete_confirm_message"), {m_gameToDelete->titolo});
}

void GameManagementState::confirmDelete()
{
    SetAndEmit::assign(m_showingDeleteConfirmation, false, this,
                       &GameManagementState::deleteConfirmationChanged);
    if (!m_gameToDelete)
        return;
    // The id is copied into the edit, so a later delete request cannot change which game is
    // removed. The edit filters the list it is handed, not one remembered from here.
    QCoro::Task<quint64> removing =
        m_library.replaceAllAsync([id = m_gameToDelete->id](const QList<Game>& games) {
            QList<Game> kept = games;
            kept.removeIf([&id](const Game& game) { return game.id == id; });
            return kept;
        });
    Q_UNUSED(removing); // runs to its end on its own
}

void GameManagementState::cancelDelete()
{
    SetAndEmit::assign(m_showingDeleteConfirmation, false, this,
                       &GameManagementState::deleteConfirmationChanged);
}

void GameManagementState::setShowingAddGame(bool showing)
{
    SetAndEmit::assign(m_showingAddGame, showing, this, &GameManagementState::showingAddGameChanged);
}

// Returns false for a game that has left the library, for instance one deleted while it was being
// edited.
bool GameManagementState::updateGame(const Game& game)
{
    if (!m_library.game(game.id))
        return false;
    m_library.update(game);
    return true;
}

void GameManagementState::scan()
{
    if (m_isScanning)
        return;
    // Set before the scan starts: the task begins running at the call, and if it finished at once,
    // setting the flag afterwards would leave it on and block later scans.
    setScanning(true);
    QCoro::Task<> scanning = scanThenReport(m_library, this, [this] { setScanning(false); });
    Q_UNUSED(scanning); // runs to its end on its own
}

void GameManagementState::setScanning(bool scanning)
{
    SetAndEmit::assign(m_isScanning, scanning, this, &GameManagementState::isScanningChanged);
}

void GameManagementState::saveAll()
{
    QCoro::Task<> saving = m_library.saveGamesAsync();
    Q_UNUSED(saving); // runs to its end on its own
}
