/*
 * Looks one game up on ScreenScraper, going from the more exact lookups to the looser ones and
 * stopping at the first accepted game. run() puts the whole search under one deadline, and steps()
 * loads the user's credentials and picks the route by system category: disc systems try digests,
 * text search and last-resort names, the others go straight to candidate names. Requests to the
 * lookup endpoint need the developer pair, so takeDeveloperPair() comes before lookupUrl(). Errors
 * about the account, the limits or a cancel leave as exceptions; transfer failures are logged and
 * noted in m_outage, which tryCandidates() consults once its list is used up.
 */
#include "scraper/GameIdentification.h"

#include "core/AppLog.h"
#include "core/PlainText.h"
#include "platform/Delay.h"
#include "platform/HttpPolicy.h"
#include "platform/OffThread.h"
#include "platform/TaskCancelled.h"
#include "scraper/RomDigests.h"
#include "scraper/SSDecodingError.h"
#include "scraper/SSResponse.h"
#include "scraper/SSTransferError.h"
#include "scraper/ScreenScraperConfig.h"
#include "scraper/ScreenScraperError.h"
#include "scraper/ScreenScraperQuery.h"

#include <QRegularExpression>
#include <QTimer>

namespace {

using Kind = ScreenScraperError::Kind;

const QByteArray lookupEndpoint = "jeuInfos.php";
// Kept from the service's first client: its logs know the program by it.
const QByteArray userAgent = "Zorvane/1.0";

QString shown(const QString& name)
{
    return PlainText::traced(name);
}

QString quoted(const QString& name)
{
    return u'\'' + shown(name) + u'\'';
}

// An absent id, an empty one and the text "0" all count as no game.
bool hasUsableId(const SSGame& game)
{
    return game.id && !game.id->isEmpty() && *game.id != u"0";
}

// Keeps the service's order: entries with the ids "0", "" and "42" give the third. A missing
// response, a missing list and a list without a usable id all come back as nullopt; foundIn()
// tells them apart again for its log lines.
std::optional<SSGame> firstAccepted(const SSResponse& answer)
{
    if (!answer.response || !answer.response->jeux)
        return std::nullopt;
    for (const SSGame& game : *answer.response->jeux) {
        if (hasUsableId(game))
            return game;
    }
    return std::nullopt;
}

QString englishTitle(const SSGame& game)
{
    // The first "en" entry decides, even when it carries no text; the title is then "Unknown" and
    // later entries are not looked at.
    if (game.noms) {
        for (const SSLocalizedText& name : *game.noms) {
            if (name.langue == u"en")
                return name.text.value_or(QStringLiteral("Unknown"));
        }
    }
    return QStringLiteral("Unknown");
}

// Has no placeholder, unlike englishTitle(): on nullopt discBased() leaves out its found line but
// still returns the game.
std::optional<QString> englishName(const SSGame& game)
{
    if (game.noms) {
        for (const SSLocalizedText& name : *game.noms) {
            if (name.langue == u"en")
                return name.text;
        }
    }
    return std::nullopt;
}

// The code the platform's URL loading gives a transient failure, for the retry line.
std::optional<int> transientCode(const SSTransferError& error)
{
    // The result also decides the retry: a kind with a code gets one second try in
    // fetchWithRetry(), a kind without one is thrown on at once.
    switch (error.kind()) {
    case SSTransferError::Kind::timedOut:
        return -1001;
    case SSTransferError::Kind::hostNotFound:
        return -1003;
    case SSTransferError::Kind::cannotConnect:
        return -1004;
    case SSTransferError::Kind::connectionLost:
        return -1005;
    case SSTransferError::Kind::tls:
    case SSTransferError::Kind::redirectRefused:
    case SSTransferError::Kind::tooManyRedirects:
    case SSTransferError::Kind::tooLarge:
    case SSTransferError::Kind::other:
        break;
    }
    return std::nullopt;
}

// Failures that end the identification: the account, the service's limits, a cancel.
bool endsTheSearch(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TaskCancelled&) {
        return true;
    } catch (const ScreenScraperError& error) {
        switch (error.kind()) {
        case Kind::invalidCredentials:
        case Kind::notAuthenticated:
        case Kind::rateLimitExceeded:
        case Kind::dailyQuotaExceeded:
        case Kind::missingDeveloperCredentials:
        case Kind::serviceNotAnswering:
            return true;
        // The remaining service errors leave the fallbacks open: the caller logs them and goes on
        // to its next step.
        default:
            return false;
        }
    } catch (...) {
        return false;
    }
}

