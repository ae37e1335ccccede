/*
 * Builds the requests for Wikidata's title search and SPARQL service, sends them, and turns the
 * JSON answers into an item id, a platform label or game facts. Control runs from address()
 * through get(), which folds transport outcomes into an Answer or a WikidataError, to parsing
 * helpers that throw when the JSON lacks the expected shape. A caller takes an id from
 * searchEntity() and hands it to fetchDetails(); searchEntity() itself uses fetchPlatformLabel()
 * when several candidates remain. An unusable base address gives nullopt, with nothing sent.
 */
#include "services/WikidataAPI.h"

#include "core/AppPrefs.h"
#include "core/SystemTable.h"
#include "platform/HttpPolicy.h"
#include "platform/HttpTransfer.h"
#include "services/WikidataError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace WikidataAPI {
namespace {

using Kind = WikidataError::Kind;

struct Answer {
    int status = -1; // -1: not an HTTP answer
    QByteArray body;

    bool isSuccess() const { return status >= 200 && status <= 299; }
};

using QueryItems = QList<std::pair<QString, QString>>;

// Each value is encoded on its own, so a "+" in a title reaches the service as "%2B".
std::optional<QUrl> address(const QString& baseKey, const QString& fallback, const QString& path,
                            const QueryItems& items)
{
    std::optional<QUrl> url = baseUrl(baseKey, fallback);
    if (!url)
        return std::nullopt;
    QString basePath = url->path();
    // The fixed paths start with a slash, so the base must not end in one: "/mirror/" plus
    // "/sparql" becomes "/mirror/sparql".
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url->setPath(basePath + path);
    QByteArray query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    // The text is already percent-encoded and strict mode takes it as such. A title "Q & A"
    // arrives as "Q%20%26%20A", so its "&" does not start another parameter.
    url->setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url->isValid())
        return std::nullopt;
    return url;
}

// Runs one GET and sorts the outcome. A bad status such as 404 comes back as an Answer, because
// callers treat it differently: the search and the details throw, the platform label gives
// nullopt. Timeouts, connection and TLS failures and oversized answers throw here.
QCoro::Task<Answer> get(QUrl url, bool sparql, Timing timing)
{
    HttpTransferRequest request = HttpPolicy::request(url, timing.idleTimeout);
    request.setHeader("User-Agent", builtUserAgent().toUtf8());
    if (sparql)
        request.setHeader("Accept", sparqlAccept);

    HttpTransfer::Options options;
    // An answer of maxAnswerBytes is already too long.
    options.maxBytes = maxAnswerBytes - 1;
    options.deadline = timing.deadline;
    options.redirects = HttpTransfer::Redirects::sameOrigin;

    std::optional<HttpTransferError> failure;
    try {
        auto exchange = HttpTransfer::get(HttpTransferSession::shared(), request, options);
        HttpTransfer::Response response = co_await std::move(exchange);
        co_return Answer{response.status, std::move(response.body)};
    } catch (const HttpTransferError& error) {
        failure = error;
    }
    using TransferKind = HttpTransferError::Kind;
    switch (failure->kind()) {
    case TransferKind::httpStatus:
        co_return Answer{failure->status(), failure->body()};
    // With status 302 the caller gets 302, with status 0 it gets -1; isSuccess() is false for
    // both.
    case TransferKind::refused:
    case TransferKind::tooManyRedirects:
        // A redirect that was not followed counts as its status.
        co_return Answer{failure->status() == 0 ? -1 : failure->status(), {}};
    case TransferKind::invalidAnswer:
        co_return Answer{-1, failure->body()};
    case TransferKind::tooLarge:
        throw WikidataError(Kind::unreadableAnswer);
    case TransferKind::timedOut:
    case TransferKind::tooSlow:
    case TransferKind::cancelled:
        throw WikidataError(Kind::timeout);
    case TransferKind::tls:
        throw WikidataError(Kind::tls);
    case TransferKind::hostNotFound:
    case TransferKind::connectionRefused:
    case TransferKind::connectionLost:
    case TransferKind::network:
    case TransferKind::fileSystem:
        break;
    }
    // Reached by the kinds that break out of the switch. A kind added later without a case would
    // also end up here.
    throw WikidataError(Kind::noConnection);
}

// An empty body, broken JSON and a top-level array all throw, so callers always receive an object.
QJsonObject parseObject(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw WikidataError(Kind::unreadableAnswer);
    return document.object();
}

