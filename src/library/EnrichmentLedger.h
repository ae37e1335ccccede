#pragma once

#include "core/Game.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>

// What the last enrichment of each game was made from: the catalogue's generation, the
// "gamemetadata.json" of the game's folder (size and time) and the fields the enrichment reads
// and writes. A game none of these changed for would come out of the catalogue as it is, so a
// rescan need not enrich it again. Kept in memory only.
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
        // Enriching `game` again would change nothing.
        bool enrichedAlready(const Game& game);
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
        bool m_sameCatalogue = false;
        QHash<QString, Stamp> m_recordedStamps;
        QHash<QUuid, size_t> m_fingerprints;
        QHash<QString, Stamp> m_stamps; // taken during this pass
        QHash<QUuid, size_t> m_enriched;
        QList<QUuid> m_notEnriched;
    };

    explicit EnrichmentLedger(Stamper stamper = stampOnDisk);

    Pass begin(quint64 generation) const;
    // Learns what the pass noted. Cheap: the fingerprints were taken by the pass.
    void record(Pass pass);

    // The fields the enrichment reads and fills, hashed.
    static size_t fingerprint(const Game& game);
    // The folder that holds the game's ROM.
    static QString folderOf(const Game& game);
    static Stamp stampOnDisk(const QString& folder);

  private:
    Stamper m_stamper;
    bool m_hasRecords = false;
    quint64 m_generation = 0;
    QHash<QString, Stamp> m_stamps;
    QHash<QUuid, size_t> m_fingerprints;
};
