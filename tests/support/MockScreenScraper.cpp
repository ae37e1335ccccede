/*
 * Answers ScreenScraper calls over loopback HTTP from settings the test makes. API endpoints lead
 * to handle, which decodes the query and goes down a fixed ladder: scripted answer, outage,
 * missing keys, login, interval, quota, and last the content for the endpoint. The first step that
 * applies ends the request. The settings are shared by the test's thread and the server's thread
 * under m_mutex, while calls() rebuilds its list from the server's own request log. Media files
 * have their own routes and don't pass through handle.
 */
#include "support/MockScreenScraper.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

namespace {

const QString apiPath = QStringLiteral("/api2/");
const QStringList endpoints{QStringLiteral("ssuserInfos.php"), QStringLiteral("jeuInfos.php"),
                            QStringLiteral("jeu.php"), QStringLiteral("jeuRecherche.php")};
const QStringList requiredKeys{QStringLiteral("devid"),    QStringLiteral("devpassword"),
                               QStringLiteral("softname"), QStringLiteral("output"),
                               QStringLiteral("ssid"),     QStringLiteral("sspassword")};

CannedResponse plain(int status, const QByteArray& body)
{
    CannedResponse response;
    response.status = status;
    response.body = body;
    response.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    return response;
}

QByteArray phpDecode(QByteArray text)
{
    // Turns + into a blank before decoding the percent forms, so that %2B still comes out as a
    // plus: a+b%2Bc becomes "a b+c".
    return QByteArray::fromPercentEncoding(text.replace('+', ' '));
}

} // namespace

MockScreenScraper::MockScreenScraper(const QString& fixtures)
{
    // A template that can't be opened leaves m_accountTemplate empty; accountAnswer then builds
    // its answer from the account's fields alone.
    QFile accountTemplate(fixtures + QStringLiteral("/ssuserInfos.json"));
    if (accountTemplate.open(QIODevice::ReadOnly))
        m_accountTemplate = accountTemplate.readAll();
    for (const QString& endpoint : endpoints)
        m_server.answer(apiPath + endpoint,
                        [this](const HttpRequestRecord& request) { return handle(request); });
}

QString MockScreenScraper::baseUrl() const
{
    return m_server.url(apiPath).toString();
}

void MockScreenScraper::addAccount(const QString& username, const Account& account)
{
    QMutexLocker lock(&m_mutex);
    m_accounts.insert(username, account);
}

void MockScreenScraper::setMinimumInterval(std::chrono::milliseconds interval)
{
    QMutexLocker lock(&m_mutex);
    m_minimumInterval = interval;
}

void MockScreenScraper::setDailyQuota(int count)
{
    QMutexLocker lock(&m_mutex);
    // m_answered is not reset here, so earlier answers count too: after 3 of them, a quota of 3
    // refuses the next request.
    m_quota = count;
}

void MockScreenScraper::answer(const QString& endpoint, const QByteArray& body)
{
    // The constructor has already routed the listed endpoints; another name needs a route before
    // its body can be served.
    if (!endpoints.contains(endpoint))
        m_server.answer(apiPath + endpoint,
                        [this](const HttpRequestRecord& request) { return handle(request); });
    QMutexLocker lock(&m_mutex);
    m_answers.insert(endpoint, body);
}

void MockScreenScraper::setOutage(std::optional<int> status)
{
    QMutexLocker lock(&m_mutex);
    m_outage = status;
}

void MockScreenScraper::script(const CannedResponse& response)
{
    QMutexLocker lock(&m_mutex);
    m_scripts.push_back(response);
}

void MockScreenScraper::addGame(const QString& key, const QString& value, const QByteArray& game)
{
    QMutexLocker lock(&m_mutex);
    m_catalogue.insert({key, value}, game);
}

void MockScreenScraper::setMissStatus(int status)
{
    QMutexLocker lock(&m_mutex);
    // handle only compares this with 200; another value leads to the closing 404.
    m_missStatus = status;
}

QUrl MockScreenScraper::serveMedia(const QString& name, const CannedResponse& response)
{
    const QString path = QStringLiteral("/media/") + name;
    m_server.answer(path, response);
    return m_server.url(path);
}

QList<MockScreenScraper::Call> MockScreenScraper::calls() const
{
    QList<Call> result;
    for (const HttpRequestRecord& request : m_server.requests()) {
        const QString path = request.target.section(u'?', 0, 0);
        const QByteArray rawQuery = request.target.section(u'?', 1).toLatin1();
        result.append({path.mid(apiPath.size()), decodeQuery(rawQuery), rawQuery, request.headers,
                       request.arrival, request.inFlight});
    }
    return result;
}

QList<MockScreenScraper::Call> MockScreenScraper::calls(const QString& endpoint) const
{
    QList<Call> result;
    for (const Call& call : calls()) {
        if (call.endpoint == endpoint)
            result.append(call);
    }
    return result;
}

