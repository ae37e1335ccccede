#pragma once

#include "platform/CancelToken.h"
#include "platform/HttpTransferRequest.h"
#include "platform/HttpTransferSession.h"
#include "scraper/RequestGate.h"
#include "scraper/RequestSpacing.h"
#include "scraper/ScreenScraperQuery.h"
#include "scraper/ScreenScraperTimings.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

// The way every request of one ScreenScraper client goes to the service (GUI thread): one transfer
// session; one first-in-first-out gate of max(1, maxthreads) places (1 until the account profile is
// known); starts spaced on the monotonic clock by what the account allows; once the service says
// the daily quota is spent, nothing more is sent and every waiting or later request fails with
// dailyQuotaExceeded. Work in flight keeps the layer alive (create() gives shared ownership).
class ScreenScraperRequestLayer : public std::enable_shared_from_this<ScreenScraperRequestLayer> {
    struct Private {};

  public:
    static std::shared_ptr<ScreenScraperRequestLayer> create(const ScreenScraperTimings& timings = {});
    ScreenScraperRequestLayer(Private, const ScreenScraperTimings& timings);
    ~ScreenScraperRequestLayer();
    ScreenScraperRequestLayer(const ScreenScraperRequestLayer&) = delete;
    ScreenScraperRequestLayer& operator=(const ScreenScraperRequestLayer&) = delete;

    const ScreenScraperTimings& timings() const { return m_timings; }

    // Tunes the gate and the spacing to the account's thread count (below 1 counts as 1).
    void applyAccountThreads(qint64 maxthreads);
    int gateCapacity() const { return m_gate.capacity(); }
    // The spacing between request starts now in force.
    std::chrono::milliseconds spacing() const;
    bool quotaExceeded() const { return m_quotaExceeded; }

    // GET base + endpoint with the parameters (the six base keys included): gated, spaced, with the
    // idle `timeout`, up to three attempts for time-outs, refused and lost connections. Returns the
    // body of a 2xx answer; throws ScreenScraperError for other statuses and bad addresses,
    // SSTransferError when no answer came, TaskCancelled when `cancel` ended a pause or the transfer.
    QCoro::Task<QByteArray> makeRequest(QString endpoint, ScreenScraperQuery::Parameters parameters,
                                        std::chrono::milliseconds timeout, CancelToken cancel = {});

    // The same as one attempt without log lines, with the basic time-out; the error of another status
    // carries the start of the body.
    QCoro::Task<QByteArray> makeBasicRequest(QString endpoint, ScreenScraperQuery::Parameters parameters);

    struct Answer {
        std::optional<int> status; // none: not an HTTP answer
        QByteArray body;
    };

    // A place in the gate once the spacing allows a start; the place is held until the ticket goes.
    // Throws dailyQuotaExceeded once the quota is spent and TaskCancelled when `cancel` ends the wait.
    QCoro::Task<RequestGate::Ticket> waitForTurn(CancelToken cancel = {});
    // The same for a media download, in a gate of its own with as many places: a slow media file
    // never holds up the account's requests.
    QCoro::Task<RequestGate::Ticket> waitForMediaTurn(CancelToken cancel = {});

    // One GET of `request` on `session` in turn, within `transferLimit` for the whole transfer and
    // with the answer capped while it streams; the place in the gate is given back as soon as the
    // transfer ends. Throws SSTransferError when no answer came and TaskCancelled when `cancel`
    // stopped it. `session` must outlive the call.
    QCoro::Task<Answer> exchange(HttpTransferSession& session, HttpTransferRequest request,
                                 std::chrono::milliseconds transferLimit, CancelToken cancel = {});

    // The service said the daily quota is spent: nothing more is sent.
    void noteQuotaSpent() { m_quotaExceeded = true; }

  private:
    QCoro::Task<Answer> send(QUrl url, std::chrono::milliseconds idleTimeout, CancelToken cancel);
    // The body of a 2xx answer; else the error for the status (logged when `detailed`).
    QByteArray accept(const Answer& answer, const ScreenScraperQuery::Parameters& parameters, bool detailed);
    void throwIfQuotaSpent() const;
    QCoro::Task<RequestGate::Ticket> enter(RequestGate& gate, CancelToken cancel);

    ScreenScraperTimings m_timings;
    std::unique_ptr<HttpTransferSession, void (*)(HttpTransferSession*)> m_session;
    RequestGate m_gate;
    RequestGate m_mediaGate;
    RequestSpacing m_spacing;
    std::optional<qint64> m_accountThreads;
    bool m_quotaExceeded = false;
};
