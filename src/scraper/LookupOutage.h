#pragma once

#include <QString>

#include <optional>

class SSTransferError;

// Tells, over one game's lookups, whether ScreenScraper is answering. A server error (5xx) or a
// service that cannot be reached says nothing about the game, so lookups that met only that must
// never end as "not found". One such attempt is taken as an odd answer and the lookups go on; a
// second in a row stops them (a request that was already retried has had its second). Every stop
// throws ScreenScraperError serviceNotAnswering with what the service gave instead. GUI thread
// (the error's text comes from the string tables).
class LookupOutage {
  public:
    // Unanswered attempts in a row that stop a game's lookups.
    static constexpr int unansweredToStop = 2;

    // "HTTP <status>" for a server error; none for any other status.
    static std::optional<QString> serverError(int status);
    // The failure's text when it means the service cannot be reached (a time-out, a refused or
    // lost connection, a name that does not resolve); none for any other failure.
    static std::optional<QString> unreachable(const SSTransferError& error);

    // The service answered a lookup.
    void noteAnswer() { m_unanswered = 0; }
    // Notes the status of an answer; a server error counts as unanswered.
    void noteStatus(int status);
    // Notes a transfer that failed, `retried` when that was its last attempt of several. Failures
    // that do not mean an unreachable service count as odd answers.
    void noteFailure(const SSTransferError& error, bool retried);
    // Throws when the last lookup was left unanswered: the lookups ended without the service
    // saying whether it knows the game.
    void throwIfLastUnanswered() const;

  private:
    // Counts `attempts` more unanswered ones; throws once they stop the lookups.
    void unanswered(int attempts, const QString& detail);
    [[noreturn]] static void stop(const QString& detail);

    int m_unanswered = 0;
    QString m_lastDetail;
};
