#pragma once

#include "ui/enrich/WikidataEnrichState.h"

#include <QObject>
#include <QString>

#include <memory>

class WindowPresenter;
struct AppContext;

// Registers the enrichment sheet on the window's presenter (the main window's request to show it
// presents it there). Owns the sheet's state, and with it a run, so a run outlives its dialog; each
// presentation starts from a fresh state unless a run is still going, which is then shown again.
class WikidataEnrichPresenter : public QObject {
    Q_OBJECT
  public:
    inline static const QString sheetId = QStringLiteral("wikidataEnrich");

    WikidataEnrichPresenter(AppContext& context, WindowPresenter& presenter,
                            WikidataEnrichState::EnricherFactory makeEnricher = {},
                            QObject* parent = nullptr);
    ~WikidataEnrichPresenter() override;

    void present();
    // The state of the latest presentation; none before the first.
    WikidataEnrichState* state() const { return m_state.get(); }

  private:
    AppContext& m_context;
    WindowPresenter& m_presenter;
    WikidataEnrichState::EnricherFactory m_makeEnricher;
    std::unique_ptr<WikidataEnrichState> m_state;
};