QString describe(const std::exception_ptr& failure)
{
    // Handlers are tried in order, so the two types with their own description() stand before the
    // general std::exception.
    try {
        std::rethrow_exception(failure);
    } catch (const ScreenScraperError& error) {
        return error.description();
    } catch (const SSTransferError& error) {
        return error.description();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// The error for a status that ends the identification, logged; none for any other status.
std::optional<ScreenScraperError> statusError(int status)
{
    // Statuses such as 404 and 500 give no error here. judge() takes the first as the end of the
    // search and the second as one failed try.
    if (status == 401 || status == 403) {
        consoleLine(QStringLiteral("⚠️ HTTP %1: Invalid credentials").arg(status));
        return ScreenScraperError(Kind::invalidCredentials);
    }
    if (status == 429) {
        consoleLine(QStringLiteral("⏸️ HTTP 429 - Rate limit exceeded"));
        return ScreenScraperError(Kind::rateLimitExceeded);
    }
    if (status == 431) {
        consoleLine(QStringLiteral("🚫 HTTP 431 - Daily quota exceeded"));
        return ScreenScraperError(Kind::dailyQuotaExceeded);
    }
    return std::nullopt;
}

} // namespace

// m_names is built from m_input, which has already taken over the moved argument, so m_input must
// stay declared before m_names in the class. The session starts null and is made in steps().
GameIdentification::GameIdentification(std::shared_ptr<ScreenScraperAPI> client, GameLookupInput input,
                                       int systemID, ScreenScraperAccountType accountType,
                                       QString preferredLanguage, CancelToken cancel)
    : m_client(std::move(client)), m_input(std::move(input)), m_names(LookupNames::of(m_input)),
      m_systemID(systemID), m_category(categorize(systemID)), m_accountType(accountType),
      m_language(std::move(preferredLanguage)), m_cancel(std::move(cancel)),
      m_session(nullptr, [](HttpTransferSession* session) {
          // Never deleted inside one of its transfers' callbacks.
          if (session)
              session->deleteLater();
      })
{
}

GameIdentification::~GameIdentification() = default;

QString GameIdentification::elapsed() const
{
    // Seconds with two decimals: 1234 ms reads "1.23". The clock is started at the top of steps().
    return QString::number(double(m_clock.elapsed()) / 1000.0, 'f', 2);
}

QCoro::Task<std::optional<SSGame>> GameIdentification::run()
{
    // One deadline for the whole identification: its own token stops every step, and the caller's
    // cancel is passed on to it.
    const CancelToken caller = m_cancel;
    // The steps watch m_cancel alone, so replacing it lets the deadline stop them without
    // cancelling the caller's own token.
    m_cancel = CancelToken();
    QTimer deadline;
    deadline.setSingleShot(true);
    bool expired = false;
    QObject::connect(&deadline, &QTimer::timeout, &deadline, [this, &expired] {
        // Set before the cancel, so that the flag is already true when TaskCancelled reaches the
        // handler below.
        expired = true;
        m_cancel.cancel();
    });
    caller.onCancel(&deadline, [stop = m_cancel] { stop.cancel(); });
    const std::chrono::milliseconds limit = m_client->requests().timings().identificationDeadline;
    deadline.start(limit);
    try {
        std::optional<SSGame> game = co_await steps();
        co_return game;
    } catch (const TaskCancelled&) {
        // A caller's cancel is passed on as a cancel, even when the deadline has run out as well.
        // Only a stop by the deadline alone goes on to the networkError below, so the caller can
        // tell a slow service from its own cancel.
        if (!expired || caller.isCancelled())
            throw;
    }
    // Whole seconds show without decimals: 2000 ms reads "2" and 1500 ms reads "1.5".
    const QString seconds = QString::number(double(limit.count()) / 1000.0);
    consoleLine(QStringLiteral("⏱️ [Deadline] file=") + quoted(m_input.name()) +
                QStringLiteral(" stopped after ") + seconds + u's');
    throw ScreenScraperError::networkError(QStringLiteral("The game identification took longer than ") +
                                           seconds + QStringLiteral(" s."));
}

QCoro::Task<std::optional<SSGame>> GameIdentification::steps()
{
    m_clock.start();
    consoleLine(QStringLiteral("🔍 [Search] file=") + quoted(m_input.name()) +
                QStringLiteral(" systemID=%1").arg(m_systemID));
    consoleLine(QStringLiteral("📂 [Category] ") + systemCategoryName(m_category));
    const auto user = co_await ScreenScraperConfig::userCredentials();
    if (!user)
        throw ScreenScraperError(Kind::notAuthenticated);
    m_user = *user;
    const auto& profile = m_client->userProfile();
    // A known profile decides alone: with maxthreads 1 the lower level applies even if the account
    // type says higher. The account type counts only while there is no profile. The flag then
    // picks the time-outs and limits in fetch() and the pause between candidates.
    m_higher = profile ? profile->maxthreads > 1 : m_accountType == ScreenScraperAccountType::higher;
    // Its own session: its own connections, released with the call.
    m_session.reset(new HttpTransferSession);

    // Disc systems leave here, before any candidate list is made, and take the developer pair
    // inside their own steps.
    if (m_category == SystemCategory::discBased) {
        std::optional<SSGame> game = co_await discBased();
        co_return game;
    }
    const QStringList candidates = m_names.candidates(m_category);
    switch (m_category) {
    case SystemCategory::arcade:
        consoleLine(QStringLiteral("🎮 [Arcade/Neo Geo] ROMSET mode - Single candidate: ") +
                    quoted(m_names.baseName.toLower()));
        break;
    case SystemCategory::amiga:
        consoleLine(QStringLiteral("💾 [Amiga] %1 candidates (preserving extension)").arg(candidates.size()));
        break;
    // Disc systems have returned above, so this branch runs for cartridge consoles alone.
    case SystemCategory::consoleCart:
    case SystemCategory::discBased:
        consoleLine(QStringLiteral("🎮 [Console] Testing exact name first + 5 regional variants for: ") +
                    quoted(m_names.baseName));
        break;
    }
    // Without the pair lookupUrl() returns nothing, and every candidate would be skipped as an
    // invalid URL.
    co_await takeDeveloperPair();
    std::optional<SSGame> game = co_await tryCandidates(candidates);
    // Reached when a 404 stopped the search or the list ran out; errors that end the
    // identification have been thrown before this line.
    if (!game)
        consoleLine(QStringLiteral("❌ [FinalNotFound] file=") + quoted(m_input.name()) +
                    QStringLiteral(" systemID=%1 [Time: %2s]").arg(m_systemID).arg(elapsed()));
    co_return game;
}

QCoro::Task<> GameIdentification::takeDeveloperPair()
{
    // Loaded once and then kept, so a second call in the same identification costs nothing. A
    // missing pair ends the identification, since no lookup can be built without it.
    if (m_developer)
        co_return;
    m_developer = co_await ScreenScraperConfig::effectiveDeveloperCredentials();
    if (!m_developer)
        throw ScreenScraperError(Kind::missingDeveloperCredentials);
}

// Goes from the file's content to its name: digests, text search, text search without the leading
// article, then lookups by name. Each step runs only if the one before it gave no game and threw
// nothing.
QCoro::Task<std::optional<SSGame>> GameIdentification::discBased()
{
    consoleLine(QStringLiteral("💿 [DiscBased] Will try hash-based search first"));
    // Only a ROM given with its library path is hashed; a typed term never opens a file.
    if (!m_input.isTerm() && !m_input.romPath().isEmpty()) {
        std::optional<SSGame> game = co_await byDigests();
        if (game) {
            consoleLine(QStringLiteral("✅ [Found] Hash match in %1s").arg(elapsed()));
            co_return game;
        }
    }
    consoleLine(QStringLiteral("🔍 [Recherche] Falling back to text search"));
    const QString failed = QStringLiteral("❌ [Recherche] Failed: ");
    std::optional<SSGame> game = co_await textSearch(m_names.normalized, failed);
    if (game) {
        if (const auto name = englishName(*game))
            consoleLine(QStringLiteral("✅ [Found] ") + quoted(*name) +
                        QStringLiteral(" via jeuRecherche in %1s").arg(elapsed()));
        co_return game;
    }
    // Set only for names that have a form without the article; for the others a second search is
    // skipped.
    if (m_names.stripped) {
        consoleLine(QStringLiteral("🔍 [Recherche] Retrying text search without leading article: ") +
                    quoted(*m_names.stripped));
        const QString retryFailed = QStringLiteral("❌ [Recherche] Article-stripped retry failed: ");
        game = co_await textSearch(*m_names.stripped, retryFailed);
        if (game) {
            if (const auto name = englishName(*game))
                consoleLine(QStringLiteral("✅ [Found] ") + quoted(*name) +
                            QStringLiteral(" via jeuRecherche (article-stripped) in %1s").arg(elapsed()));
            co_return game;
        }
    }
    consoleLine(QStringLiteral("🔁 [LastResort] Trying romnom fallback"));
    // A term or a ROM without a path has skipped byDigests(), so the pair may not have been loaded
    // yet.
    co_await takeDeveloperPair();
    const QStringList lastResort = m_names.lastResort();
    game = co_await tryCandidates(lastResort);
    if (!game)
        consoleLine(QStringLiteral("❌ [FinalNotFound] file=") + quoted(m_input.name()) +
                    QStringLiteral(" systemID=%1 [Time: %2s]").arg(m_systemID).arg(elapsed()));
    co_return game;
}

// Returns nullopt both for a file that cannot be read and for digests the service does not know,
// so that discBased() goes on to the text search either way.
QCoro::Task<std::optional<SSGame>> GameIdentification::byDigests()
{
    co_await takeDeveloperPair();
    std::optional<RomDigests> digests;
    try {
        // The worker gets its own copies of the path and the token and never touches this object,
        // which belongs to the GUI thread.
        const QString path = m_input.romPath();
        const CancelToken cancel = m_cancel;
        QCoro::Task<RomDigests> hashing =
            runOffThread([path, cancel] { return RomDigests::of(path, cancel); });
        digests = co_await std::move(hashing);
    } catch (const TaskCancelled&) {
        // Handled ahead of the general handler, so that a cancel during hashing is not logged as
        // an unreadable file and followed by more searches.
        throw;
    } catch (const std::exception& error) {
        consoleLine(QStringLiteral("⚠️ [Hash] Cannot read file for hashing: ") +
                    shown(QString::fromUtf8(error.what())));
    }
    if (!digests)
        co_return std::nullopt;
    consoleLine(QStringLiteral("🔐 [TryHash] md5=") + digests->md5.left(12) + QStringLiteral("... sha1=") +
                digests->sha1.left(12) + QStringLiteral("..."));
    std::optional<SSGame> game;
    std::optional<SSTransferError> transferFailure;
    try {
        const QString md5Key = QStringLiteral("rommd5");
        const QString sha1Key = QStringLiteral("romsha1");
        // SHA-1 is asked only when MD5 was answered without an accepted game. An exception from
        // the first lookup leaves the try block and skips the second.
        game = co_await searchByHash(md5Key, digests->md5);
        if (!game)
            game = co_await searchByHash(sha1Key, digests->sha1);
    } catch (const SSTransferError& error) {
        consoleLine(QStringLiteral("⚠️ [Hash] Lookup by digest failed: ") + error.description());
        transferFailure = error;
    } catch (...) {
        // Account, limit and cancel errors go on to the caller. Others, such as a body that cannot
        // be decoded, end only the digest step.
        if (endsTheSearch(std::current_exception()))
            throw;
        consoleLine(QStringLiteral("⚠️ [Hash] Lookup by digest failed: ") +
                    describe(std::current_exception()));
    }
    // A digest lookup is never retried.
    if (transferFailure)
        m_outage.noteFailure(*transferFailure, false);
    co_return game;
}

// Both strings are taken by value: the coroutine's frame then owns them while it is suspended,
// whatever the caller does with its own.
QCoro::Task<std::optional<SSGame>> GameIdentification::textSearch(QString name, QString failureLine)
{
    std::optional<QList<SSGame>> games;
    std::exception_ptr failure;
    try {
        games = co_await m_client->performGlobalSearch(name, m_systemID, m_language, m_cancel);
    } catch (...) {
        if (endsTheSearch(std::current_exception()))
            throw;
        consoleLine(failureLine + describe(std::current_exception()));
        failure = std::current_exception();
    }
    if (failure)
        noteSearchFailure(failure);
    else
        m_outage.noteAnswer();
    // A failed search and one without hits end alike here; only m_outage has kept the difference.
    if (!games || games->isEmpty())
        co_return std::nullopt;
    co_return games->first();
}

// An error that carries a status is noted by that status. One without a status, or of an unknown
// type, counts as an answer, so only a transfer failure is noted as a failure to reach the
// service.
void GameIdentification::noteSearchFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ScreenScraperError& error) {
        if (error.status())
            m_outage.noteStatus(*error.status());
        else
            m_outage.noteAnswer();
    } catch (const SSTransferError& error) {
        // The search has had its retries.
        m_outage.noteFailure(error, true);
    } catch (...) {
        m_outage.noteAnswer();
    }
}

