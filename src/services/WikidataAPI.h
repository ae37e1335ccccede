#pragma once

#include "core/GameInfoUpdate.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

// Wikidata's title search (action API "wbsearchentities") and two SPARQL queries: an item's
// platform labels and its genres, developer, publisher and earliest publication date. One
// shared session on the GUI thread; nothing is logged, kept or retried. Failures throw
// WikidataError.
namespace WikidataAPI {

inline const QString apiBaseUrlKey = QStringLiteral("wikidata_api_base_url");
inline const QString defaultApiBaseUrl = QStringLiteral("https://www.wikidata.org");
inline const QString sparqlBaseUrlKey = QStringLiteral("wikidata_sparql_base_url");
inline const QString defaultSparqlBaseUrl = QStringLiteral("https://query.wikidata.org");
inline const QString searchPath = QStringLiteral("/w/api.php");
inline const QString sparqlPath = QStringLiteral("/sparql");
inline const QByteArray sparqlAccept = "application/sparql-results+json";
// An answer this long or longer is abandoned as unreadable.
inline constexpr qint64 maxAnswerBytes = 4 * 1024 * 1024;

struct Timing {
    // The whole exchange, redirects included, ends by then.
    std::chrono::milliseconds deadline{60000};
    // No bytes for this long ends the transfer.
    std::chrono::milliseconds idleTimeout{20000};
};

// The base address from its setting (the default when unset); nullopt when the HTTP rules do not
// allow it or it carries a query or fragment.
std::optional<QUrl> baseUrl(const QString& key, const QString& fallback);

// "Zorvane/<version> (local retro-game frontend; Linux desktop app; <contact>)"; the contact is
// left out unless it is a plain e-mail address.
QString userAgent(const QString& version, const QString& contact);
// The one this build sends.
QString builtUserAgent();

// Whether the text is an item id that may go into a query: "Q" and up to twelve digits.
bool isItemId(const QString& id);
// Lower case, then only letters, marks and digits of any script.
QString normalized(const QString& text);
// What an item's platform labels must contain to match the system; never empty.
QStringList platformKeywords(const QString& system);

// The two SPARQL texts, with the id in place.
QString platformQuery(const QString& qid);
QString detailsQuery(const QString& qid);

// The facts one SPARQL answer row gives; nullopt when it names no genre, developer, publisher
// or year. Blank texts count as absent.
std::optional<GameInfoUpdate> detailsFromBinding(const QJsonObject& binding);

// The item a title names: the first "video game" or "arcade game" candidate, or among several,
// the first whose platforms match the system. Throws for the search request only.
QCoro::Task<std::optional<QString>> searchEntity(QString title, std::optional<QString> system,
                                                 Timing timing = {});
// The item's facts, or nullopt.
QCoro::Task<std::optional<GameInfoUpdate>> fetchDetails(QString qid, Timing timing = {});
// The item's English platform labels joined with ", ", or nullopt (also for a status outside
// 200-299); throws for transport failures and unreadable answers.
QCoro::Task<std::optional<QString>> fetchPlatformLabel(QString qid, Timing timing = {});

} // namespace WikidataAPI
