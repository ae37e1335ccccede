/*
 * Supplies runners that do the real work with the library: one opens the progress sheet and starts
 * a ScreenScraper download, the other returns a Wikidata task to await. They hold the library and
 * the presenter weakly, since they can be kept longer than either. A run gets its own model or
 * enricher, which its coroutine frame holds until the work ends.
 */
#include "ui/detail/GameOnlineRunners.h"

#include "library/GameLibraryManager.h"
#include "scraper/ScreenScraperViewModel.h"
#include "ui/WindowPresenter.h"
#include "ui/scraper/ScrapeProgressDialog.h"

#include <QPointer>

#include <memory>

namespace {

// The frame keeps the model alive until its run has ended.
QCoro::Task<> download(std::shared_ptr<ScreenScraperViewModel> model, Game game, bool force,
                       std::optional<QString> region)
{
    co_await model->downloadForSingleGame(std::move(game), force, std::move(region));
}

// The game is taken by value because a reference could dangle once the coroutine is suspended.
QCoro::Task<WikidataEnricher::Summary> enrich(QPointer<GameLibraryManager> library, Game game)
{
    // Held in the frame, so the enricher lives across the co_await below.
    auto enricher = std::make_unique<WikidataEnricher>(library.data());
    QList<Game> games;
    games.append(std::move(game));
    WikidataEnricher::ProgressCallback ignore = [](const WikidataEnricher::ProgressUpdate&) {};
    const WikidataEnricher::Summary summary = co_await enricher->enrich(std::move(games), std::move(ignore));
    co_return summary;
}

} // namespace

GameOnlineRunners GameOnlineRunners::live(GameLibraryManager& library, WindowPresenter& presenter)
{
    GameOnlineRunners runners;
    runners.screenScraper = [library = QPointer<GameLibraryManager>(&library),
                             presenter = QPointer<WindowPresenter>(&presenter)](
                                const Game& game, bool force, std::optional<QString> region) {
        // Shared by the progress sheet and the download, so closing the sheet does not destroy a
        // model that is still running.
        auto model = std::make_shared<ScreenScraperViewModel>(library.data());
        // Presented before the download starts, so the sheet can follow it from the beginning.
        // Without a presenter the download runs unseen.
        if (presenter)
            presenter->present(ScrapeProgressDialog::sheetId, QVariant::fromValue(model));
        download(model, game, force, std::move(region));
    };
    runners.wikidata = [library = QPointer<GameLibraryManager>(&library)](const Game& game) {
        return enrich(library, game);
    };
    return runners;
}
