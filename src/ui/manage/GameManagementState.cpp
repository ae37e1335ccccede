/*
 * Filters the library's games by title and carries the window's delete, scan and save requests to
 * the library. A library change first brings the lowered titles up to date, in place where it fits
 * and otherwise by a full lowering on a worker; refilter() then works out m_listed and emits
 * listedChanged. m_ids and m_loweredTitles run parallel to the library's list, so one index means
 * the same game in all three, but they may be read only while m_titlesCurrent is true. m_listed
 * holds such indexes and goes stale when the library's list changes.
 */
#include "ui/manage/GameManagementState.h"

#include "core/LocalizationManager.h"
#include "core/SetAndEmit.h"
#include "library/BackgroundRelease.h"
#include "library/GameLibraryManager.h"
#include "ui/ShownText.h"

#include <QPointer>
#include <QSet>
#include <QtConcurrent>

#include <numeric>

namespace {

// Parameters live in the coroutine's frame, so owner and done last until the scan returns. The
// library is held by reference and has to outlive the scan.
QCoro::Task<> scanThenReport(GameLibraryManager& library, QPointer<QObject> owner, std::function<void()> done)
{
    QCoro::Task<> scanning = library.scanROMsAsync();
    co_await std::move(scanning);
    // The owner may have been destroyed while the scan ran; done reaches into it and must not be
    // called then.
    if (owner)
        done();
}

// A change's ids, looked up many times: a few compared in turn, more through a set.
class IDs {
  public:
    // Keeps a reference to ids, so the list has to outlive this object. Eight ids are still
    // searched in the list; nine build the set.
    explicit IDs(const QList<QUuid>& ids) : m_list(ids)
    {
        if (ids.size() > fewest)
            m_set = QSet<QUuid>(ids.cbegin(), ids.cend());
    }
    bool contains(const QUuid& id) const
    {
        // Has to test the same bound as the constructor: for a short list the set stays empty and
        // would deny every id.
        return m_list.size() > fewest ? m_set.contains(id) : m_list.contains(id);
    }

  private:
    static constexpr qsizetype fewest = 8;
    const QList<QUuid>& m_list;
    QSet<QUuid> m_set;
};

} // namespace

