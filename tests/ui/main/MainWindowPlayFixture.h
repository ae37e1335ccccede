#pragma once

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "launching/RetroArchLauncher.h"
#include "ui/WindowContextFixture.h"
#include "ui/main/MainWindowObservers.h"
#include "ui/main/MainWindowState.h"

#include <QCoroTask>

// The main window's state on screen over a library of given games, with launchers and
// statistics that record what they are asked and answer as told.
class MainWindowPlayFixture : public WindowContextFixture {
  protected:
    struct Launch {
        QString engine; // "retroarch" or "openbor"
        RetroArchLauncher::LaunchRequest request;
    };

    void SetUp() override
    {
        WindowContextFixture::SetUp();
        makeContext();
        state = std::make_unique<MainWindowState>(*context);
        observers = std::make_unique<MainWindowObservers>(*state, *context);
        PlayServices& services = state->playServices();
        services.launcherBusy = [this] { return busy; };
        // QCoro tasks start at once and this body never suspends, so the launch is on the list,
        // and the answer taken, by the time the call returns.
        services.launchRetroArch = [this](RetroArchLauncher::LaunchRequest request)
            -> QCoro::Task<std::optional<RetroArchLauncher::LaunchError>> {
            launches.append({QStringLiteral("retroarch"), request});
            co_return retroArchAnswer;
        };
        services.launchOpenBOR = [this](const QString& rom) {
            // OpenBOR is handed a path only, so the request's other four fields stay empty.
            launches.append({QStringLiteral("openbor"), {rom, {}, {}, {}, {}}});
            return openBORAnswer;
        };
        services.recordLaunch = [](const Game& game) -> QCoro::Task<Game> {
            Game updated = game;
            // Counted on a copy, where no count stands for 0: a first launch gives 1.
            updated.openCount = game.openCount.value_or(0) + 1;
            co_return updated;
        };
        services.recordPlaytime = [this](qint64 seconds, const Game& game) -> QCoro::Task<Game> {
            playtimes.append({game.id, seconds});
            Game updated = game;
            updated.totalPlayTimeSeconds = game.totalPlayTimeSeconds.value_or(0) + seconds;
            co_return updated;
        };
    }
    void TearDown() override
    {
        // The observers were built on the state, so they go before it.
        observers.reset();
        state.reset();
        WindowContextFixture::TearDown();
    }

    // The library holds these games and the window is on screen with no system chosen.
    void showWith(const QList<Game>& games, const std::optional<ConsoleType>& chosen = std::nullopt)
    {
        library->setGames(games);
        state->appear();
        state->setSelectedConsole(chosen);
    }

    QString rom(const QString& relative) const { return roms() + QLatin1Char('/') + relative; }
    qint64 openCount(const QUuid& id) const { return library->game(id).value().openCount.value_or(0); }

    std::unique_ptr<MainWindowState> state;
    std::unique_ptr<MainWindowObservers> observers;

    bool busy = false;
    std::optional<RetroArchLauncher::LaunchError> retroArchAnswer;
    std::optional<OpenBORLauncher::LaunchError> openBORAnswer;
    QList<Launch> launches;
    QList<QPair<QUuid, qint64>> playtimes;
};
