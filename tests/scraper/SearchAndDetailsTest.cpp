/*
 * Runs game search and game details through the API client against a mock service and checks both
 * the outcome and the requests the service recorded. Tests of a single call use runTask; those
 * about overlapping callers use startTask and process events until a condition holds. Together
 * they pin down when callers share a request, which answers mean an empty result and which an
 * error, and how a cancel affects the shared search. Answers have to be set up before the request
 * they are meant for is started.
 */
#include "ServiceFixture.h"

#include "platform/TaskCancelled.h"
#include "scraper/SSTransferError.h"
#include "scraper/ScreenScraperError.h"
#include "support/HangUpServer.h"
#include "support/QStringPrinter.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

namespace {

using Kind = ScreenScraperError::Kind;

QStringList ids(const QList<SSGame>& games)
{
    QStringList result;
    for (const SSGame& game : games)
        result.append(game.id.value_or(QStringLiteral("<none>")));
    return result;
}

// The default body is not JSON, so rows that give only a code show that the status alone decides
// the outcome.
CannedResponse status(int code, const QByteArray& body = "Erreur")
{
    CannedResponse response;
    response.status = code;
    response.body = body;
    return response;
}

// The raw value must be one that ConsoleType knows, because the result is dereferenced unchecked.
ConsoleType console(const char* rawValue)
{
    return *ConsoleType::fromRawValue(QString::fromLatin1(rawValue));
}

class SearchAndDetailsTest : public ServiceFixture {
  protected:
    // Fixes the language and defaults the system, so tests name only what they vary. The token is
    // passed by value, yet cancel() on the caller's own token still reaches the search; the cancel
    // tests depend on that. The default token is one nobody cancels.
    QCoro::Task<QList<SSGame>> search(const QString& name, int systemID = 57, CancelToken cancel = {})
    {
        return client->performGlobalSearch(name, systemID, QStringLiteral("it"), cancel);
    }
};

} // namespace

TEST_F(SearchAndDetailsTest, IdenticalSearchesInFlightShareOneRequest)
{
    // This one answer serves all the searches below, unlike script(), whose answer is meant for
    // one request.
    service.answer(QStringLiteral("jeuRecherche.php"),
                   R"({"response": {"jeux": [{"id": "8"}, {"id": "9"}]}})");
    StdoutCapture output;
    // All three start before events are processed here, so the second meets the first still in
    // flight. The third differs only in its system and needs a request of its own: three callers,
    // two calls.
    const auto first = startTask(search(QStringLiteral("sonic")));
    const auto second = startTask(search(QStringLiteral("sonic")));
    const auto otherSystem = startTask(search(QStringLiteral("sonic"), 1));
    processEventsUntil([&] { return first->done && second->done && otherSystem->done; }, 10000);
    const QString log = QString::fromUtf8(output.text());
    ASSERT_TRUE(first->value && second->value && otherSystem->value);
    EXPECT_EQ(ids(*first->value), (QStringList{"8", "9"}));
    EXPECT_EQ(ids(*second->value), (QStringList{"8", "9"}));
    const auto calls = service.calls(QStringLiteral("jeuRecherche.php"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].query.value(QStringLiteral("recherche")), QStringLiteral("sonic"));
    EXPECT_EQ(calls[0].query.value(QStringLiteral("langue")), QStringLiteral("it"));
    // The key joins system and name, which is why the search on system 1 did not match.
    EXPECT_TRUE(log.contains(QStringLiteral("⏳ [GlobalSearch] Already in progress for '57:sonic'")));

    // Once it has ended, the same search asks again.
    ASSERT_TRUE(runTask(search(QStringLiteral("sonic")))->value);
    EXPECT_EQ(service.calls(QStringLiteral("jeuRecherche.php")).size(), 3);
}

