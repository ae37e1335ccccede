#pragma once

#include "core/Game.h"
#include "services/WikidataEnricher.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class GameLibraryManager;
class WindowPresenter;

// What the detail panel's online actions start: a ScreenScraper run for one game, a Wikidata
// enrichment of one game, and the install sheet of one core. Tests set recording ones.
struct GameOnlineRunners {
    using ScreenScraper =
        std::function<void(const Game& game, bool forceRedownloadAll, std::optional<QString> coverRegion)>;
    using Wikidata = std::function<QCoro::Task<WikidataEnricher::Summary>(const Game& game)>;
    // `closed` runs once the install sheet has closed, however it closed.
    using InstallCore = std::function<void(const QString& coreFileName, std::function<void()> closed)>;

    ScreenScraper screenScraper;
    Wikidata wikidata;
    InstallCore installCore;

    // The program's runners: a fresh view model per ScreenScraper run, shown in the window's
    // progress sheet (a second run hands the open sheet its new model); a fresh enricher per
    // Wikidata run. The install sheet lies above this folder: the main window's page sets it.
    static GameOnlineRunners live(GameLibraryManager& library, WindowPresenter& presenter);
};
