#pragma once

#include "scraper/ScreenScraperCredentials.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

// Addresses of the ScreenScraper API: the base address setting, query encoding and the masking of
// the account's keys wherever an address or an answer is shown.
namespace ScreenScraperQuery {

using Parameters = QMap<QString, QString>;

inline const QString baseUrlKey = QStringLiteral("screenscraper_base_url");
inline const QString defaultBaseUrl = QStringLiteral("https://api.screenscraper.fr/api2/");

// The setting's base address, ending in "/"; nullopt when the HTTP rules do not allow it or it
// carries a query or fragment.
std::optional<QUrl> baseUrl();

// Percent-encodes everything but letters, digits and "-._~!'()*". The service is PHP, which reads
// "+" as a blank, so "+" (like every other reserved character) is encoded.
QByteArray encode(const QString& value);

// `base` + `endpoint` + "?" + the encoded parameters (in key order); nullopt when that is no
// valid address.
std::optional<QUrl> buildUrl(const QUrl& base, const QString& endpoint, const Parameters& parameters);

// The six keys every request starts with: the developer pair, the program's name, JSON output and
// the user's account.
Parameters baseParameters(const ScreenScraperCredentials& developer, const ScreenScraperCredentials& user);

// Keys whose values are never shown: "devid", "devpassword", "ssid", "sspassword" and any key
// containing "password" (any case).
bool isSecretKey(const QString& key);

// The address with the values of secret keys (and any user-info password) replaced by "***".
QString redactUrl(const QUrl& url);

// `text` with every secret value of `parameters` (plain or percent-encoded) replaced by "***".
QString redactText(QString text, const Parameters& parameters);

} // namespace ScreenScraperQuery