// Separates an answer that holds no game, which gives an empty list, from a refusal, which is
// thrown. A 404 belongs to the first group.
TEST_F(SearchAndDetailsTest, EmptyOnlyWhenTheServiceHasNoGame)
{
    struct Case {
        const char* name;
        CannedResponse answer;
        std::optional<QStringList> games; // nullopt: thrown
        // Read only when games is nullopt, so rows that expect a list leave the default.
        Kind kind = Kind::apiError;
    };
    // In the third row four games go in and only "6" comes out: a game whose id is missing or "0"
    // is dropped. Dropping every game is still a success with an empty list.
    const std::vector<Case> cases{
        {"jeux", status(200, R"({"response": {"jeux": [{"id": "3"}, {"id": "4"}]}})"), QStringList{"3", "4"}},
        {"jeu", status(200, R"({"response": {"jeu": {"id": "5"}}})"), QStringList{"5"}},
        {"games without a usable id",
         status(200, R"({"response": {"jeux": [{}, {"id": "0"}, {"id": ""}, {"id": "6"}]}})"),
         QStringList{"6"}},
        {"one empty game", status(200, R"({"response": {"jeux": [{}]}})"), QStringList{}},
        {"no response", status(200, R"({"header": {"success": "true"}})"), QStringList{}},
        {"404", status(404, "Erreur : Jeu non trouvee !"), QStringList{}},
        {"429", status(429), std::nullopt, Kind::rateLimitExceeded},
        {"431", status(431), std::nullopt, Kind::dailyQuotaExceeded},
        {"500", status(500), std::nullopt, Kind::apiError},
        {"403", status(403), std::nullopt, Kind::invalidCredentials},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new client for each row keeps anything the previous one remembered, for instance after
        // a 429, out of this result.
        client = ScreenScraperAPI::create(scaledTimings());
        service.script(c.answer);
        const auto outcome = runTask(search(QStringLiteral("zelda")));
        ASSERT_TRUE(outcome->done);
        if (c.games) {
            ASSERT_TRUE(outcome->value);
            EXPECT_EQ(ids(*outcome->value), *c.games);
        } else {
            // errorAs yields nothing for an error of another type, so the type is settled before
            // the kind is compared.
            const auto error = outcome->errorAs<ScreenScraperError>();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), c.kind);
        }
    }
}

// Covers two failures that must not pass for an empty result: no connection at all, and a 200
// whose body is not JSON.
TEST_F(SearchAndDetailsTest, FailuresWithoutAnAnswerAreThrown)
{
    // A port where nobody listens: every attempt is refused at once.
    HangUpServer closed;
    ASSERT_TRUE(closed.listen());
    // Read while the server still listens; once it is closed, the number leads nowhere.
    const quint16 port = closed.port();
    closed.close();
    // The address is a preference that the existing client follows, so the test can switch it to
    // the closed port and back without creating another client.
    AppPrefs::setValue(ScreenScraperQuery::baseUrlKey, QStringLiteral("http://127.0.0.1:%1/api2/").arg(port));
    // A refused connection counts as retryable, so the error surfaces only after the attempts are
    // used up. That is why this call gets its own limit.
    const auto outcome = runTask(search(QStringLiteral("zelda")), 20000);
    const auto error = outcome->errorAs<SSTransferError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), SSTransferError::Kind::cannotConnect);

    // Has to happen before the second half, or the scripted page would never be requested.
    AppPrefs::setValue(ScreenScraperQuery::baseUrlKey, service.baseUrl());
    service.script(status(200, "<html>not json</html>"));
    EXPECT_TRUE(runTask(search(QStringLiteral("zelda")))->error);
}

// Search and details must report the same kind for the same missing credential, and must do so
// before sending a request.
TEST_F(SearchAndDetailsTest, MissingCredentialsAreNamedForWhatIsMissing)
{
    struct Case {
        const char* name;
        std::function<void()> remove;
        Kind kind;
    };
    const std::vector<Case> cases{
        {"no stored user", [] { runTask(ScreenScraperConfig::deleteUserCredentials()); },
         Kind::notAuthenticated},
        {"no developer pair", [] { BuiltInDeveloperPair::replaceForTesting(std::nullopt); },
         Kind::missingDeveloperCredentials},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.remove();
        for (const bool details : {false, true}) {
            const auto error =
                details ? runTask(client->getGameDetails(1, console("nes")))->errorAs<ScreenScraperError>()
                        : runTask(search(QStringLiteral("zelda")))->errorAs<ScreenScraperError>();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), c.kind);
        }
        // Both credentials are put back after each row. The second row then lacks only the
        // developer pair, so its error has a single cause.
        storeUser(QStringLiteral("alice"), QString::fromUtf8(password));
        BuiltInDeveloperPair::replaceForTesting(
            ScreenScraperCredentials{MockScreenScraper::developerId, MockScreenScraper::developerPassword});
    }
    EXPECT_TRUE(service.calls(QStringLiteral("jeuRecherche.php")).isEmpty());
    EXPECT_TRUE(service.calls(QStringLiteral("jeu.php")).isEmpty());
}

