#pragma once

#include "platform/CancelToken.h"
#include "scraper/GameLookupInput.h"
#include "scraper/LookupNames.h"
#include "scraper/LookupOutage.h"
#include "scraper/SSGame.h"
#include "scraper/ScreenScraperAPI.h"
#include "scraper/ScreenScraperAccountType.h"
#include "scraper/ScreenScraperCredentials.h"
#include "scraper/ScreenScraperRequestLayer.h"
#include "scraper/SystemCategory.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

struct SSResponse;

// One identification of a game on ScreenScraper (see ScreenScraperAPI::searchGameSimple): its own
// transfer session (own connections, the lookup headers and time-outs of the account level),
// its names and candidates. Its lookups go through the client's gate and spacing. Lives in the
// frame of the call that runs it; GUI thread.
class GameIdentification {
  public:
    GameIdentification(std::shared_ptr<ScreenScraperAPI> client, GameLookupInput input, int systemID,
                       ScreenScraperAccountType accountType, QString preferredLanguage, CancelToken cancel);
    ~GameIdentification();
    GameIdentification(const GameIdentification&) = delete;
    GameIdentification& operator=(const GameIdentification&) = delete;

    // Ends within the client's identification deadline; past it, throws networkError.
    QCoro::Task<std::optional<SSGame>> run();

  private:
    using Answer = ScreenScraperRequestLayer::Answer;

    QCoro::Task<std::optional<SSGame>> steps();
    QCoro::Task<std::optional<SSGame>> discBased();
    QCoro::Task<std::optional<SSGame>> byDigests();
    QCoro::Task<std::optional<SSGame>> textSearch(QString name, QString failureLine);
    // Notes in the outage what a failed text search says about the service.
    void noteSearchFailure(const std::exception_ptr& failure);
    QCoro::Task<std::optional<SSGame>> tryCandidates(QStringList candidates);
    // One candidate's lookup: its answer, none when the transfer failed (logged). `pause`: the
    // next candidate waits the pause between candidates first.
    struct Attempt {
        std::optional<Answer> answer;
        bool pause = true;
    };
    QCoro::Task<Attempt> askFor(QUrl url, QString candidate);
    // What a candidate's answer settles: the search stops, with the game found or none, or it goes
    // on to the next candidate. Throws the errors that end the identification.
    struct Verdict {
        bool stop = false;
        std::optional<SSGame> game;
        bool pause = true;
    };
    Verdict judge(const Answer& answer, const QString& candidate);
    // The first game with a usable id in a 200 answer's body, with the log lines of the search.
    std::optional<SSGame> foundIn(const QByteArray& body, const QString& candidate) const;
    QCoro::Task<std::optional<SSGame>> searchByHash(QString key, QString digest);
    QCoro::Task<Answer> fetchWithRetry(QUrl url, QString candidate);
    QCoro::Task<Answer> fetch(QUrl url);
    QCoro::Task<> takeDeveloperPair();

    // jeuInfos.php with the account's keys and `tail` (already encoded).
    std::optional<QUrl> lookupUrl(const QByteArray& tail) const;
    QByteArray languageValue() const;
    // The service's own text for the log: plain, with the account's keys masked.
    QString masked(const QString& text) const;
    void logDecoded(const SSResponse& answer) const;
    // Throws the error of a status that ends the identification, noting a spent daily quota.
    void throwIfEnding(int status) const;
    QString elapsed() const;

    std::shared_ptr<ScreenScraperAPI> m_client;
    GameLookupInput m_input;
    LookupNames m_names;
    int m_systemID;
    SystemCategory m_category;
    ScreenScraperAccountType m_accountType;
    QString m_language;
    CancelToken m_cancel;
    QElapsedTimer m_clock;

    bool m_higher = false;
    LookupOutage m_outage;
    ScreenScraperCredentials m_user;
    std::optional<ScreenScraperCredentials> m_developer;
    std::unique_ptr<HttpTransferSession, void (*)(HttpTransferSession*)> m_session;
};
