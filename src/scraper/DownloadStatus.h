#pragma once

#include "scraper/SSMediaType.h"
#include "scraper/ScreenScraperError.h"

#include <QString>

#include <optional>

// Where one game of a scrape run stands. `completed`, `failed` and `cancelled` are terminal.
class DownloadStatus {
  public:
    enum class Kind { pending, searching, downloading, completed, failed, cancelled };

    static DownloadStatus pending() { return DownloadStatus(Kind::pending); }
    static DownloadStatus searching() { return DownloadStatus(Kind::searching); }
    static DownloadStatus downloading(SSMediaType current);
    static DownloadStatus completed() { return DownloadStatus(Kind::completed); }
    // `reason` is the client's error kind behind the failure, when there is one (none for a
    // missing ROM root or a local failure).
    static DownloadStatus failed(const QString& text,
                                 std::optional<ScreenScraperError::Kind> reason = std::nullopt);
    static DownloadStatus cancelled() { return DownloadStatus(Kind::cancelled); }

    Kind kind() const { return m_kind; }
    bool isTerminal() const;
    // The media type in hand while downloading.
    std::optional<SSMediaType> current() const { return m_current; }
    // The user text of a failure; empty otherwise.
    const QString& failureText() const { return m_text; }
    std::optional<ScreenScraperError::Kind> failureReason() const { return m_reason; }
    // Failed because the service knows no such game: the one failure a search by hand may mend.
    bool isGameNotFound() const;

    bool operator==(const DownloadStatus&) const = default;

  private:
    explicit DownloadStatus(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    std::optional<SSMediaType> m_current;
    QString m_text;
    std::optional<ScreenScraperError::Kind> m_reason;
};
