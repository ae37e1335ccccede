#include "scraper/SSTransferError.h"

#include <QNetworkReply>

namespace {

QString describe(SSTransferError::Kind kind, int networkError)
{
    using Kind = SSTransferError::Kind;
    switch (kind) {
    case Kind::timedOut:
        return QStringLiteral("The request timed out.");
    case Kind::cannotConnect:
        return QStringLiteral("Could not connect to the server.");
    case Kind::connectionLost:
        return QStringLiteral("The network connection was lost.");
    case Kind::hostNotFound:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case Kind::redirectRefused:
        return QStringLiteral("The server redirected the request to an address that is not allowed.");
    case Kind::tooManyRedirects:
        return QStringLiteral("The server redirected the request too many times.");
    case Kind::tooLarge:
        return QStringLiteral("The answer is larger than the limit.");
    case Kind::other:
        break;
    }
    switch (networkError) {
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral(
            "The secure (TLS) connection to the server failed: its certificate could not be "
            "verified, or the two sides share no encryption method.");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("The proxy server could not be reached or refused the request.");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("The network is not available.");
    default:
        break;
    }
    return QStringLiteral("The network transfer failed (error %1).").arg(networkError);
}

} // namespace

SSTransferError::SSTransferError(Kind kind, int networkError)
    : std::runtime_error(describe(kind, networkError).toStdString()), m_kind(kind),
      m_networkError(networkError)
{
}

QString SSTransferError::description() const
{
    return describe(m_kind, m_networkError);
}

bool SSTransferError::isRetryable() const
{
    return m_kind == Kind::timedOut || m_kind == Kind::cannotConnect || m_kind == Kind::connectionLost;
}