QJsonObject requiredObject(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        throw WikidataError(Kind::unreadableAnswer);
    return value.toObject();
}

// The array's members, each of which must be an object.
QList<QJsonObject> requiredObjects(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        throw WikidataError(Kind::unreadableAnswer);
    QList<QJsonObject> objects;
    for (const QJsonValue& member : value.toArray()) {
        if (!member.isObject())
            throw WikidataError(Kind::unreadableAnswer);
        objects.append(member.toObject());
    }
    return objects;
}

// Tells absent from wrong: a missing or null member gives nullopt, a number or object in its place
// throws.
std::optional<QString> optionalText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw WikidataError(Kind::unreadableAnswer);
    return value.toString();
}

QString requiredText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw WikidataError(Kind::unreadableAnswer);
    return value.toString();
}

// A SPARQL binding's variable: an object whose "value" is the text.
std::optional<QString> bindingValue(const QJsonObject& binding, const QString& variable)
{
    const QJsonValue value = binding.value(variable);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject())
        throw WikidataError(Kind::unreadableAnswer);
    return requiredText(value.toObject(), QStringLiteral("value"));
}

QList<QJsonObject> sparqlBindings(const QByteArray& body)
{
    const QJsonObject results = requiredObject(parseObject(body), QStringLiteral("results"));
    return requiredObjects(results, QStringLiteral("bindings"));
}

