#pragma once

#include "library/GameListChange.h"
#include "ui/browser/LibrarySearchIndex.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class GameLibraryManager;
class LocalizationManager;

// Keeps a search index of the library's games with the list it was built from, so readers
// always see positions that fit. A changed game updates its entry at once; anything larger
// (and a language change, which changes the title order) is indexed off the GUI thread, where
// the change against the current snapshot is found too (unless the library's change is it), and
// the snapshot switches in one step when the new index is ready. Games added or removed with the
// rest in their order update the index there; only the games they touch are indexed again. Snapshots replaced
// are freed off the GUI thread. While current, the snapshot is the library's own list: during an edit in
// place the indexer gives its share back and reads the library's list, so the library need not copy it.
class LibraryIndexer : public QObject {
    Q_OBJECT
  public:
    LibraryIndexer(GameLibraryManager& library, LocalizationManager& localization, QObject* parent = nullptr);
    ~LibraryIndexer() override;

    const QList<Game>& games() const;
    const LibrarySearchIndex& index() const { return *m_index; }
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
    // A new snapshot and how it differs from the one it replaces.
    struct Built {
        LibrarySearchIndex index;
        GameListChange change;
    };
    using Watcher = QFutureWatcher<std::shared_ptr<Built>>;

    void libraryAboutToEditInPlace();
    void libraryChanged(const GameListChange& change);
    // `change` is the library's, when the snapshot is the list it was made from.
    void rebuild(std::optional<GameListChange> change = std::nullopt);
    void rebuildFinished();

    GameLibraryManager& m_library;
    LocalizationManager& m_localization;
    QList<Game> m_games;
    // The share of `m_games` is given back for an edit in place until the change arrives.
    bool m_readsLibrary = false;
    // Shared with the worker that makes the next index from it.
    std::shared_ptr<LibrarySearchIndex> m_index;
    bool m_pending = false;
    Watcher* m_watcher = nullptr;
    QList<Game> m_buildingGames;
    mutable QString m_matchedNeedle;
    mutable QList<qsizetype> m_matches;
};
