/*
 * Plays Wikidata's search and SPARQL services with canned answers. The constructor points the two
 * base addresses in AppPrefs at the loopback server and the destructor removes them, so the
 * redirection lasts as long as the object. Requests reach answer, which sorts them into search,
 * facts or platforms and looks the response up by title or item id. The static builders make JSON
 * bodies for the setters to store. calls() decodes the server's request log the same way answer
 * does.
 */
#include "support/MockWikidata.h"

#include "core/AppPrefs.h"
#include "services/WikidataAPI.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

CannedResponse json(const QByteArray& body)
{
    CannedResponse response;
    response.body = body;
    response.headers = {{"Content-Type", "application/json"}};
    return response;
}

QJsonObject literal(const QString& value)
{
    return {{QStringLiteral("type"), QStringLiteral("literal")}, {QStringLiteral("value"), value}};
}

// Wraps exactly one row, even an empty one, unlike the empty bindings list that answer returns for
// an unknown id.
QByteArray sparqlBody(const QJsonObject& binding)
{
    const QJsonObject results{{QStringLiteral("bindings"), QJsonArray{binding}}};
    return QJsonDocument(
               QJsonObject{{QStringLiteral("head"), QJsonObject()}, {QStringLiteral("results"), results}})
        .toJson();
}

} // namespace

QString MockWikidata::Call::value(const QString& name) const
{
    // The first of a repeated name wins, and a missing name gives a null string, the same as a
    // name sent without =.
    for (const auto& item : items)
        if (item.first == name)
            return item.second;
    return QString();
}

bool MockWikidata::Call::asksForFacts() const
{
    // Only the name earliestPubdate tells a facts query from a platforms query; if the query
    // stopped using it, facts requests would be looked up in m_platforms.
    return isSparql() && value(QStringLiteral("query")).contains(QStringLiteral("earliestPubdate"));
}

QString MockWikidata::Call::qid() const
{
    // From "BIND(wd:Q42 AS ?item)" this captures Q42; without a match the id is empty.
    static const QRegularExpression id(QStringLiteral("wd:(\\S+) AS \\?item"));
    return id.match(value(QStringLiteral("query"))).captured(1);
}

MockWikidata::MockWikidata()
{
    const QString base = server.url(QString()).toString();
    AppPrefs::setValue(WikidataAPI::apiBaseUrlKey, base);
    AppPrefs::setValue(WikidataAPI::sparqlBaseUrlKey, base);
    const auto handler = [this](const HttpRequestRecord& request) { return answer(request); };
    server.answer(WikidataAPI::searchPath, handler);
    server.answer(WikidataAPI::sparqlPath, handler);
}

MockWikidata::~MockWikidata()
{
    // Removes the keys rather than putting earlier values back.
    AppPrefs::remove(WikidataAPI::apiBaseUrlKey);
    AppPrefs::remove(WikidataAPI::sparqlBaseUrlKey);
}

void MockWikidata::search(const QString& title, const CannedResponse& response)
{
    // A later call for the same title replaces the earlier response.
    m_searches.insert(title, response);
}

void MockWikidata::search(const QString& title, const QByteArray& body)
{
    search(title, json(body));
}

void MockWikidata::platforms(const QString& qid, const CannedResponse& response)
{
    m_platforms.insert(qid, response);
}

void MockWikidata::platforms(const QString& qid, const QByteArray& body)
{
    platforms(qid, json(body));
}

void MockWikidata::facts(const QString& qid, const CannedResponse& response)
{
    m_facts.insert(qid, response);
}

void MockWikidata::facts(const QString& qid, const QByteArray& body)
{
    facts(qid, json(body));
}

QList<MockWikidata::Call> MockWikidata::calls() const
{
    QList<Call> calls;
    for (const HttpRequestRecord& request : server.requests()) {
        // Without a "?" mark is -1, and left(-1) gives the whole target as the path.
        const qsizetype mark = request.target.indexOf(u'?');
        calls.append({request.target.left(mark), decodeQuery(request.target), request.headers});
    }
    return calls;
}

int MockWikidata::sparqlCalls() const
{
    int count = 0;
    for (const Call& call : calls())
        count += call.isSparql() ? 1 : 0;
    return count;
}

MockWikidata::Items MockWikidata::decodeQuery(const QString& target)
{
    const qsizetype mark = target.indexOf(u'?');
    if (mark < 0)
        return {};
    // The plus must go first: a %2B decoded earlier would turn into a blank as well.
    const auto decode = [](QString text) {
        text.replace(u'+', u' ');
        return QUrl::fromPercentEncoding(text.toLatin1());
    };
    Items items;
    // "?search=Doom+II&&x" gives (search, "Doom II") and (x, null): the empty part is skipped, and
    // left(-1) keeps all of "x" as the name.
    for (const QString& pair : target.mid(mark + 1).split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        items.append({decode(pair.left(equals)), equals < 0 ? QString() : decode(pair.mid(equals + 1))});
    }
    return items;
}

CannedResponse MockWikidata::held(const QByteArray& body)
{
    CannedResponse response = json(body);
    // Stalls before the first body byte.
    response.stallAfter = 0;
    return response;
}

CannedResponse MockWikidata::status(int code)
{
    CannedResponse response = json(QByteArray("{\"error\":\"status\"}"));
    response.status = code;
    return response;
}

QByteArray MockWikidata::searchBody(const QList<QPair<QString, std::optional<QString>>>& entities)
{
    QJsonArray search;
    for (const auto& [id, description] : entities) {
        QJsonObject entity{{QStringLiteral("id"), id}, {QStringLiteral("label"), id}};
        // Leaves the key out when there is no description, which is not the same as an empty one.
        if (description)
            entity.insert(QStringLiteral("description"), *description);
        search.append(entity);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("search"), search}, {QStringLiteral("success"), 1}})
        .toJson();
}

QByteArray MockWikidata::factsBody(std::optional<QString> genres, std::optional<QString> developer,
                                   std::optional<QString> publisher, std::optional<QString> date)
{
    // A value not given leaves its variable out of the row, as SPARQL results do for unbound
    // variables.
    QJsonObject binding;
    if (genres)
        binding.insert(QStringLiteral("genres"), literal(*genres));
    if (developer)
        binding.insert(QStringLiteral("developer"), literal(*developer));
    if (publisher)
        binding.insert(QStringLiteral("publisher"), literal(*publisher));
    if (date)
        binding.insert(QStringLiteral("earliestPubdate"), literal(*date));
    return sparqlBody(binding);
}

QByteArray MockWikidata::platformsBody(const QString& labels)
{
    return sparqlBody({{QStringLiteral("platformLabel"), literal(labels)}});
}

CannedResponse MockWikidata::answer(const HttpRequestRecord& request)
{
    const qsizetype mark = request.target.indexOf(u'?');
    const Call call{request.target.left(mark), decodeQuery(request.target), request.headers};
    // Each fallback is well-formed JSON with no hits, so an unscripted title or id gives an empty
    // result and not an error.
    if (!call.isSparql())
        return m_searches.value(call.value(QStringLiteral("search")), json(searchBody({})));
    if (call.asksForFacts())
        return m_facts.value(call.qid(), json(QByteArray(R"({"results":{"bindings":[]}})")));
    return m_platforms.value(call.qid(), json(QByteArray(R"({"results":{"bindings":[]}})")));
}