QByteArray GameIdentification::languageValue() const
{
    // A plain code such as "fr" goes out unchanged; anything else, such as "pt-BR", passes through
    // the query encoder first.
    static const QRegularExpression code(QStringLiteral("^[a-z]{2}$"));
    if (code.match(m_language).hasMatch())
        return m_language.toLatin1();
    return ScreenScraperQuery::encode(m_language);
}

// Gives nullopt when there is no base address or developer pair, or when the finished URL is
// invalid or refused by the policy. Callers then send nothing and treat the lookup as one without
// a game.
std::optional<QUrl> GameIdentification::lookupUrl(const QByteArray& tail) const
{
    const auto base = ScreenScraperQuery::baseUrl();
    if (!base || !m_developer)
        return std::nullopt;
    using ScreenScraperQuery::encode;
    // Names and passwords are encoded one by one, so that a '&' or '=' inside a value does not
    // split the query. The tail is appended as it comes.
    const QByteArray text = base->toEncoded() + lookupEndpoint +
                            "?output=json&devid=" + encode(m_developer->name) +
                            "&devpassword=" + encode(m_developer->password) + "&ssid=" + encode(m_user.name) +
                            "&sspassword=" + encode(m_user.password) +
                            "&softname=Zorvane&systemeid=" + QByteArray::number(m_systemID) + tail;
    // Strict mode makes malformed text an invalid URL, caught by the next check, where the
    // tolerant mode would try to repair it.
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!url.isValid() || !HttpPolicy::isAllowedUrl(url))
        return std::nullopt;
    return url;
}

