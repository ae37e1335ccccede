/*
 * Starts downloads and Wikidata lookups for the game the panel shows, through runner functions
 * handed in at construction. A ScreenScraper run is started and not followed here, whereas a
 * Wikidata run is awaited and its summary turned into a text. The pending re-download and that
 * text are optionals with change signals, which tell a view when to ask or report. Confirming or
 * cancelling empties the first, and clearWikidataResult the second.
 */
#include "ui/detail/GameOnlineActions.h"

#include "core/SetAndEmit.h"
#include "scraper/SSRegion.h"
#include "ui/BuiltInText.h"
#include "ui/detail/GameInfoPanelState.h"

#include <QPointer>

GameOnlineActions::GameOnlineActions(GameInfoPanelState& panel, const LocalizationManager& localization,
                                     GameOnlineRunners runners, QObject* parent)
    : QObject(parent), m_panel(panel), m_localization(localization), m_runners(std::move(runners))
{
}

const QStringList& GameOnlineActions::coverRegions()
{
    static const QStringList codes{QStringLiteral("wor"), QStringLiteral("us"), QStringLiteral("eu"),
                                   QStringLiteral("jp")};
    return codes;
}

QString GameOnlineActions::regionText(const QString& code) const
{
    // For "us" the key is "cover_region_us", with the region's English name as the built-in text.
    return SSRegion::flag(code) + QLatin1Char(' ') +
           text(QStringLiteral("cover_region_") + code, SSRegion::englishName(code));
}

QString GameOnlineActions::text(const QString& key, const QString& builtIn) const
{
    return BuiltInText::text(m_localization, key, builtIn);
}

// No region means all media. `force` is true just for a confirmed re-download. A runner that was
// not set makes the request do nothing.
void GameOnlineActions::startScreenScraper(const Game& game, bool force, std::optional<QString> region)
{
    if (m_runners.screenScraper)
        m_runners.screenScraper(game, force, std::move(region));
}

void GameOnlineActions::downloadMedia()
{
    if (const std::optional<Game> game = m_panel.currentGame())
        startScreenScraper(*game, false, std::nullopt);
}

void GameOnlineActions::downloadCover(const QString& region)
{
    // Codes outside the offered list are dropped before they reach the runner.
    if (!coverRegions().contains(region))
        return;
    if (const std::optional<Game> game = m_panel.currentGame())
        startScreenScraper(*game, false, region);
}

void GameOnlineActions::askRedownload()
{
    // Keeps a copy of the game, so a later confirmation applies to the game that was asked about
    // even if the panel has moved on to another.
    if (const std::optional<Game> game = m_panel.currentGame())
        SetAndEmit::assign(m_redownload, game, this, &GameOnlineActions::redownloadPendingChanged);
}

QString GameOnlineActions::confirmationMessage(const QString& title) const
{
    return BuiltInText::format(
        m_localization, QStringLiteral("redownload_all_media_confirm_message"),
        QStringLiteral("All media of \"%@\" (covers, videos, screenshots, etc.) will be downloaded again "
                       "from ScreenScraper, overwriting the files already there. This cannot be undone."),
        {title});
}

void GameOnlineActions::confirmRedownload()
{
    // The copy must be taken before cancelRedownload empties the member. Emptying it before the
    // run starts also means that a second confirmation finds no game and does nothing.
    const std::optional<Game> game = m_redownload;
    cancelRedownload();
    if (game)
        startScreenScraper(*game, true, std::nullopt);
}

void GameOnlineActions::cancelRedownload()
{
    SetAndEmit::assign(m_redownload, std::nullopt, this, &GameOnlineActions::redownloadPendingChanged);
}

QCoro::Task<> GameOnlineActions::runWikidata()
{
    const std::optional<Game> game = m_panel.currentGame();
    // One Wikidata run at a time: a call during a run returns without a signal, as does one
    // without a game or a runner.
    if (!game || m_runningWikidata || !m_runners.wikidata)
        co_return;
    // The coroutine can resume after this object is destroyed, when touching a member would be
    // invalid. The guarded pointer is null by then.
    QPointer<GameOnlineActions> self(this);
    m_runningWikidata = true;
    emit runningWikidataChanged(true);
    const WikidataEnricher::Summary summary = co_await m_runners.wikidata(*game);
    // The panel may have gone while the enrichment ran.
    if (!self)
        co_return;
    // The running state ends before the result is set, so a view has left its busy display when it
    // is told to report.
    m_runningWikidata = false;
    emit runningWikidataChanged(false);
    SetAndEmit::assign(m_wikidataResult, resultText(summary), this,
                       &GameOnlineActions::wikidataResultChanged);
}

void GameOnlineActions::clearWikidataResult()
{
    SetAndEmit::assign(m_wikidataResult, std::nullopt, this, &GameOnlineActions::wikidataResultChanged);
}

QString GameOnlineActions::resultText(const WikidataEnricher::Summary& summary) const
{
    // Success is tested first, so 1 updated and 1 failed still reports an update. With 0 and 0 it
    // is no match, and with 0 updated and 1 failed a network error.
    if (summary.updated >= 1)
        return text(QStringLiteral("wikidata_single_updated"), QStringLiteral("Data updated from Wikidata."));
    if (summary.failed == 0)
        return text(QStringLiteral("wikidata_single_nomatch"),
                    QStringLiteral("No match found on Wikidata for this title, or the fields were "
                                   "already all filled in."));
    return text(QStringLiteral("wikidata_single_failed"),
                QStringLiteral("Network error while searching Wikidata."));
}
