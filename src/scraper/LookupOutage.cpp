/*
 * Keeps a run of unanswered attempts for one game and throws once the run reaches the limit.
 * Statuses and transfer failures are sorted into answered, which resets the run, and unanswered,
 * which extends it. After the last lookup the caller asks whether a run is still open.
 */
#include "scraper/LookupOutage.h"

#include "core/AppLog.h"
#include "scraper/SSTransferError.h"
#include "scraper/ScreenScraperError.h"

std::optional<QString> LookupOutage::serverError(int status)
{
    if (status >= 500 && status <= 599)
        return QStringLiteral("HTTP %1").arg(status);
    return std::nullopt;
}

std::optional<QString> LookupOutage::unreachable(const SSTransferError& error)
{
    switch (error.kind()) {
    case SSTransferError::Kind::timedOut:
    case SSTransferError::Kind::cannotConnect:
    case SSTransferError::Kind::connectionLost:
    case SSTransferError::Kind::hostNotFound:
        return error.description();
    case SSTransferError::Kind::tls:
    case SSTransferError::Kind::redirectRefused:
    case SSTransferError::Kind::tooManyRedirects:
    case SSTransferError::Kind::tooLarge:
    case SSTransferError::Kind::other:
        break;
    }
    return std::nullopt;
}

void LookupOutage::noteStatus(int status)
{
    // A 503 adds one to the run; a 404 is an answer and clears it.
    if (const std::optional<QString> error = serverError(status))
        unanswered(1, *error);
    else
        noteAnswer();
}

void LookupOutage::noteFailure(const SSTransferError& error, bool retried)
{
    // A retried failure counts as two, so it stops the lookups even after a good answer.
    if (const std::optional<QString> detail = unreachable(error))
        unanswered(retried ? unansweredToStop : 1, *detail);
    else
        noteAnswer();
}

void LookupOutage::throwIfLastUnanswered() const
{
    if (m_unanswered > 0)
        stop(m_lastDetail);
}

void LookupOutage::unanswered(int attempts, const QString& detail)
{
    // Stored before the limit is checked, because a single failure does not throw here and
    // throwIfLastUnanswered() may need its text later.
    m_lastDetail = detail;
    m_unanswered += attempts;
    if (m_unanswered >= unansweredToStop)
        stop(detail);
}

void LookupOutage::stop(const QString& detail)
{
    consoleLine(QStringLiteral("🛑 [Outage] ScreenScraper is not answering (") + detail +
                QStringLiteral(") - stopping this game's lookups"));
    throw ScreenScraperError(ScreenScraperError::Kind::serviceNotAnswering, detail);
}
