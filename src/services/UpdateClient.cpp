#include "services/UpdateClient.h"

#include "platform/HttpPolicy.h"
#include "platform/HttpTransfer.h"
#include "services/UpdateError.h"

#include <QNetworkAccessManager>

#include <optional>

namespace {

using Kind = UpdateError::Kind;

constexpr int okStatus = 200;

// An answer that arrived but is not a feed is invalidFeed; no answer at all is network.
Kind kindOf(const HttpTransferError& error)
{
    using TransferKind = HttpTransferError::Kind;
    switch (error.kind()) {
    case TransferKind::refused:
    case TransferKind::tooManyRedirects:
    case TransferKind::tooLarge:
    case TransferKind::httpStatus:
    case TransferKind::invalidAnswer:
        return Kind::invalidFeed;
    case TransferKind::cancelled:
    case TransferKind::timedOut:
    case TransferKind::tooSlow:
    case TransferKind::transport:
    case TransferKind::fileSystem:
        break;
    }
    return error.status() != 0 && error.status() != okStatus ? Kind::invalidFeed : Kind::network;
}

} // namespace

UpdateClient::UpdateClient(QUrl feedURL, QNetworkAccessManager& session, std::chrono::milliseconds deadline)
    : m_feedURL(std::move(feedURL)), m_session(session), m_deadline(deadline)
{
}

QNetworkAccessManager* UpdateClient::makeSession(QObject* parent)
{
    return HttpTransfer::makeSession(parent);
}

QCoro::Task<QByteArray> UpdateClient::fetch() const
{
    if (!HttpPolicy::isAllowedUrl(m_feedURL))
        throw UpdateError(Kind::network);
    QNetworkRequest request = HttpPolicy::request(m_feedURL, m_deadline);
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    HttpTransfer::Options options;
    // A body of sizeLimit bytes is already too long.
    options.maxBytes = sizeLimit - 1;
    // The whole exchange, redirects included, ends by the deadline.
    options.deadline = m_deadline;
    options.redirects = HttpTransfer::Redirects::sameOrigin;

    std::optional<Kind> failure;
    try {
        auto exchange = HttpTransfer::get(m_session, request, options);
        const HttpTransfer::Response response = co_await std::move(exchange);
        if (response.status == okStatus)
            co_return response.body;
        failure = Kind::invalidFeed;
    } catch (const HttpTransferError& error) {
        failure = kindOf(error);
    }
    throw UpdateError(*failure);
}