// Sends one request and leaves every failure to the caller. Needs m_session, which steps()
// creates, and the account level in m_higher.
QCoro::Task<GameIdentification::Answer> GameIdentification::fetch(QUrl url)
{
    const ScreenScraperTimings& timings = m_client->requests().timings();
    HttpTransferRequest request =
        HttpPolicy::request(url, m_higher ? timings.lookupIdleTimeoutHigher : timings.lookupIdleTimeout);
    request.setHeader("User-Agent", userAgent);
    request.setHeader("Accept", "application/json");
    request.setHeader("Accept-Charset", "utf-8");
    Answer answer = co_await m_client->requests().exchange(
        *m_session, request, m_higher ? timings.lookupLimitHigher : timings.lookupLimit, m_cancel);
    co_return answer;
}

// Sends two requests at most. A failure of the second is thrown as it is, so askFor() sees the
// last error and not the first.
QCoro::Task<GameIdentification::Answer> GameIdentification::fetchWithRetry(QUrl url, QString candidate)
{
    try {
        Answer answer = co_await fetch(url);
        co_return answer;
    } catch (const SSTransferError& error) {
        const auto code = transientCode(error);
        if (!code)
            throw;
        consoleLine(QStringLiteral("⏱️ [Retry] Transient network error for ") + quoted(candidate) +
                    QStringLiteral(" (%1) — retrying once").arg(*code));
    }
    // The wait stands after the handler because C++ does not allow co_await inside a catch block.
    co_await Delay::wait(m_client->requests().timings().lookupRetryPause, m_cancel);
    // Checked again after the pause, so that a cancel during it does not lead to another request.
    m_cancel.throwIfCancelled();
    Answer answer = co_await fetch(url);
    co_return answer;
}