// Two callers share one search, and cancelling the first must end its wait without disturbing the
// second.
TEST_F(SearchAndDetailsTest, ACancelEndsTheWaitOfOneCaller)
{
    CannedResponse slow = status(200, R"({"response": {"jeux": [{"id": "8"}]}})");
    // Holds the answer back until releaseStalled(), so both callers are certain to be waiting when
    // the cancel comes.
    slow.stallAfter = 0;
    service.script(slow);
    CancelToken cancel;
    const auto cancelled = startTask(search(QStringLiteral("sonic"), 57, cancel));
    const auto other = startTask(search(QStringLiteral("sonic")));
    // Waits until the service has seen the request, so the cancel hits a search that is really
    // under way.
    ASSERT_TRUE(
        processEventsUntil([&] { return !service.calls(QStringLiteral("jeuRecherche.php")).isEmpty(); }));
    cancel.cancel();
    processEventsUntil([&] { return cancelled->done; });
    EXPECT_TRUE(cancelled->errorAs<TaskCancelled>());
    // Shows that the shared request survived: the second caller is neither finished nor failed,
    // and gets its game after the release.
    EXPECT_FALSE(other->done);
    service.releaseStalled();
    processEventsUntil([&] { return other->done; });
    ASSERT_TRUE(other->value);
    EXPECT_EQ(ids(*other->value), QStringList{"8"});
}

// The counterpart of the test above. With no caller left the search must be given up, or a later
// one with the same key would join the stalled request and never finish.
TEST_F(SearchAndDetailsTest, TheSearchStopsWhenItsLastCallerCancels)
{
    CannedResponse slow = status(200, R"({"response": {"jeux": [{"id": "8"}]}})");
    slow.stallAfter = 0;
    service.script(slow);
    CancelToken cancel;
    const auto cancelled = startTask(search(QStringLiteral("sonic"), 57, cancel));
    // The first request must have taken the stalled answer before the next one is scripted, so
    // that each answer goes to its intended request.
    ASSERT_TRUE(
        processEventsUntil([&] { return !service.calls(QStringLiteral("jeuRecherche.php")).isEmpty(); }));
    cancel.cancel();
    ASSERT_TRUE(processEventsUntil([&] { return cancelled->done; }));
    EXPECT_TRUE(cancelled->errorAs<TaskCancelled>());

    // The stalled answer is never released: only a new request can answer this one.
    service.script(status(200, R"({"response": {"jeux": [{"id": "9"}]}})"));
    const auto later = runTask(search(QStringLiteral("sonic")));
    ASSERT_TRUE(later->value);
    EXPECT_EQ(ids(*later->value), QStringList{"9"});
    EXPECT_EQ(service.calls(QStringLiteral("jeuRecherche.php")).size(), 2);
}

// Of several games the first is returned. An empty list and a 404 both become gameNotFound here,
// where a search would give an empty list.
TEST_F(SearchAndDetailsTest, DetailsOfOneGame)
{
    struct Case {
        const char* name;
        const char* console;
        CannedResponse answer;
        // The systemeid expected in the request: nes sends 3, and openbor, which has no id of its
        // own, sends 75.
        const char* systemID;
        std::optional<QString> game; // nullopt: gameNotFound
    };
    const std::vector<Case> cases{
        {"first of several", "nes", status(200, R"({"response": {"jeu": [{"id": "12"}, {"id": "13"}]}})"),
         "3", QStringLiteral("12")},
        {"system without an id", "openbor", status(200, R"({"response": {"jeu": {"id": "14"}}})"), "75",
         QStringLiteral("14")},
        {"no games", "nes", status(200, R"({"response": {"jeu": []}})"), "3", std::nullopt},
        {"404", "nes", status(404), "3", std::nullopt},
    };
    // Scripted answers go to the next request, whatever it asks: the profile comes first.
    ASSERT_TRUE(runTask(client->loadUserProfile())->value);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.script(c.answer);
        const auto outcome = runTask(client->getGameDetails(12, console(c.console)));
        ASSERT_FALSE(service.calls(QStringLiteral("jeu.php")).isEmpty());
        // The service keeps the calls of earlier rows, so the last one belongs to this row. The
        // check above makes sure there is one.
        const auto call = service.calls(QStringLiteral("jeu.php")).last();
        EXPECT_EQ(call.query.value(QStringLiteral("gameid")), QStringLiteral("12"));
        EXPECT_EQ(call.query.value(QStringLiteral("systemeid")), QString::fromLatin1(c.systemID));
        if (c.game) {
            ASSERT_TRUE(outcome->value);
            // The returned id is not matched against the requested one: the second row asks for 12
            // and accepts 14.
            EXPECT_EQ(outcome->value->id, c.game);
        } else {
            const auto error = outcome->errorAs<ScreenScraperError>();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), Kind::gameNotFound);
        }
    }
    // The only profile request is the one made before the loop. Had a details call loaded it
    // again, that request would have used up the answer scripted for jeu.php.
    EXPECT_EQ(service.calls(QStringLiteral("ssuserInfos.php")).size(), 1);
}
