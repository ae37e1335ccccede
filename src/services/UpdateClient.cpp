#include "services/UpdateClient.h"

#include "platform/HttpPolicy.h"
#include "services/DiscardingCookieJar.h"
#include "services/UpdateError.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

using Kind = UpdateError::Kind;

constexpr int okStatus = 200;

// One fetch's state, shared with the reply's signal handlers.
struct FeedTransfer {
    QByteArray body;
    qint64 received = 0; // body bytes seen, kept or dropped
    std::optional<Kind> failure;

    void fail(QNetworkReply* reply, Kind kind)
    {
        if (!failure)
            failure = kind;
        if (reply->isRunning())
            reply->abort();
    }

    static bool isFeedAnswer(QNetworkReply* reply)
    {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == okStatus;
    }

    // Redirects and error statuses are judged when the reply ends; a feed that announces its size
    // over the limit stops here.
    void head(QNetworkReply* reply)
    {
        if (!isFeedAnswer(reply))
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() >= UpdateClient::sizeLimit)
            fail(reply, Kind::invalidFeed);
    }

    void read(QNetworkReply* reply)
    {
        const QByteArray data = reply->readAll();
        received += data.size();
        if (!failure && isFeedAnswer(reply))
            body += data;
        if (received >= UpdateClient::sizeLimit)
            fail(reply, Kind::invalidFeed);
    }

    QByteArray finish(QNetworkReply* reply)
    {
        if (!failure && reply->isOpen() && reply->bytesAvailable() > 0)
            read(reply);
        if (failure)
            throw UpdateError(*failure);
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() != okStatus)
            throw UpdateError(Kind::invalidFeed);
        if (reply->error() != QNetworkReply::NoError)
            throw UpdateError(Kind::network);
        if (!status.isValid())
            throw UpdateError(Kind::invalidFeed);
        return body;
    }
};

} // namespace

UpdateClient::UpdateClient(QUrl feedURL, QNetworkAccessManager& session, std::chrono::milliseconds deadline)
    : m_feedURL(std::move(feedURL)), m_session(session), m_deadline(deadline)
{
}

QNetworkAccessManager* UpdateClient::makeSession(QObject* parent)
{
    auto* session = new QNetworkAccessManager(parent);
    session->setCookieJar(new DiscardingCookieJar(session));
    return session;
}

QCoro::Task<QByteArray> UpdateClient::fetch() const
{
    if (!HttpPolicy::isAllowedUrl(m_feedURL))
        throw UpdateError(Kind::network);
    QNetworkRequest request = HttpPolicy::request(m_feedURL, m_deadline);
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    auto transfer = std::make_shared<FeedTransfer>();
    QNetworkReply* reply = m_session.get(request);
    HttpPolicy::followSafeRedirects(
        reply, [transfer, reply](const QUrl&) { transfer->fail(reply, Kind::invalidFeed); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                     [transfer, reply] { transfer->head(reply); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [transfer, reply] { transfer->read(reply); });
    // The whole exchange, redirects included, ends by the deadline.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply,
                     [transfer, reply] { transfer->fail(reply, Kind::network); });
    deadline.start(m_deadline);

    co_await reply;
    deadline.stop();
    // Continue from the event loop rather than from inside the reply's signal.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->deleteLater();
    co_return transfer->finish(reply);
}