QString GameIdentification::masked(const QString& text) const
{
    // The service may echo the request, keys included: hidden before the cut, which could leave
    // a key's start that the hiding no longer knows.
    return shown(ScreenScraperQuery::redactText(
        PlainText::withoutControls(text),
        ScreenScraperQuery::baseParameters(m_developer.value_or(ScreenScraperCredentials{}), m_user)));
}

void GameIdentification::logDecoded(const SSResponse& answer) const
{
    // Absent parts are logged as missing or nil and an empty list as a count of 0, so the log
    // tells the two apart.
    if (!answer.header) {
        consoleLine(QStringLiteral("⚠️ [Decoded] No header in response"));
    } else {
        consoleLine(QStringLiteral("🔍 [Decoded] header.success=") +
                    shown(answer.header->success.value_or(QStringLiteral("nil"))));
        if (answer.header->error && !answer.header->error->isEmpty())
            consoleLine(QStringLiteral("   header.error=") + masked(*answer.header->error));
    }
    if (!answer.response)
        consoleLine(QStringLiteral("   response=nil"));
    else if (!answer.response->jeux)
        consoleLine(QStringLiteral("   response.jeux=nil"));
    else
        consoleLine(QStringLiteral("   response.jeux count=%1").arg(answer.response->jeux->size()));
}

