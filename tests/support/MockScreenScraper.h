#pragma once

#include "support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <chrono>
#include <deque>
#include <optional>

// A stand-in for the ScreenScraper API under "/api2/" on a loopback server of its own thread.
// Like the service it requires the six base keys (400 naming the "obligatoire" fields when one is
// missing, 403 when the developer pair or the account is wrong), can hold callers to a least interval
// between arrivals (429) and a number of answered requests (431), and decodes queries as PHP does.
// Scripted answers replace the next calls' answers in order, whatever they ask.
class MockScreenScraper {
  public:
    // An account and the "ssuser" record its "ssuserInfos.php" answer carries.
    struct Account {
        QString password;
        QString niveau = QStringLiteral("1");
        QString maxthreads = QStringLiteral("1");
        QString requeststoday = QStringLiteral("0");
        QString maxrequestsperday = QStringLiteral("20000");
    };

    // One request as the service read it.
    struct Call {
        QString endpoint;
        QMap<QString, QString> query;
        QByteArray rawQuery;                  // as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        std::chrono::steady_clock::time_point arrival;
        int inFlight = 0;
    };

    inline static const QString developerId = QStringLiteral("zorvane-test-dev");
    inline static const QString developerPassword = QStringLiteral("dev:p+w/01");

    // Its account answers follow "ssuserInfos.json" in `fixtures`.
    explicit MockScreenScraper(const QString& fixtures);

    // "http://127.0.0.1:<port>/api2/"
    QString baseUrl() const;

    void addAccount(const QString& username, const Account& account);
    // A request that comes less than `interval` after the one before gets 429.
    void setMinimumInterval(std::chrono::milliseconds interval);
    // Requests after `count` answered ones get 431.
    void setDailyQuota(int count);
    // The 200 body of an endpoint (besides "ssuserInfos.php", which answers from the accounts).
    void answer(const QString& endpoint, const QByteArray& body);
    // Every call that no script answers gets this status (a service that is down); none: served
    // as usual.
    void setOutage(std::optional<int> status);
    // The answer of the next unscripted call.
    void script(const CannedResponse& response);
    // A game "jeuInfos.php" finds when the request's `key` ("romnom", "rommd5" or "romsha1") has
    // `value`; its answer holds `game` (a JSON object) under "jeu".
    void addGame(const QString& key, const QString& value, const QByteArray& game);
    // What "jeuInfos.php" answers when it finds no game and no body is set for it: 404 (the default,
    // as the service does) or 200 with no game.
    void setMissStatus(int status);
    // A media file at "/media/<name>", answered as given (no keys checked); returns its address.
    QUrl serveMedia(const QString& name, const CannedResponse& response);
    // Sends the rest of every stalled media answer.
    void releaseStalled() { m_server.releaseStalled(); }
    // Body bytes sent so far, over all answers.
    qint64 bodyBytesSent() const { return m_server.bodyBytesSent(); }

    QList<Call> calls() const;
    QList<Call> calls(const QString& endpoint) const;

    // name=value pairs split at "&", "+" read as a blank, %XX decoded, blanks and dots in names
    // turned into "_"; the last of a repeated name wins.
    static QMap<QString, QString> decodeQuery(const QByteArray& query);

  private:
    CannedResponse handle(const HttpRequestRecord& request);
    CannedResponse accountAnswer(const QString& username, const Account& account) const;

    LoopbackHttpServer m_server{LoopbackHttpServer::Thread::own};
    QByteArray m_accountTemplate;

    mutable QMutex m_mutex; // the server's thread answers while the test changes the settings
    QMap<QString, Account> m_accounts;
    QMap<QString, QByteArray> m_answers;
    QMap<QPair<QString, QString>, QByteArray> m_catalogue;
    int m_missStatus = 404;
    std::optional<int> m_outage;
    std::deque<CannedResponse> m_scripts;
    std::optional<std::chrono::milliseconds> m_minimumInterval;
    std::optional<int> m_quota;
    int m_answered = 0;
    std::optional<std::chrono::steady_clock::time_point> m_lastArrival;
};
