#pragma once

#include "core/Game.h"
#include "core/GameInfoUpdate.h"
#include "services/WikidataAPI.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

class GameLibraryManager;

// Fills the genre, developer, publisher, year and release date that games lack from Wikidata,
// one game after another, through the library manager, which it saves once at the end. Lives on
// the GUI thread; a stop request is read only between games.
class WikidataEnricher : public QObject {
    Q_OBJECT
  public:
    struct ProgressUpdate {
        enum class Status { searching, updated, noMatch, failed };

        int index = 0; // from 1
        int total = 0;
        QString gameTitle;
        Status status = Status::searching;
        QString message; // why a game failed

        bool operator==(const ProgressUpdate&) const = default;
    };
    struct Summary {
        int updated = 0;
        int noMatch = 0;
        int failed = 0;

        bool operator==(const Summary&) const = default;
    };
    using ProgressCallback = std::function<void(const ProgressUpdate&)>;
    // Waits between two games.
    using Pause = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    static constexpr std::chrono::milliseconds pauseBetweenGames{300};

    explicit WikidataEnricher(GameLibraryManager* library, Pause pause = {}, WikidataAPI::Timing timing = {},
                              QObject* parent = nullptr);

    // Never throws: every failure is counted and reported.
    QCoro::Task<Summary> enrich(QList<Game> games, ProgressCallback progress);
    // The run stops before its next game; a run that starts later clears it.
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

    // Fills the game's empty fields from the update; false when nothing was filled.
    static bool fillEmptyFields(Game& game, const GameInfoUpdate& info);

  private:
    static bool apply(GameLibraryManager* library, const QUuid& id, const GameInfoUpdate& info);

    QPointer<GameLibraryManager> m_library;
    Pause m_pause;
    WikidataAPI::Timing m_timing;
    bool m_cancelled = false;
};
