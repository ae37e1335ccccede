#pragma once

#include "library/GameListChange.h"
#include "ui/library/LibrarySearchIndex.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>

class GameLibraryManager;
class LocalizationManager;

// Keeps a search index of the library's games with the list it was built from, so readers
// always see positions that fit. A changed game updates its entry at once; anything larger
// (and a language change, which changes the title order) rebuilds off the GUI thread, and the
// snapshot switches when the new index is ready.
class LibraryIndexer : public QObject {
    Q_OBJECT
  public:
    LibraryIndexer(GameLibraryManager& library, LocalizationManager& localization, QObject* parent = nullptr);
    ~LibraryIndexer() override;

    const QList<Game>& games() const { return m_games; }
    const LibrarySearchIndex& index() const { return m_index; }
    // The snapshot reflects the library's current list (no rebuild pending).
    bool isCurrent() const { return !m_pending; }
    // The library order matches of a search needle over the snapshot. The last needle's
    // result is kept until the snapshot changes, so the browser's list and the top bar's count
    // share one pass.
    const QList<qsizetype>& searchMatches(const QString& needle) const;

  signals:
    // The snapshot changed; `change` says which games, relative to the previous snapshot.
    void changed(const GameListChange& change);

  private:
    void libraryChanged(const GameListChange& change);
    void rebuild();
    void rebuildFinished();

    GameLibraryManager& m_library;
    LocalizationManager& m_localization;
    QList<Game> m_games;
    LibrarySearchIndex m_index;
    bool m_pending = false;
    QFutureWatcher<LibrarySearchIndex>* m_watcher = nullptr;
    QList<Game> m_buildingGames;
    mutable QString m_matchedNeedle;
    mutable QList<qsizetype> m_matches;
};
