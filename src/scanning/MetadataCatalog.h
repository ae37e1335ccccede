#pragma once

#include "core/Game.h"
#include "scanning/CatalogueEntry.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The bundled metadata catalogue: loads the per-system JSON files once, finds the entry of a library
// game and fills the game's empty or placeholder fields from it.
//
// One mutex guards the state. An install swaps in an immutable, fully indexed snapshot, so a lookup
// takes the snapshot under the lock and searches it without holding the lock, and always sees one
// consistent catalogue. `enrich` and `metadataFor` may be called from any thread.
class MetadataCatalog {
  public:
    // The result of a load: every entry (a later file wins on a duplicate key) and each file's own
    // entries by file name. Only files with at least one entry appear in `bySystem`.
    struct Contents {
        MetadataEntries merged;
        QHash<QString, MetadataEntries> bySystem;
        // What the files held, the same for the same bytes in every process of this machine;
        // empty when unknown.
        QByteArray key;
    };
    using Loader = std::function<Contents()>;
    // The key of what the loader would return, read without decoding the files; empty when unknown.
    using KeyReader = std::function<QByteArray()>;

    // The shared instance; creating it starts the initial load in the background.
    static MetadataCatalog& shared();

    // Loads the bundled catalogue; starts the load in the background.
    MetadataCatalog();
    // `loader` supplies the catalogue (tests pass their own); `loadWait` bounds how long
    // `enrichAsync` waits for a running load before loading the catalogue itself; `keyReader`, when
    // given, tells the key of the loader's contents before the load ends.
    explicit MetadataCatalog(Loader loader, std::chrono::milliseconds loadWait = std::chrono::seconds(5),
                             KeyReader keyReader = {});
    // Waits for the background work (loads and waits) this instance started.
    ~MetadataCatalog();
    MetadataCatalog(const MetadataCatalog&) = delete;
    MetadataCatalog& operator=(const MetadataCatalog&) = delete;

    // Waits (off the calling thread) while a load runs, up to the load wait; when the wait runs out
    // it loads and installs the catalogue itself. Then enriches like `enrich`.
    QCoro::Task<Game> enrichAsync(Game game);
    // The same wait without enriching anything.
    QCoro::Task<> waitForLoadAsync();
    // The "gamemetadata.json" files of one enrichment pass: each folder's file is read once, when
    // the pass first needs it, and the pass's other games of that folder take what was read. May
    // be shared by the threads of the pass.
    class FolderFiles {
      public:
        FolderFiles();
        ~FolderFiles();
        FolderFiles(const FolderFiles&) = delete;
        FolderFiles& operator=(const FolderFiles&) = delete;

      private:
        friend class MetadataCatalog;
        struct File;
        std::shared_ptr<const File> fileAt(const QString& path);

        std::mutex m_mutex;
        QHash<QString, std::shared_ptr<File>> m_files;
    };

    // The game with empty or placeholder fields filled from its metadata; unchanged when the user
    // edited it or nothing matches. Does not wait for a running load. With `folderFiles`, the
    // folder's file is taken from the pass rather than read again.
    Game enrich(const Game& game, FolderFiles* folderFiles = nullptr);
    // The folder's "gamemetadata.json" record, else the catalogue entry that matches the game.
    std::optional<GameMetadata> metadataFor(const Game& game, FolderFiles* folderFiles = nullptr);

    // Installs a load's result (replacing the whole catalogue) and ends the loading state.
    void updateCatalog(Contents contents);
    // Starts a background load unless one is running or one has already finished, even empty.
    void loadIfNeeded();
    bool isLoading() const;
    // Counts the installs: games enriched under the same generation got the same catalogue.
    quint64 generation() const;
    // The key of the installed contents: equal keys, equal catalogues; empty before a load or
    // when the contents came without one.
    QByteArray contentKey() const;
    // What the load under way installs, told before it ends: the generation it installs as and
    // the key of its contents. Nothing when no load runs or the key cannot be told early.
    struct Upcoming {
        quint64 generation = 0;
        QByteArray key;
    };
    std::optional<Upcoming> upcoming() const;

    // Reads the 22 catalogue files from "<resourceRoot>/Metadata" (or the top of `resourceRoot`),
    // logging and skipping every file that is missing or unreadable. Never fails.
    static Contents loadCatalog(const QString& resourceRoot = QStringLiteral(":"));
    // The key `loadCatalog` gives the same files, from their bytes alone (no decoding).
    static QByteArray bundledKey(const QString& resourceRoot = QStringLiteral(":"));
    // The catalogue files, in load order (a later file wins on a duplicate key).
    static const QStringList& catalogFileNames();
    // The catalogue file of a system display name (also accepts common spellings), or nullopt.
    static std::optional<QString> metadataFileName(const QString& system);
    // "gamemetadata.json" in the folder that holds the game's ROM; read afresh on every call unless
    // `folderFiles` has read it already.
    static std::optional<GameMetadata> loadPerGameMetadata(const Game& game,
                                                           FolderFiles* folderFiles = nullptr);

    // Lower case, folded for case, diacritics and width, letters, marks and numbers only.
    static QString normalizedKey(const QString& text);
    // Bracketed tags ("(USA)", "[!]") removed, blank runs collapsed, trimmed.
    static QString strippedTitle(const QString& text);
    // The enrichment rules alone: which fields of `game` the entry may fill.
    static Game applyMetadata(const Game& game, const GameMetadata& metadata);

  private:
    struct Snapshot;
    std::shared_ptr<const Snapshot> snapshot() const;
    void waitForLoad();
    void track(const QFuture<void>& work);
    void trackLocked(const QFuture<void>& work);

    const Loader m_loader;
    const std::chrono::milliseconds m_loadWait;
    const KeyReader m_keyReader;
    mutable std::once_flag m_upcomingKeyRead;
    mutable QByteArray m_upcomingKey;

    mutable std::mutex m_mutex;
    std::condition_variable m_loadFinished;
    std::shared_ptr<const Snapshot> m_snapshot;
    bool m_isLoading = false;
    bool m_hasLoaded = false;
    quint64 m_generation = 0;
    QList<QFuture<void>> m_work;
};