// Asks for the candidates one at a time, in list order, and returns the first game found. Also
// serves as the last resort of the disc route, where m_outage still holds what the digest and text
// steps noted.
QCoro::Task<std::optional<SSGame>> GameIdentification::tryCandidates(QStringList candidates)
{
    const ScreenScraperTimings& timings = m_client->requests().timings();
    const qsizetype count = candidates.size();
    for (qsizetype i = 0; i < count; ++i) {
        // Stays valid across the waits below, as it refers to the list held in this coroutine's
        // own frame.
        const QString& candidate = candidates[i];
        const auto url = lookupUrl("&romnom=" + ScreenScraperQuery::encode(candidate) +
                                   "&romtype=rom&langue=" + languageValue());
        // Nothing was sent, so the next candidate follows without a pause and m_outage is left
        // alone.
        if (!url) {
            consoleLine(QStringLiteral("❌ Invalid URL for: ") + quoted(candidate));
            continue;
        }
        consoleLine(QStringLiteral("🌐 [Try %1/%2] candidate=").arg(i + 1).arg(count) + quoted(candidate) +
                    QStringLiteral(" mode=romnom"));
        QCoro::Task<Attempt> asking = askFor(*url, candidate);
        const Attempt attempt = co_await std::move(asking);
        bool pause = attempt.pause;
        if (attempt.answer) {
            const Verdict verdict = judge(*attempt.answer, candidate);
            // A 404 stops with no game, and the return gives nullopt. It passes by the outage
            // check after the loop, since the service did answer.
            if (verdict.stop || verdict.game)
                co_return verdict.game;
            // Once there is an answer, the verdict's choice replaces the attempt's.
            pause = verdict.pause;
        }
        // There is no pause after the last candidate: three candidates wait twice at most.
        if (pause && i + 1 < count)
            co_await Delay::wait(m_higher ? timings.candidatePauseHigher : timings.candidatePause, m_cancel);
        // Also covers the turns without a pause, so a cancelled search does not ask for the next
        // candidate.
        m_cancel.throwIfCancelled();
    }
    // Reached only with the list used up and no game. m_outage may throw here, so that a service
    // that did not answer is not reported as a game that was not found.
    m_outage.throwIfLastUnanswered();
    co_return std::nullopt;
}

// Only transfer failures are turned into an attempt without an answer. Cancels and service errors
// pass through and end the candidate loop.
QCoro::Task<GameIdentification::Attempt> GameIdentification::askFor(QUrl url, QString candidate)
{
    Attempt attempt;
    std::optional<SSTransferError> failure;
    try {
        attempt.answer = co_await fetchWithRetry(url, candidate);
    } catch (const SSTransferError& error) {
        if (error.kind() == SSTransferError::Kind::timedOut) {
            consoleLine(QStringLiteral("⏱️ Timeout for ") + quoted(candidate));
            // After a time-out the next candidate is asked at once; other transfer failures keep
            // the pause.
            attempt.pause = false;
        } else {
            consoleLine(QStringLiteral("⚠️ Error for ") + quoted(candidate) + QStringLiteral(": ") +
                        error.description());
        }
        failure = error;
    }
    // Failures that reach here have had their retry when one was due.
    if (failure)
        m_outage.noteFailure(*failure, transientCode(*failure).has_value());
    co_return attempt;
}

