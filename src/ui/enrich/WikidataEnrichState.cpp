/*
 * Collects the library games without a genre and drives one enrichment run over them, holding what
 * the sheet displays. start() copies the list, creates an enricher and launches the coroutine
 * run(), which passes progress updates to apply() and takes over the final totals when the
 * enricher's task ends. The phase is derived from two flags that change together in
 * setPhaseFlags(), so listeners get one signal per transition. Texts come from the localization
 * table, backed by fixed Italian strings.
 */
#include "ui/enrich/WikidataEnrichState.h"

#include "core/LocalizationManager.h"
#include "core/StringFormatter.h"
#include "library/GameLibraryManager.h"
#include "ui/ShownText.h"

#include <QHash>
#include <QPointer>

namespace {

using Status = WikidataEnricher::ProgressUpdate::Status;

bool lacksGenre(const Game& game)
{
    // A genere of blanks only trims to empty and counts as lacking. The first test must stay
    // first: it keeps an absent value from being dereferenced.
    return !game.genere || game.genere->trimmed().isEmpty();
}

} // namespace

WikidataEnrichState::WikidataEnrichState(GameLibraryManager& library, LocalizationManager& localization,
                                         EnricherFactory makeEnricher, QObject* parent)
    : QObject(parent), m_library(library), m_localization(localization),
      m_makeEnricher(std::move(makeEnricher))
{
    if (!m_makeEnricher)
        m_makeEnricher = [](GameLibraryManager* manager) {
            return std::make_unique<WikidataEnricher>(manager);
        };
    refreshMissingGenre();
    connect(&m_library, &GameLibraryManager::gamesChanged, this, &WikidataEnrichState::refreshMissingGenre);
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this,
            &WikidataEnrichState::textsChanged);
}

WikidataEnrichState::~WikidataEnrichState() = default;

WikidataEnrichState::Phase WikidataEnrichState::phase() const
{
    if (m_isRunning)
        return Phase::running;
    return m_isComplete ? Phase::complete : Phase::idle;
}

double WikidataEnrichState::progress() const
{
    // The total is 0 until start() sets it, so the test avoids a division by zero. Index 3 of 12
    // gives 0.25; without the casts, integer division would make it 0.
    return m_total < 1 ? 0.0 : double(m_currentIndex) / double(m_total);
}

QString WikidataEnrichState::fallbackText(const QString& key)
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("wikidata_enrich_title"), QStringLiteral("Completa generi mancanti (Wikidata)")},
        {QStringLiteral("close"), QStringLiteral("Chiudi")},
        {QStringLiteral("wikidata_enrich_intro_format"),
         QStringLiteral("%d giochi in libreria non hanno un genere assegnato.")},
        {QStringLiteral("wikidata_enrich_explanation"),
         QStringLiteral("Per ognuno, cerca su Wikidata (dati strutturati, nessuna chiave richiesta) genere, "
                        "sviluppatore, publisher e anno — riempie solo i campi vuoti, non tocca mai dati già "
                        "presenti. Se un titolo è troppo ambiguo o assente su Wikidata, viene semplicemente "
                        "saltato.")},
        {QStringLiteral("wikidata_enrich_start"), QStringLiteral("Avvia")},
        {QStringLiteral("cancel"), QStringLiteral("Annulla")},
        {QStringLiteral("wikidata_enrich_done_updated_format"), QStringLiteral("%d giochi aggiornati")},
        {QStringLiteral("wikidata_enrich_done_nomatch_format"),
         QStringLiteral("%d nessuna corrispondenza trovata")},
        {QStringLiteral("wikidata_enrich_done_failed_format"), QStringLiteral("%d errori di rete")},
    };
    return texts.value(key, key);
}

QString WikidataEnrichState::text(const QString& key) const
{
    const auto entry = m_localization.localizedStrings().constFind(key);
    if (entry == m_localization.localizedStrings().constEnd() || *entry == key)
        return fallbackText(key);
    return *entry;
}

QString WikidataEnrichState::countText(const QString& key, int count) const
{
    return StringFormatter::format(text(m_localization.countKey(key, count)), {count});
}