// GROUP_CONCAT over no labels gives an empty string, not an unbound variable. Without this step an
// item that has no genres would report "" as its genre.
std::optional<QString> nonBlank(std::optional<QString> text)
{
    if (text && text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

QueryItems sparqlItems(const QString& query)
{
    return {{QStringLiteral("query"), query}, {QStringLiteral("format"), QStringLiteral("json")}};
}

// Systems in the order their names are tried; the first whose names hold gives the keywords.
constexpr ConsoleType::Value keywordOrder[] = {
    ConsoleType::snes,         ConsoleType::nes,     ConsoleType::megadrive,   ConsoleType::neogeocd,
    ConsoleType::neogeo,       ConsoleType::psp,     ConsoleType::nintendo3ds, ConsoleType::gamecube,
    ConsoleType::psx,          ConsoleType::saturn,  ConsoleType::dreamcast,   ConsoleType::gameboyadvance,
    ConsoleType::gameboycolor, ConsoleType::gameboy, ConsoleType::n64,         ConsoleType::pcengine,
    ConsoleType::mastersystem, ConsoleType::sega32x, ConsoleType::segacd,      ConsoleType::famicom,
    ConsoleType::amiga,        ConsoleType::jaguar,  ConsoleType::threedo,     ConsoleType::arcade,
};

// The search returns items of many sorts, so the description decides: "1991 video game" passes,
// "2003 film" does not. An entity without a text id makes the whole answer unreadable, while one
// with a malformed id or no description is only skipped.
bool isCandidate(const QJsonObject& entity)
{
    const std::optional<QString> description = optionalText(entity, QStringLiteral("description"));
    const QString id = requiredText(entity, QStringLiteral("id"));
    if (!description || !isItemId(id))
        return false;
    const QString lower = description->toLower();
    return lower.contains(QStringLiteral("video game")) || lower.contains(QStringLiteral("arcade game"));
}

// Keywords must be in normalized() form, as "game boy" is never found in "gameboy". Empty ones are
// skipped because every string contains the empty string.
bool matchesAny(const QString& normalizedLabel, const QStringList& keywords)
{
    for (const QString& keyword : keywords)
        if (!keyword.isEmpty() && normalizedLabel.contains(keyword))
            return true;
    return false;
}

} // namespace

// Only a blank setting falls back to the default. One that is filled in but unusable gives
// nullopt, not the default host.
std::optional<QUrl> baseUrl(const QString& key, const QString& fallback)
{
    QString text = AppPrefs::string(key).value_or(QString()).trimmed();
    if (text.isEmpty())
        text = fallback;
    const QUrl url(text, QUrl::StrictMode);
    // address() replaces the query, so one in the base would be lost without notice.
    if (!HttpPolicy::isAllowedUrl(url) || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    return url;
}

QString userAgent(const QString& version, const QString& contact)
{
    // Only a plain address goes into the header: nothing that could end or bend it.
    static const QRegularExpression plainAddress(
        QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$"));
    QString agent = QStringLiteral("Zorvane/") + version +
                    QStringLiteral(" (local retro-game frontend; Linux desktop app");
    const QString address = contact.trimmed();
    if (plainAddress.match(address).hasMatch())
        agent += QStringLiteral("; ") + address;
    return agent + QLatin1Char(')');
}

// The query builders paste the id into the SPARQL text unescaped, so both fetchers call this
// first. "Q42" passes; "q42", "Q0" and "Q042" do not.
bool isItemId(const QString& id)
{
    static const QRegularExpression itemId(QStringLiteral("^Q[1-9][0-9]{0,11}$"));
    return itemId.match(id).hasMatch();
}

// Makes spacing and punctuation irrelevant when labels are compared: "PlayStation 2" and
// "Play-Station 2" both become "playstation2". Accented letters keep their accents.
QString normalized(const QString& text)
{
    QString kept;
    // Goes by whole code points: a letter beyond 16 bits is two surrogates in a QString, and
    // neither is classed as a letter.
    for (const char32_t c : text.toLower().toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            kept += QString::fromUcs4(&c, 1);
            break;
        default:
            break;
        }
    }
    return kept;
}

// An entry claims the system when the lower-cased name contains one of its words or is found in
// its names. The first in keywordOrder wins, so reordering changes the result for names that fit
// several systems.
QStringList platformKeywords(const QString& system)
{
    const QString s = system.toLower();
    for (const ConsoleType::Value type : keywordOrder) {
        const SystemEntry& e = SystemTable::of(type);
        if (std::any_of(e.wikidataWords.cbegin(), e.wikidataWords.cend(),
                        [&](const QString& word) { return s.contains(word); }) ||
            e.wikidataNames.contains(s))
            return e.wikidataKeywords;
    }
    // A name no entry claims stands for itself: "My Console" would give "myconsole". One without
    // letters or digits gives an empty keyword, which matchesAny() skips.
    return {normalized(s)};
}

QString platformQuery(const QString& qid)
{
    return QStringLiteral(
               "SELECT (GROUP_CONCAT(DISTINCT ?platformLabel; separator=\", \") AS ?platformLabel) "
               "WHERE {\n  BIND(wd:") +
           qid +
           QStringLiteral(" AS ?item)\n  ?item wdt:P400 ?platform.\n  ?platform rdfs:label ?platformLabel.\n"
                          "  FILTER(lang(?platformLabel)=\"en\")\n}");
}

// Each fact has its own OPTIONAL, so an item without a publisher still yields its developer. The
// joins multiply rows: 2 genres and 3 dates give 6, and without DISTINCT each genre would be
// listed three times. SAMPLE picks one developer and one publisher among several.
QString detailsQuery(const QString& qid)
{
    return QStringLiteral("SELECT\n  (GROUP_CONCAT(DISTINCT ?genreLabel; separator=\", \") AS ?genres)\n"
                          "  (SAMPLE(?developerLabel) AS ?developer)\n"
                          "  (SAMPLE(?publisherLabel) AS ?publisher)\n"
                          "  (MIN(?pubdate) AS ?earliestPubdate)\nWHERE {\n  BIND(wd:") +
           qid +
           QStringLiteral(" AS ?item)\n"
                          "  OPTIONAL { ?item wdt:P136 ?genre. ?genre rdfs:label ?genreLabel. "
                          "FILTER(lang(?genreLabel)=\"en\") }\n"
                          "  OPTIONAL { ?item wdt:P178 ?developer. ?developer rdfs:label ?developerLabel. "
                          "FILTER(lang(?developerLabel)=\"en\") }\n"
                          "  OPTIONAL { ?item wdt:P123 ?publisher. ?publisher rdfs:label ?publisherLabel. "
                          "FILTER(lang(?publisherLabel)=\"en\") }\n"
                          "  OPTIONAL { ?item wdt:P577 ?pubdate. }\n}");
}

std::optional<GameInfoUpdate> detailsFromBinding(const QJsonObject& binding)
{
    GameInfoUpdate update;
    update.genre = nonBlank(bindingValue(binding, QStringLiteral("genres")));
    update.developer = nonBlank(bindingValue(binding, QStringLiteral("developer")));
    update.publisher = nonBlank(bindingValue(binding, QStringLiteral("publisher")));
    // "1991-06-23T00:00:00Z" gives the year 1991 from its first four characters and the release
    // date "1991-06-23" from the part before the "T". The two are independent: without a "T" the
    // year can still be set.
    if (const std::optional<QString> date = bindingValue(binding, QStringLiteral("earliestPubdate"))) {
        static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
        const QString head = date->left(4);
        if (integer.match(head).hasMatch())
            update.year = head.toInt();
        const qsizetype t = date->indexOf(u'T');
        if (t > 0)
            update.releaseDate = date->left(t);
    }
    // The release date does not count: a row with a date but no readable year or other fact is
    // treated as empty.
    if (!update.genre && !update.developer && !update.publisher && !update.year)
        return std::nullopt;
    return update;
}

// Sends one search, then label requests one by one until a candidate matches. The timing applies
// to each request separately, so six candidates can take up to seven deadlines.
QCoro::Task<std::optional<QString>> searchEntity(QString title, std::optional<QString> system, Timing timing)
{
    const std::optional<QUrl> url = address(apiBaseUrlKey, defaultApiBaseUrl, searchPath,
                                            {{QStringLiteral("action"), QStringLiteral("wbsearchentities")},
                                             {QStringLiteral("search"), title},
                                             {QStringLiteral("language"), QStringLiteral("en")},
                                             {QStringLiteral("type"), QStringLiteral("item")},
                                             {QStringLiteral("format"), QStringLiteral("json")},
                                             {QStringLiteral("limit"), QStringLiteral("6")}});
    if (!url)
        co_return std::nullopt;
    const Answer answer = co_await get(*url, false, timing);
    if (!answer.isSuccess())
        throw WikidataError(Kind::unexpectedStatus);

    QStringList candidates;
    for (const QJsonObject& entity : requiredObjects(parseObject(answer.body), QStringLiteral("search")))
        if (isCandidate(entity))
            candidates.append(entity.value(QStringLiteral("id")).toString());
    if (candidates.isEmpty())
        co_return std::nullopt;
    // A lone candidate is returned without a look at its platform, even when a system was given.
    if (candidates.size() == 1 || !system || system->trimmed().isEmpty())
        co_return candidates.first();

    const QStringList keywords = platformKeywords(*system);
    for (const QString& candidate : std::as_const(candidates)) {
        std::optional<QString> label;
        try {
            label = co_await fetchPlatformLabel(candidate, timing);
        } catch (const WikidataError&) {
            continue;
        }
        if (label && matchesAny(normalized(*label), keywords))
            co_return candidate;
    }
    // No label matched or none could be read. A returned id is therefore no proof that the system
    // fits.
    co_return candidates.first();
}

// Unlike in fetchDetails(), a bad status gives nullopt. For searchEntity() that equals an error:
// it tries the next candidate.
QCoro::Task<std::optional<QString>> fetchPlatformLabel(QString qid, Timing timing)
{
    if (!isItemId(qid))
        co_return std::nullopt;
    const std::optional<QUrl> url =
        address(sparqlBaseUrlKey, defaultSparqlBaseUrl, sparqlPath, sparqlItems(platformQuery(qid)));
    if (!url)
        co_return std::nullopt;
    const Answer answer = co_await get(*url, true, timing);
    if (!answer.isSuccess())
        co_return std::nullopt;
    const QList<QJsonObject> bindings = sparqlBindings(answer.body);
    if (bindings.isEmpty())
        co_return std::nullopt;
    co_return bindingValue(bindings.first(), QStringLiteral("platformLabel"));
}

// A malformed id, an unusable base address, an empty result and a row without facts all give the
// same nullopt.
QCoro::Task<std::optional<GameInfoUpdate>> fetchDetails(QString qid, Timing timing)
{
    if (!isItemId(qid))
        co_return std::nullopt;
    const std::optional<QUrl> url =
        address(sparqlBaseUrlKey, defaultSparqlBaseUrl, sparqlPath, sparqlItems(detailsQuery(qid)));
    if (!url)
        co_return std::nullopt;
    const Answer answer = co_await get(*url, true, timing);
    if (!answer.isSuccess())
        throw WikidataError(Kind::unexpectedStatus);
    const QList<QJsonObject> bindings = sparqlBindings(answer.body);
    if (bindings.isEmpty())
        co_return std::nullopt;
    co_return detailsFromBinding(bindings.first());
}

// Both macros must expand to string literals, since QStringLiteral accepts nothing else.
QString builtUserAgent()
{
    return userAgent(QStringLiteral(ZORVANE_VERSION), QStringLiteral(ZORVANE_SUPPORT_EMAIL));
}

} // namespace WikidataAPI