GameManagementState::GameManagementState(GameLibraryManager& library, const LocalizationManager& localization,
                                         QObject* parent)
    : QObject(parent), m_library(library), m_localization(localization)
{
    m_loweringThread.setMaxThreadCount(1);
    // Connected before the first setFuture(), so that the end of a quick lowering is not missed.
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

// row must lie below listedCount(). The reference points into the library's list, so use it before
// the library changes.
const Game& GameManagementState::listedGame(qsizetype row) const
{
    return m_library.games().at(m_listed.at(row));
}

QList<QUuid> GameManagementState::listedIDs() const
{
    // m_listed holds distinct positions in ascending order, so equal sizes mean it names every
    // game and m_ids can be returned as it is.
    if (m_titlesCurrent && m_listed.size() == m_ids.size())
        return m_ids; // every game is listed
    QList<QUuid> ids;
    ids.reserve(m_listed.size());
    const QList<Game>& games = m_library.games();
    for (qsizetype index : m_listed)
        ids.append(m_titlesCurrent ? m_ids.at(index) : games.at(index).id);
    return ids;
}

QString GameManagementState::titleText() const
{
    return m_localization.localized(QStringLiteral("manage_games"));
}

QString GameManagementState::countText() const
{
    const qint64 count = m_library.games().size();
    return m_localization.localizedCount(QStringLiteral("games_count"), count, {count});
}

void GameManagementState::libraryChanged(const GameListChange& change)
{
    // While a lowering is under way it works on the older list, so the change starts a new one
    // instead of being followed. A failed followTitles() may leave the lists half edited;
    // lowerAllTitles() throws them away.
    if (!m_titlesCurrent || !followTitles(change))
        lowerAllTitles();
    if (!change.added.isEmpty() || !change.removed.isEmpty())
        emit countChanged();
    refilter(change);
}

void GameManagementState::lowerAllTitles()
{
    m_titlesCurrent = false;
    BackgroundRelease::release(std::exchange(m_ids, {}), *QThreadPool::globalInstance());
    BackgroundRelease::release(std::exchange(m_loweredTitles, {}), *QThreadPool::globalInstance());
    // The list is shared, not copied; the library's next change leaves this one as it is.
    // On the state's own thread: a filter waiting for it finds it under way, not queued behind
    // the passes of a shared pool (a queued one would be run on the GUI thread by the wait).
    m_lowering.setFuture(QtConcurrent::run(&m_loweringThread, &GameManagementState::lowerTitles,
                                           ++m_titlesGeneration, m_library.games()));
}

// Static and fed by its arguments alone, so the worker touches no member. The generation travels
// with the result for takeLoweredTitles() to compare.
GameManagementState::LoweredTitles GameManagementState::lowerTitles(quint64 generation,
                                                                    const QList<Game>& games)
{
    LoweredTitles titles{generation, {}, {}};
    titles.ids.reserve(games.size());
    titles.lowered.reserve(games.size());
    for (const Game& game : games) {
        titles.ids.append(game.id);
        titles.lowered.append(game.titolo.toLower());
    }
    return titles;
}

void GameManagementState::takeLoweredTitles()
{
    QFuture<LoweredTitles> lowering = m_lowering.future();
    // The finished signal can arrive after waitForTitles() has already taken the result; the first
    // test ends that second call.
    if (m_titlesCurrent || !lowering.isFinished() || lowering.resultCount() == 0)
        return;
    LoweredTitles titles = lowering.takeResult();
    // A result from an older list is dropped. If the library changes during lowering 1, lowering 2
    // starts and m_titlesGeneration is 2, so titles marked 1 no longer match.
    if (titles.generation != m_titlesGeneration)
        return;
    m_ids = std::move(titles.ids);
    m_loweredTitles = std::move(titles.lowered);
    m_titlesCurrent = true;
    // A filter typed meanwhile waited for them already; blanks list every game without them.
}

void GameManagementState::waitForTitles()
{
    if (m_titlesCurrent)
        return;
    // Runs the lowering here when no worker has taken it up yet.
    m_lowering.future().waitForFinished();
    // The finished signal needs the event loop, which stands still during the wait, so the result
    // is fetched directly.
    takeLoweredTitles();
}

// Removals go first because insertTitles() compares sizes: with 10 games, 2 removed and 3 added, 8
// + 3 must equal the library's 11. Renewing goes last, when indexes match the library's again.
// After false the lists may be partly changed and have to be rebuilt.
bool GameManagementState::followTitles(const GameListChange& change)
{
    if (change.reordered)
        return false;
    const QList<Game>& games = m_library.games();
    // Both lists are edited in place: the titles of the games that stay are neither copied nor
    // lowered again.
    if (!change.removed.isEmpty())
        dropTitles(change.removed);
    if (!change.added.isEmpty() && !insertTitles(change.added, games))
        return false;
    if (m_ids.size() != games.size())
        return false;
    return renewTitles(change.changed, games);
}

// Closes the gaps in one pass: of A B C D with B removed, C moves to 1, D to 2, and both lists are
// cut to 3.
void GameManagementState::dropTitles(const QList<QUuid>& ids)
{
    const IDs removed(ids);
    qsizetype kept = 0;
    for (qsizetype old = 0; old < m_ids.size(); ++old) {
        if (removed.contains(m_ids.at(old)))
            continue;
        if (kept != old) {
            m_ids[kept] = m_ids.at(old);
            m_loweredTitles[kept] = std::move(m_loweredTitles[old]);
        }
        ++kept;
    }
    m_ids.resize(kept);
    m_loweredTitles.resize(kept);
}

bool GameManagementState::insertTitles(const QList<QUuid>& ids, const QList<Game>& games)
{
    if (m_ids.size() + ids.size() != games.size())
        return false;
    const IDs added(ids);
    QList<qsizetype> places;
    for (qsizetype index = 0; index < games.size(); ++index)
        if (added.contains(games.at(index).id))
            places.append(index);
    // Fewer places than ids means an added id is not in the library's list or is named twice; more
    // means several games share one.
    if (places.size() != ids.size())
        return false;
    if (places.size() <= maxInsertedInPlace) {
        // Places ascend, so each insert lands at its final index: A C with places 1 and 3 becomes
        // A B C, then A B C D. The size checks above keep every index within the list.
        for (qsizetype index : places) {
            m_ids.insert(index, games.at(index).id);
            m_loweredTitles.insert(index, games.at(index).titolo.toLower());
        }
    } else {
        mergeTitles(places, games);
    }
    // The games around the new ones stand where the library has them.
    for (qsizetype index : places)
        if (m_ids.at(index) != games.at(index).id)
            return false;
    return true;
}

// Builds both lists in one pass instead of shifting the tail for each insert. places must ascend,
// and the old titles plus the places must add up to games.size(), or old would run past the end.
void GameManagementState::mergeTitles(const QList<qsizetype>& places, const QList<Game>& games)
{
    QList<QUuid> ids;
    QList<QString> lowered;
    ids.reserve(games.size());
    lowered.reserve(games.size());
    qsizetype old = 0;
    qsizetype next = 0;
    for (qsizetype index = 0; index < games.size(); ++index) {
        if (next < places.size() && places.at(next) == index) {
            ids.append(games.at(index).id);
            lowered.append(games.at(index).titolo.toLower());
            ++next;
        } else {
            ids.append(m_ids.at(old));
            lowered.append(std::move(m_loweredTitles[old]));
            ++old;
        }
    }
    m_ids = std::move(ids);
    m_loweredTitles = std::move(lowered);
}

bool GameManagementState::renewTitles(const QList<QUuid>& ids, const QList<Game>& games)
{
    // Few ids are searched one by one; beyond 64 a single pass over all titles replaces the
    // repeated searches. Indexing games by a title's index relies on the equal sizes
    // followTitles() has checked.
    if (ids.size() <= maxInsertedInPlace) {
        for (const QUuid& id : ids) {
            const qsizetype index = m_ids.indexOf(id);
            if (index < 0 || games.at(index).id != id)
                return false;
            m_loweredTitles[index] = games.at(index).titolo.toLower();
        }
    } else {
        const IDs changed(ids);
        for (qsizetype index = 0; index < m_ids.size(); ++index) {
            if (!changed.contains(m_ids.at(index)))
                continue;
            if (games.at(index).id != m_ids.at(index))
                return false;
            m_loweredTitles[index] = games.at(index).titolo.toLower();
        }
    }
    return true;
}

void GameManagementState::refilter(const GameListChange& change)
{
    QList<qsizetype> listed;
    // Trimming serves this test alone. The search keeps typed blanks, so "Mario " finds "Mario
    // Kart" but not "Super Mario".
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
    // Stored before the signal, because receivers read listedIDs() and listedGame() while handling
    // it.
    m_listed = std::move(listed);
    emit listedChanged(change);
}

void GameManagementState::requestDelete(const QUuid& id)
{
    // The alert open keeps the game it names.
    if (m_showingDeleteConfirmation)
        return;
    // A copy of the game, set before the flag changes: the dialog reads deleteMessage() as soon as
    // the signal arrives, and the title stays available if the library changes meanwhile.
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
    return m_localization.localized(QStringLiteral("delete_confirm_message"),
                                    {ShownText::of(m_gameToDelete->titolo)});
}

void GameManagementState::confirmDelete()
{
    SetAndEmit::assign(m_showingDeleteConfirmation, false, this,
                       &GameManagementState::deleteConfirmationChanged);
    if (!m_gameToDelete)
        return;
    // The id is captured by value, since m_gameToDelete may name another game by the time this
    // runs. The function filters the list it is handed, not one read here beforehand.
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

bool GameManagementState::updateGame(const Game& game)
{
    // An edit may end after its game has left the library; the row then gets false and edit() is
    // not called.
    if (!m_library.game(game.id))
        return false;
    m_library.edit(game);
    return true;
}

void GameManagementState::scan()
{
    if (m_isScanning)
        return;
    // Set before the scan starts, so that a scan ending at once still clears the flag afterwards.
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
