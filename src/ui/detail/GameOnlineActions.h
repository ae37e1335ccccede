#pragma once

#include "core/Game.h"
#include "services/WikidataEnricher.h"
#include "ui/detail/GameOnlineRunners.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class GameInfoPanelState;
class LocalizationManager;

// The detail panel's online actions for its game: a ScreenScraper download (all media, or the
// cover of one region), a re-download over existing files after a confirmation, and a Wikidata
// enrichment whose outcome is reported. Runs belong to this state, not to its menu. GUI thread.
class GameOnlineActions : public QObject {
    Q_OBJECT
  public:
    GameOnlineActions(GameInfoPanelState& panel, const LocalizationManager& localization,
                      GameOnlineRunners runners, QObject* parent = nullptr);

    // The cover regions, in the menu's order.
    static const QStringList& coverRegions();
    // "<flag> <name>" of a region.
    QString regionText(const QString& code) const;
    QString text(const QString& key, const QString& builtIn) const;

    void downloadMedia();
    void downloadCover(const QString& region);

    // Asks for the confirmation of a re-download of the shown game.
    void askRedownload();
    const std::optional<Game>& redownloadPending() const { return m_redownload; }
    // The confirmation's message for a title, which stands as it is.
    QString confirmationMessage(const QString& title) const;
    void confirmRedownload();
    void cancelRedownload();

    QCoro::Task<> runWikidata();
    bool isRunningWikidata() const { return m_runningWikidata; }
    const std::optional<QString>& wikidataResult() const { return m_wikidataResult; }
    void clearWikidataResult();
    QString resultText(const WikidataEnricher::Summary& summary) const;

    GameOnlineRunners& runners() { return m_runners; }

  signals:
    void runningWikidataChanged(bool running);
    void redownloadPendingChanged();
    void wikidataResultChanged();

  private:
    void startScreenScraper(const Game& game, bool force, std::optional<QString> region);

    GameInfoPanelState& m_panel;
    const LocalizationManager& m_localization;
    GameOnlineRunners m_runners;
    std::optional<Game> m_redownload;
    bool m_runningWikidata = false;
    std::optional<QString> m_wikidataResult;
};
