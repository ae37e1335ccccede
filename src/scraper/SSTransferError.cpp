/*
 * Maps the failures of the HTTP layer to the smaller set of kinds the scraper tells apart, and
 * gives each kind a fixed text and a retry rule. A caller converts with kindOf, throws the result,
 * and the catching side asks isRetryable.
 */
#include "scraper/SSTransferError.h"

namespace {

// There is no default label, so a compiler that checks enum switches can point out a new kind. The
// kind "other" leaves the switch for the general text at the end.
QString describe(SSTransferError::Kind kind)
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
    case Kind::tls:
        return QStringLiteral(
            "The secure (TLS) connection to the server failed: its certificate could not be "
            "verified, or the two sides share no encryption method.");
    case Kind::redirectRefused:
        return QStringLiteral("The server redirected the request to an address that is not allowed.");
    case Kind::tooManyRedirects:
        return QStringLiteral("The server redirected the request too many times.");
    case Kind::tooLarge:
        return QStringLiteral("The answer is larger than the limit.");
    case Kind::other:
        break;
    }
    return QStringLiteral("The network transfer failed.");
}

} // namespace

// what() holds the same text as description(), in UTF-8.
SSTransferError::SSTransferError(Kind kind) : std::runtime_error(describe(kind).toStdString()), m_kind(kind)
{
}

SSTransferError::Kind SSTransferError::kindOf(HttpTransferError::Kind failure)
{
    using Failure = HttpTransferError::Kind;
    switch (failure) {
    case Failure::timedOut:
    // A transfer that is too slow counts as a time-out, which also makes it retryable.
    case Failure::tooSlow:
        return Kind::timedOut;
    case Failure::connectionRefused:
        return Kind::cannotConnect;
    case Failure::connectionLost:
        return Kind::connectionLost;
    case Failure::hostNotFound:
        return Kind::hostNotFound;
    case Failure::tls:
        return Kind::tls;
    case Failure::refused:
        return Kind::redirectRefused;
    case Failure::tooManyRedirects:
        return Kind::tooManyRedirects;
    case Failure::tooLarge:
        return Kind::tooLarge;
    case Failure::cancelled:
    case Failure::httpStatus:
    case Failure::invalidAnswer:
    case Failure::network:
    case Failure::fileSystem:
        break;
    }
    // These kinds, and any value without a case above, become "other", which isRetryable turns
    // down.
    return Kind::other;
}

QString SSTransferError::description() const
{
    return describe(m_kind);
}

bool SSTransferError::isRetryable() const
{
    return m_kind == Kind::timedOut || m_kind == Kind::cannotConnect || m_kind == Kind::connectionLost;
}
