#pragma once

#include "platform/HttpPolicy.h"
#include "services/UpdateInfo.h"
#include "services/UpdateSource.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The update feed's rules: where it is, what a valid feed is, which links are trusted, which version is
// newer.
namespace UpdateCore {

// The source for a base address such as "https://zorvane.example.org" (a path is kept, final slashes
// dropped) and an optional code-hosting domain. Nullopt when the base is blank, not https (plain http
// to this computer only when `loopback` allows it), or carries user info, a query or a fragment.
std::optional<UpdateSource> sourceFrom(const QString& feedBaseUrl, const QString& codeHostDomain,
                                       HttpPolicy::Loopback loopback = HttpPolicy::Loopback::refused);

// Why sourceFrom() gives no source for a base address.
enum class FeedAddressFault {
    blank,    // nothing set
    notHttps, // another scheme, or none
    unusable, // https, but malformed or with user info, a query or a fragment
};
// Nullopt when sourceFrom() gives a source for it.
std::optional<FeedAddressFault> addressFault(const QString& feedBaseUrl,
                                             HttpPolicy::Loopback loopback = HttpPolicy::Loopback::refused);

// Validates "version.json" and picks the notes for `language` (falling back to "en" only when the
// language's key is missing). Throws UpdateError(invalidFeed).
UpdateInfo parse(const QByteArray& data, const QString& language, const UpdateSource& source);

// Whether `version` is strictly newer than `than`, comparing dot-separated numbers (a piece counts by
// its leading digits; missing pieces are 0).
bool isNewer(const QString& version, const QString& than);

// The URL itself when it is https on one of the domains or a subdomain of one, else nullopt.
std::optional<QUrl> isTrusted(const QUrl& url, const QStringList& trustedDomains);

} // namespace UpdateCore
