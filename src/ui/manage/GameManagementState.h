#pragma once

#include "core/Game.h"
#include "library/GameListChange.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUuid>

#include <optional>

class GameLibraryManager;
class LocalizationManager;

// The game management window's state: the title filter over the whole library (the text as typed,
// lower-cased; blanks alone list every game), the pending delete, the scan it started and the
// texts of its header. The listed games follow the library's order; the lower-cased titles are
// kept per game and renewed only for the games a change concerns. Lowering every title (at the
// start, after a wider change) runs on a worker; a filter wanting them before they are ready
// waits for that worker. GUI thread.
class GameManagementState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool showingDeleteConfirmation READ showingDeleteConfirmation NOTIFY deleteConfirmationChanged)
    Q_PROPERTY(bool showingAddGame READ showingAddGame WRITE setShowingAddGame NOTIFY showingAddGameChanged)
  public:
    GameManagementState(GameLibraryManager& library, const LocalizationManager& localization,
                        QObject* parent = nullptr);

    GameLibraryManager& library() const { return m_library; }

    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    // The clear button: shown while the filter holds any text, blanks too.
    bool showsClear() const { return !m_searchText.isEmpty(); }

    // The listed games: positions in the library's list, in its order.
    qsizetype listedCount() const { return m_listed.size(); }
    const Game& listedGame(qsizetype row) const;
    QList<QUuid> listedIDs() const;

    // "manage_games", and "games_count" of the whole library.
    QString titleText() const;
    QString countText() const;

    // Deleting: the row asks, the confirmation answers.
    void requestDelete(const QUuid& id);
    bool showingDeleteConfirmation() const { return m_showingDeleteConfirmation; }
    const std::optional<Game>& gameToDelete() const { return m_gameToDelete; }
    QString deleteTitle() const;
    QString deleteMessage() const;
    // Removes every game with that id from the library (persisted); the files stay on disk.
    void confirmDelete();
    void cancelDelete();

    bool showingAddGame() const { return m_showingAddGame; }
    void setShowingAddGame(bool showing);

    // A row's edited game; false when the library no longer holds it.
    bool updateGame(const Game& game);

    // Rescans the ROM root; the scan button is disabled until it returns.
    bool isScanning() const { return m_isScanning; }
    void scan();
    // Writes the library file now, off the GUI thread.
    void saveAll();

  signals:
    void searchTextChanged();
    void isScanningChanged();
    void deleteConfirmationChanged();
    void showingAddGameChanged();
    void countChanged();
    // The listed games were worked out again; `change` is the library's change behind it (empty
    // for a new filter).
    void listedChanged(const GameListChange& change);

  private:
    // More games come at once than this, and the lists are made anew instead of inserted into.
    static constexpr qsizetype maxInsertedInPlace = 64;
    // Every title of the library, lowered on a worker.
    struct LoweredTitles {
        quint64 generation = 0;
        QList<QUuid> ids;
        QList<QString> lowered;
    };

    void libraryChanged(const GameListChange& change);
    void lowerAllTitles();
    static LoweredTitles lowerTitles(quint64 generation, const QList<Game>& games);
    void takeLoweredTitles();
    void waitForTitles();
    // Follows the change in the lowered titles; false when it does not fit them.
    bool followTitles(const GameListChange& change);
    // Its steps: the removed games' titles leave, the added ones' come in where the library has
    // them (merged into new lists past maxInsertedInPlace), the changed ones' are lowered again;
    // inserting and renewing are false when the titles do not fit the library.
    void dropTitles(const QList<QUuid>& ids);
    bool insertTitles(const QList<QUuid>& ids, const QList<Game>& games);
    void mergeTitles(const QList<qsizetype>& places, const QList<Game>& games);
    bool renewTitles(const QList<QUuid>& ids, const QList<Game>& games);
    void refilter(const GameListChange& change);
    void setScanning(bool scanning);

    GameLibraryManager& m_library;
    const LocalizationManager& m_localization;
    QString m_searchText;
    // Per game of the library, in its order.
    QList<QUuid> m_ids;
    QList<QString> m_loweredTitles;
    // False while a worker lowers every title; m_ids and m_loweredTitles wait for it.
    bool m_titlesCurrent = false;
    quint64 m_titlesGeneration = 0;
    // Closing waits for a lowering under way.
    QThreadPool m_loweringThread;
    QFutureWatcher<LoweredTitles> m_lowering;
    QList<qsizetype> m_listed;
    std::optional<Game> m_gameToDelete;
    bool m_showingDeleteConfirmation = false;
    bool m_showingAddGame = false;
    bool m_isScanning = false;
};
