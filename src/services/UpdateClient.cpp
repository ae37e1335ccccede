/*
 * Fetches the feed's bytes with one bounded GET and reduces transfer failures to the two kinds of
 * UpdateError. A disallowed address is turned down before a request is built; otherwise the limits
 * are set and the transfer awaited. Status 200 returns the body unparsed, and another status or a
 * transfer error ends in the throw at the bottom.
 */
#include "services/UpdateClient.h"

#include "platform/HttpPolicy.h"
#include "platform/HttpTransfer.h"
#include "services/UpdateError.h"

#include <optional>

namespace {

using Kind = UpdateError::Kind;

constexpr int okStatus = 200;

// An answer that arrived but is not a feed is invalidFeed; no answer at all is network.
Kind kindOf(const HttpTransferError& error)
{
    using TransferKind = HttpTransferError::Kind;
    // There is no default label, so a compiler that warns about unhandled enumerators points out a
    // new transfer kind.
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
    case TransferKind::hostNotFound:
    case TransferKind::connectionRefused:
    case TransferKind::connectionLost:
    case TransferKind::tls:
    case TransferKind::network:
    case TransferKind::fileSystem:
        break;
    }
    // A broken transfer still counts as an answer when it carries a status other than 200: a
    // timeout with 404 gives invalidFeed, one with 0 or 200 gives network.
    return error.status() != 0 && error.status() != okStatus ? Kind::invalidFeed : Kind::network;
}

} // namespace

UpdateClient::UpdateClient(QUrl feedURL, HttpTransferSession& session, std::chrono::milliseconds deadline)
    : m_feedURL(std::move(feedURL)), m_session(session), m_deadline(deadline)
{
}

QCoro::Task<QByteArray> UpdateClient::fetch() const
{
    if (!HttpPolicy::isAllowedUrl(m_feedURL))
        throw UpdateError(Kind::network);
    HttpTransferRequest request = HttpPolicy::request(m_feedURL, m_deadline);
    request.setHeader("Accept", "application/json");

    // With sizeLimit at 65536, the longest body accepted has 65535 bytes.
    HttpTransfer::Options options;
    // A body of sizeLimit bytes is already too long.
    options.maxBytes = sizeLimit - 1;
    // The whole exchange, redirects included, ends by the deadline.
    options.deadline = m_deadline;
    options.redirects = HttpTransfer::Redirects::sameOrigin;

    // Set on both paths that reach the throw below, so the dereference there has a value.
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
