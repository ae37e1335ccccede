#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>

#include <chrono>

class HttpTransferSession;

// Downloads the update feed: one GET with "Accept: application/json", TLS verified, redirects only
// within the feed's own scheme, host and port.
class UpdateClient {
  public:
    // A body of this many bytes or more is refused, while it streams.
    static constexpr qint64 sizeLimit = 65536;
    static constexpr std::chrono::milliseconds defaultDeadline{10000};

    // `session` must outlive every fetch.
    UpdateClient(QUrl feedURL, HttpTransferSession& session,
                 std::chrono::milliseconds deadline = defaultDeadline);

    // The feed's bytes. Runs on the session's thread. Throws UpdateError: network when no complete
    // answer arrived (connection refused or closed, the deadline passed); invalidFeed for a status other
    // than 200, a refused redirect, a Content-Length of sizeLimit or more, or a body reaching sizeLimit.
    QCoro::Task<QByteArray> fetch() const;

  private:
    QUrl m_feedURL;
    HttpTransferSession& m_session;
    std::chrono::milliseconds m_deadline;
};
