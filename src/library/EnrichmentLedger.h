#pragma once

#include "core/Game.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// What the last enrichment of each game was made from: the catalogue (its generation in this
// process, its content key in any), the "gamemetadata.json" of the game's folder (size and time)
// and the fields the enrichment reads and writes. A game none of these changed for would come out
// of the catalogue as it is, so a rescan or a load need not enrich it again. Kept in memory, and
// in a file of the program's cache for the next start: one that is missing, damaged or of another
// catalogue is ignored, and deleting it is always safe.
class EnrichmentLedger {
  public:
    // "gamemetadata.json" of one folder as found on disk.
    struct Stamp {
        bool exists = false;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    using Stamper = std::function<Stamp(const QString& folder)>;

    // One enrichment pass: the ledger as it was when the pass began, and the folders stamped
    // for it. Used by one thread at a time.
    class Pass {
      public:
        // Enriching `game` again would change nothing: both of the following.
        bool enrichedAlready(const Game& game);
        // The game's fields and the catalogue are as at its last enrichment, and its folder's
        // "gamemetadata.json" was recorded then. Reads only what the pass began with, so it may be
        // asked from several threads at once.
        bool recordUnchanged(const Game& game) const;
        // That file is still as recorded, for a game recordUnchanged accepted.
        bool folderUnchanged(const Game& game);
        // Both, for a game whose folder this pass stamped already; may be asked from several
        // threads at once.
        bool stampedAlready(const Game& game) const;
        // Stamps the folder of a game about to be enriched (before its file is read).
        void stampFolderOf(const Game& game);
        // The same for every game of a list, the folders gathered on several threads.
        void stampFoldersOf(const QList<Game>& games);
        // `game` left the pass enriched (or in the form the enrichment of its inputs gives).
        void noteEnriched(const Game& game);
        // The same for every game of a list, in its order, the fingerprints taken on several
        // threads.
        void noteEnriched(const QList<Game>& games);
        // `game` left the pass without being enriched, whatever was known of it before.
        void noteNotEnriched(const Game& game);

      private:
        friend class EnrichmentLedger;
        const Stamp& stampOf(const QString& folder);

        Stamper m_stamper;
        quint64 m_generation = 0;
        QByteArray m_catalogueKey;
        bool m_sameCatalogue = false;
        QHash<QString, Stamp> m_recordedStamps;
        QHash<QUuid, size_t> m_fingerprints;
        QHash<QString, Stamp> m_stamps; // taken during this pass
        QHash<QUuid, size_t> m_enriched;
        QList<QUuid> m_notEnriched;
    };

    explicit EnrichmentLedger(Stamper stamper = stampOnDisk);

    // A pass under the catalogue of `generation` and `catalogueKey` (empty when unknown).
    Pass begin(quint64 generation, const QByteArray& catalogueKey = {}) const;
    // Learns what the pass noted. Cheap: the fingerprints were taken by the pass.
    void record(Pass pass);
    bool hasRecords() const { return m_hasRecords; }

    // The ledger as written to `path`; an empty one when the file is missing or damaged.
    static EnrichmentLedger read(const QString& path, Stamper stamper = stampOnDisk);
    // Replaces the file at `path` whole; nothing is written without a catalogue key. False when
    // it could not be written.
    bool write(const QString& path) const;
    // "Enrichment.ledger" in the program's cache folder.
    static QString defaultPath();

    // The fields the enrichment reads and fills, hashed.
    static size_t fingerprint(const Game& game);
    // The folder that holds the game's ROM.
    static QString folderOf(const Game& game);
    static Stamp stampOnDisk(const QString& folder);

  private:
    bool sameCatalogue(quint64 generation, const QByteArray& catalogueKey) const;

    Stamper m_stamper;
    bool m_hasRecords = false;
    // None when the records came from the file.
    std::optional<quint64> m_generation;
    QByteArray m_catalogueKey;
    QHash<QString, Stamp> m_stamps;
    QHash<QUuid, size_t> m_fingerprints;
};
