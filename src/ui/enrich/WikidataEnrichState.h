#pragma once

#include "core/Game.h"
#include "services/WikidataEnricher.h"
#include "ui/enrich/WikidataEnrichLog.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class GameLibraryManager;
class LocalizationManager;

// The enrichment sheet's state: the games without a genre, and one run of the enricher over
// them with its progress, counters and log. The run belongs to this object, not to the dialog
// showing it. GUI thread.
class WikidataEnrichState : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(int missingGenreCount READ missingGenreCount NOTIFY missingGenreCountChanged)
  public:
    enum class Phase { idle, running, complete };
    Q_ENUM(Phase)

    using EnricherFactory = std::function<std::unique_ptr<WikidataEnricher>(GameLibraryManager*)>;

    // Without a factory, runs use the standard enricher.
    WikidataEnrichState(GameLibraryManager& library, LocalizationManager& localization,
                        EnricherFactory makeEnricher = {}, QObject* parent = nullptr);
    ~WikidataEnrichState() override;

    Phase phase() const;
    bool isRunning() const { return m_isRunning; }
    // Closing is refused while a run goes on.
    bool canClose() const { return !m_isRunning; }

    // Library games whose genre is absent or blank, in library order.
    const QList<Game>& gamesMissingGenre() const { return m_missingGenre; }
    int missingGenreCount() const { return int(m_missingGenre.size()); }
    bool canStart() const { return phase() == Phase::idle && !m_missingGenre.isEmpty(); }

    int currentIndex() const { return m_currentIndex; }
    int total() const { return m_total; }
    // currentIndex / total, 0 before anything is known.
    double progress() const;
    const QString& currentGameTitle() const { return m_currentGameTitle; }
    int updatedCount() const { return m_updatedCount; }
    int noMatchCount() const { return m_noMatchCount; }
    int failedCount() const { return m_failedCount; }
    WikidataEnrichLog& log() { return m_log; }

    // The table's text for the key; the fixed Italian text when the table has none or gives the key.
    QString text(const QString& key) const;
    // The format for a count, in the singular or the plural, filled with the count.
    QString countText(const QString& key, int count) const;
    QString introText() const;
    QString updatedText() const;
    QString noMatchText() const;
    QString failedText() const;
    static QString fallbackText(const QString& key);

    // Starts a run over the games missing a genre; only from the idle phase and with such games.
    void start();
    // Asks the run to stop after the game in hand.
    void cancel();

  signals:
    void phaseChanged(WikidataEnrichState::Phase phase);
    void missingGenreCountChanged(int count);
    // Index, title or a counter moved.
    void progressChanged();
    void textsChanged();

  private:
    QCoro::Task<> run(QList<Game> games);
    void apply(const WikidataEnricher::ProgressUpdate& update);
    void refreshMissingGenre();
    void setPhaseFlags(bool running, bool complete);

    GameLibraryManager& m_library;
    LocalizationManager& m_localization;
    EnricherFactory m_makeEnricher;
    std::unique_ptr<WikidataEnricher> m_enricher;
    QList<Game> m_missingGenre;
    bool m_isRunning = false;
    bool m_isComplete = false;
    int m_currentIndex = 0;
    int m_total = 0;
    QString m_currentGameTitle;
    int m_updatedCount = 0;
    int m_noMatchCount = 0;
    int m_failedCount = 0;
    WikidataEnrichLog m_log;
};