// Sorts the answer by status, and the order matters: 404 stops quietly, 401, 403, 429 and 431
// throw, any other status but 200 moves on to the next candidate, and only a 200 has its body
// read.
GameIdentification::Verdict GameIdentification::judge(const Answer& answer, const QString& candidate)
{
    Verdict verdict;
    // Without a status there is nothing to judge, so the loop moves on without a pause.
    if (!answer.status) {
        consoleLine(QStringLiteral("⚠️ Invalid response type"));
        verdict.pause = false;
        return verdict;
    }
    const int status = *answer.status;
    consoleLine(QStringLiteral("📥 [Response] HTTP %1 | Size: %2 bytes").arg(status).arg(answer.body.size()));
    if (status == 404) {
        consoleLine(QStringLiteral("❌ [Stop] HTTP 404 - stopping search for category ") +
                    systemCategoryName(m_category));
        // Ends the whole list, not just this candidate: a 404 on the first of six leaves the other
        // five unasked.
        verdict.stop = true;
        return verdict;
    }
    throwIfEnding(status);
    if (status != 200) {
        consoleLine(QStringLiteral("❌ HTTP %1").arg(status));
        // A 500, for example, is noted and the next candidate follows after the pause.
        m_outage.noteStatus(status);
        return verdict;
    }
    // Noted before the body is read: a 200 counts as an answer even if it cannot be decoded or
    // holds no game.
    m_outage.noteAnswer();
    verdict.game = foundIn(answer.body, candidate);
    return verdict;
}

std::optional<SSGame> GameIdentification::foundIn(const QByteArray& body, const QString& candidate) const
{
    // A body that cannot be decoded is logged and counts as no game, so the search goes on to the
    // next candidate.
    std::optional<SSResponse> decoded;
    try {
        decoded = SSResponse::decode(body);
    } catch (const SSDecodingError& error) {
        consoleLine(QStringLiteral("⚠️ Error for ") + quoted(candidate) + QStringLiteral(": ") +
                    QString::fromUtf8(error.what()));
    }
    if (!decoded)
        return std::nullopt;
    logDecoded(*decoded);
    if (auto game = firstAccepted(*decoded)) {
        consoleLine(QStringLiteral("✅ [SUCCESS] Found: ") + quoted(candidate) +
                    QStringLiteral(" | GameID: ") + shown(*game->id));
        consoleLine(QStringLiteral("   Title: ") + shown(englishTitle(*game)));
        consoleLine(QStringLiteral("   Time: %1s").arg(elapsed()));
        return game;
    }
    // Games without a usable id are dropped without a line.
    const bool hasGames = decoded->response && decoded->response->jeux && !decoded->response->jeux->isEmpty();
    const auto& header = decoded->header;
    if (!hasGames) {
        // A 200 can still carry a refusal in its header. It is logged as an API error only when
        // success is the text "false" and there is a message; otherwise the line is a plain miss.
        if (header && header->success == u"false" && header->error && !header->error->isEmpty())
            consoleLine(QStringLiteral("⚠️ [API Error] ") + masked(*header->error));
        else
            consoleLine(QStringLiteral("⚠️ [Miss] candidate=") + quoted(candidate));
    }
    return std::nullopt;
}

void GameIdentification::throwIfEnding(int status) const
{
    if (auto error = statusError(status)) {
        // Status 431 is also noted in the request layer, which belongs to the client and not to
        // this one identification. This must come before the throw.
        if (error->kind() == Kind::dailyQuotaExceeded)
            m_client->requests().noteQuotaSpent();
        throw *error;
    }
}

// Sends a single request, through fetch() and not fetchWithRetry(). Transfer and decoding errors
// are left to byDigests(), which sorts them.
QCoro::Task<std::optional<SSGame>> GameIdentification::searchByHash(QString key, QString digest)
{
    // With the key "rommd5" and the language "fr" the tail reads "&langue=fr&rommd5=" followed by
    // the digest.
    const auto url = lookupUrl("&langue=" + languageValue() + '&' + key.toLatin1() + '=' + digest.toLatin1());
    if (!url)
        co_return std::nullopt;
    const Answer answer = co_await fetch(*url);
    if (!answer.status)
        co_return std::nullopt;
    throwIfEnding(*answer.status);
    m_outage.noteStatus(*answer.status);
    // A 404 is only a miss here, unlike in judge(): the other digest and the text search still get
    // their turn.
    if (*answer.status != 200)
        co_return std::nullopt;
    const SSResponse decoded = SSResponse::decode(answer.body);
    co_return firstAccepted(decoded);
}
