/*
 * The registered callback settles which state to use and then builds a sheet on it; present() just
 * asks the window's presenter for that sheet by its id.
 */
#include "ui/enrich/WikidataEnrichPresenter.h"

#include "ui/AppContext.h"
#include "ui/WindowPresenter.h"
#include "ui/enrich/WikidataEnrichSheet.h"

WikidataEnrichPresenter::WikidataEnrichPresenter(AppContext& context, WindowPresenter& presenter,
                                                 WikidataEnrichState::EnricherFactory makeEnricher,
                                                 QObject* parent)
    : QObject(parent), m_context(context), m_presenter(presenter), m_makeEnricher(std::move(makeEnricher))
{
    m_presenter.registerSheet(
        sheetId,
        [this](QWidget* window, const QVariant&) -> QDialog* {
            // Assigning a new state destroys the previous one, so a running one is kept and the
            // new sheet attaches to it.
            if (!m_state || !m_state->isRunning())
                m_state = std::make_unique<WikidataEnrichState>(m_context.library, m_context.localization,
                                                                m_makeEnricher);
            return new WikidataEnrichSheet(*m_state, window);
        },
        [] {});
}

WikidataEnrichPresenter::~WikidataEnrichPresenter() = default;

void WikidataEnrichPresenter::present()
{
    m_presenter.present(sheetId);
}