QString WikidataEnrichState::introText() const
{
    return countText(QStringLiteral("wikidata_enrich_intro_format"), missingGenreCount());
}

QString WikidataEnrichState::updatedText() const
{
    return countText(QStringLiteral("wikidata_enrich_done_updated_format"), m_updatedCount);
}

QString WikidataEnrichState::noMatchText() const
{
    return countText(QStringLiteral("wikidata_enrich_done_nomatch_format"), m_noMatchCount);
}

QString WikidataEnrichState::failedText() const
{
    return countText(QStringLiteral("wikidata_enrich_done_failed_format"), m_failedCount);
}

void WikidataEnrichState::refreshMissingGenre()
{
    const int before = missingGenreCount();
    m_missingGenre.clear();
    for (const Game& game : m_library.games())
        if (lacksGenre(game))
            m_missingGenre.append(game);
    if (missingGenreCount() != before)
        emit missingGenreCountChanged(missingGenreCount());
}

void WikidataEnrichState::setPhaseFlags(bool running, bool complete)
{
    // Both flags change before the phases are compared, so no listener sees a half-made
    // transition: at the end of a run, neither running nor complete would read as idle.
    const Phase before = phase();
    m_isRunning = running;
    m_isComplete = complete;
    if (phase() != before)
        emit phaseChanged(phase());
}

void WikidataEnrichState::start()
{
    // A state serves one run: the sheet shown again starts from a fresh state.
    if (phase() != Phase::idle || m_missingGenre.isEmpty())
        return;
    // gamesChanged can rebuild m_missingGenre during the run; this copy keeps the games and
    // m_total as they were at the start.
    const QList<Game> games = m_missingGenre;
    m_enricher = m_makeEnricher(&m_library);
    m_total = int(games.size());
    m_currentIndex = 0;
    m_updatedCount = 0;
    m_noMatchCount = 0;
    m_failedCount = 0;
    // The phase changes before run() because a QCoro task starts executing at the call, up to its
    // first suspension. An update arriving at once then finds the counters reset and the phase
    // already running.
    setPhaseFlags(true, false);
    emit progressChanged();
    QCoro::Task<> running = run(games);
    Q_UNUSED(running); // runs to its end on its own
}

void WikidataEnrichState::cancel()
{
    // Before start() there is no enricher and the call does nothing. The phase stays running until
    // the awaited task in run() finishes.
    if (m_enricher)
        m_enricher->cancel();
}

QCoro::Task<> WikidataEnrichState::run(QList<Game> games)
{
    // This object may be destroyed while the coroutine is suspended. The guarded pointer is null
    // from then on, and both the callback and the code after co_await test it before touching a
    // member.
    QPointer<WikidataEnrichState> self(this);
    QCoro::Task<WikidataEnricher::Summary> enriching =
        m_enricher->enrich(games, [self](const WikidataEnricher::ProgressUpdate& update) {
            if (self)
                self->apply(update);
        });
    const WikidataEnricher::Summary summary = co_await std::move(enriching);
    if (!self)
        co_return;
    // The summary replaces the counts gathered in apply(). The totals are set and announced before
    // the phase, so a listener of phaseChanged already reads the final numbers.
    m_updatedCount = summary.updated;
    m_noMatchCount = summary.noMatch;
    m_failedCount = summary.failed;
    emit progressChanged();
    setPhaseFlags(false, true);
}

void WikidataEnrichState::apply(const WikidataEnricher::ProgressUpdate& update)
{
    m_currentIndex = update.index;
    m_currentGameTitle = update.gameTitle;
    const QString title = ShownText::of(update.gameTitle);
    switch (update.status) {
    // Searching only moves the index and the title; the other statuses each add one log line and
    // one count.
    case Status::searching:
        break;
    case Status::updated:
        m_log.append(QStringLiteral("✅ ") + title);
        ++m_updatedCount;
        break;
    case Status::noMatch:
        m_log.append(QStringLiteral("➖ ") + title);
        ++m_noMatchCount;
        break;
    case Status::failed:
        m_log.append(QStringLiteral("⚠️ ") + title + QStringLiteral(" — ") + update.message);
        ++m_failedCount;
        break;
    }
    emit progressChanged();
}