QMap<QString, QString> MockScreenScraper::decodeQuery(const QByteArray& query)
{
    QMap<QString, QString> decoded;
    for (const QByteArray& pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        QString name = QString::fromUtf8(phpDecode(equals < 0 ? pair : pair.left(equals)));
        // PHP does not keep blanks or dots in variable names, so rom.nom arrives as rom_nom. Doing
        // this after decoding also catches %20 and %2E.
        name.replace(u' ', u'_').replace(u'.', u'_');
        // insert overwrites, which lets the last of a repeated name win; a name without = gets a
        // null string.
        decoded.insert(name, equals < 0 ? QString() : QString::fromUtf8(phpDecode(pair.mid(equals + 1))));
    }
    return decoded;
}

// Holds m_mutex from the first look at the settings to the end, because the iterators into the
// maps must stay valid while the answer is built.
CannedResponse MockScreenScraper::handle(const HttpRequestRecord& request)
{
    const QString endpoint = request.target.section(u'?', 0, 0).mid(apiPath.size());
    const QMap<QString, QString> query = decodeQuery(request.target.section(u'?', 1).toLatin1());

    QMutexLocker lock(&m_mutex);
    // Moves the mark for refused and scripted requests too. With a 1000 ms interval and valid
    // calls at 0, 600 and 1400 ms, the gaps are 600 and 800, so the second and third both get 429.
    const auto previous = std::exchange(m_lastArrival, request.arrival);
    // Scripts come before the key check and don't use up quota.
    if (!m_scripts.empty()) {
        CannedResponse scripted = m_scripts.front();
        m_scripts.pop_front();
        return scripted;
    }
    if (m_outage)
        return plain(*m_outage, "<html><body>Service Unavailable</body></html>");
    QStringList missing;
    for (const QString& key : requiredKeys) {
        if (query.value(key).isEmpty())
            missing.append(key);
    }
    if (!missing.isEmpty())
        return plain(400, "Erreur : champ(s) obligatoire(s) manquant(s) : " + missing.join(u", ").toUtf8());
    const auto account = m_accounts.constFind(query.value(QStringLiteral("ssid")));
    if (query.value(QStringLiteral("devid")) != developerId ||
        query.value(QStringLiteral("devpassword")) != developerPassword || account == m_accounts.constEnd() ||
        account->password != query.value(QStringLiteral("sspassword")))
        return plain(403, "Erreur de login : identifiants incorrects");
    if (m_minimumInterval && previous && request.arrival - *previous < *m_minimumInterval)
        return plain(429, "Trop de requetes : attendez entre deux requetes");
    // Compares before the increment: with a quota of 2, m_answered is 0 and 1 for the requests let
    // through and 2 for the third, which gets 431.
    if (m_quota && m_answered >= *m_quota)
        return plain(431, "Quota journalier atteint");
    // Counts a request that ends in a miss too, but none refused above.
    ++m_answered;
    if (endpoint == QStringLiteral("ssuserInfos.php"))
        return accountAnswer(account.key(), *account);
    if (endpoint == QStringLiteral("jeuInfos.php")) {
        for (const QString& key :
             {QStringLiteral("romnom"), QStringLiteral("rommd5"), QStringLiteral("romsha1")}) {
            const auto game = m_catalogue.constFind({key, query.value(key)});
            // The contains test keeps a game stored under an empty value from matching a request
            // that lacks the key.
            if (query.contains(key) && game != m_catalogue.constEnd()) {
                CannedResponse found =
                    plain(200, R"({"header": {"success": "true"}, "response": {"jeu": )" + *game + "}}");
                found.headers = {{"Content-Type", "application/json; charset=utf-8"}};
                return found;
            }
        }
        if (!m_answers.contains(endpoint) && m_missStatus == 200)
            return plain(200, R"({"header": {"success": "true", "error": ""}, "response": {}})");
    }
    if (const auto body = m_answers.constFind(endpoint); body != m_answers.constEnd()) {
        CannedResponse response = plain(200, *body);
        response.headers = {{"Content-Type", "application/json; charset=utf-8"}};
        return response;
    }
    return plain(404, "Erreur : Jeu non trouvee !");
}

// Called with m_mutex held; locking it here would deadlock, as QMutex is not recursive.
CannedResponse MockScreenScraper::accountAnswer(const QString& username, const Account& account) const
{
    // Qt's JSON objects are values, so response and user are copies; each must be put back into
    // its parent or the account's fields would be lost.
    QJsonObject answer = QJsonDocument::fromJson(m_accountTemplate).object();
    QJsonObject response = answer.value(QStringLiteral("response")).toObject();
    QJsonObject user = response.value(QStringLiteral("ssuser")).toObject();
    user.insert(QStringLiteral("id"), username);
    user.insert(QStringLiteral("niveau"), account.niveau);
    user.insert(QStringLiteral("maxthreads"), account.maxthreads);
    user.insert(QStringLiteral("requeststoday"), account.requeststoday);
    user.insert(QStringLiteral("maxrequestsperday"), account.maxrequestsperday);
    response.insert(QStringLiteral("ssuser"), user);
    answer.insert(QStringLiteral("response"), response);
    CannedResponse ok = plain(200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
    ok.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    return ok;
}
