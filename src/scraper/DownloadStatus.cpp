/*
 * Builds the download states that carry extra data and answers questions about the kind of state.
 */
#include "scraper/DownloadStatus.h"

DownloadStatus DownloadStatus::downloading(SSMediaType current)
{
    DownloadStatus status(Kind::downloading);
    status.m_current = current;
    return status;
}

DownloadStatus DownloadStatus::failed(const QString& text, std::optional<ScreenScraperError::Kind> reason)
{
    DownloadStatus status(Kind::failed);
    status.m_text = text;
    status.m_reason = reason;
    return status;
}

bool DownloadStatus::isTerminal() const
{
    return m_kind == Kind::completed || m_kind == Kind::failed || m_kind == Kind::cancelled;
}

bool DownloadStatus::isGameNotFound() const
{
    // A failure recorded without a reason gives false here, since an empty optional never equals a
    // kind.
    return m_kind == Kind::failed && m_reason == ScreenScraperError::Kind::gameNotFound;
}
