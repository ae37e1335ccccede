/*
 * Holds the state of the scraper screen (account, options, run progress, search by hand) and turns
 * user actions into coroutines that write their outcome back through setters. A download or a
 * search first waits until the stored account has been looked up, and needs a login. Reports of a
 * run reach the progress list through applyProgressReport(), which hands large additions to a
 * worker thread. Members may be gone after a co_await, so a coroutine tests a QPointer to the view
 * model before it touches them again. Counters of account changes, runs and progress lists let
 * late answers be recognised and dropped.
 */
#include "scraper/ScreenScraperViewModel.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/FileSystemActor.h"
#include "library/GameLibraryManager.h"
#include "media/CoverResolver.h"
#include "media/MediaInstallError.h"
#include "platform/LocalFileSystem.h"
#include "platform/OffThread.h"
#include "scraper/AccountQuota.h"
#include "scraper/ApplyInfoUpdate.h"
#include "scraper/GameLookupInput.h"
#include "scraper/ScreenScraperAPI.h"
#include "scraper/ScreenScraperConfig.h"
#include "scraper/ScreenScraperDownloader.h"
#include "scraper/ScreenScraperError.h"
#include "scraper/ScreenScraperMediaPipeline.h"
#include "scraper/ScreenScraperSystemMapper.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <type_traits>
#include <utility>

namespace {

// Stands in for the system number when the mapper knows no alias of the detected console, so a
// search by hand still goes out.
constexpr int unknownSystemID = 75;

// The user text of whatever a scrape step threw.
QString describe(const std::exception_ptr& error)
{
    // The error is rethrown only to sort it by type. The pointer must not be null, as rethrowing a
    // null one is undefined; callers come here only after they have caught something.
    try {
        std::rethrow_exception(error);
    } catch (const ScreenScraperError& e) {
        return e.description();
    } catch (const MediaInstallError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    // Reached when the thrown object is of none of the types above, so there is no text to take
    // from it.
    return QStringLiteral("Unknown error");
}

// Detection is given the file system, so it runs on a worker thread. The lambda owns a copy of the
// path and depends on nothing of the caller's.
QCoro::Task<std::optional<ConsoleType>> detectConsole(QString rom)
{
    return runOffThread([rom] { return ConsoleType::detectConsole(rom, FileSystemActor::shared()); });
}

// A ScreenScraper game id: digits only, within an int.
std::optional<int> gameIDNumber(const std::optional<QString>& id)
{
    if (!id || id->isEmpty())
        return std::nullopt;
    // toInt() alone would also take a sign, so "-12" has to be turned away here.
    if (!std::all_of(id->cbegin(), id->cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    // Digits can still be too many: "99999999999" does not fit an int, ok stays false and the id
    // counts as missing.
    bool ok = false;
    const int value = id->toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Two absent games are equal, and two present ones are compared by their JSON form, so a
// difference that toJson() does not write counts as none.
bool sameGame(const std::optional<Game>& a, const std::optional<Game>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || a->toJson() == b->toJson();
}

// Only these five fields decide. setUserInfo() relies on this to keep quiet when a refresh brings
// the same account again, while a changed count of today's requests is enough to announce it.
bool sameUser(const std::optional<SSUser>& a, const std::optional<SSUser>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->id == b->id && a->niveau == b->niveau && a->maxthreads == b->maxthreads &&
                  a->requeststoday == b->requeststoday && a->maxrequestsperday == b->maxrequestsperday);
}

// Both box pictures serve as the game's one cover, so installMedia() stores either of them in the
// same field.
bool isCover(SSMediaType type)
{
    return type == SSMediaType::boxFront || type == SSMediaType::box3D;
}

// The full record when the result's id leads to one; the result itself otherwise.
QCoro::Task<SSGame> fullRecord(std::shared_ptr<ScreenScraperAPI> api, SSGame result, QString rom)
{
    // Begins as the search result and is replaced only when the details arrive. An id that is not
    // a number, an unknown console or a failed request therefore all leave the result in place.
    SSGame record = result;
    if (const std::optional<int> id = gameIDNumber(result.id)) {
        const std::optional<ConsoleType> console = co_await detectConsole(rom);
        if (console) {
            try {
                record = co_await api->getGameDetails(*id, *console);
            } catch (...) {
                // The search result serves as well.
            }
        }
    }
    co_return record;
}

// What installing a result's media left: the game with its new cover and video paths, and how
// many files went in.
struct InstalledMedia {
    Game game;
    qsizetype installed = 0;
};

// Installs each offered medium for the game; a failure is logged and skipped. None when the view
// model went meanwhile.
QCoro::Task<std::optional<InstalledMedia>> installMedia(QPointer<ScreenScraperViewModel> self,
                                                        std::shared_ptr<ScreenScraperAPI> api,
                                                        QMap<SSMediaType, QUrl> urls, Game start)
{
    // The game starts as an exact copy of `start`; storeManualResult() later compares the two to
    // see which paths this apply has changed.
    InstalledMedia media{start, 0};
    for (auto it = urls.cbegin(); it != urls.cend(); ++it) {
        std::optional<QString> path;
        // The failure is carried out of the handler so that the test for a vanished view model
        // comes first, whether the download worked or not.
        std::exception_ptr failure;
        try {
            path = co_await ScreenScraperMediaPipeline::downloadAndInstall(
                api, it.value(), start.id, start.rom, it.key(), true, LocalFileSystem::shared());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return std::nullopt;
        if (failure) {
            consoleLine(QStringLiteral("⚠️ Failed to download ") + SSMediaTypes::rawValue(it.key()) +
                        QStringLiteral(": ") + describe(failure));
            continue;
        }
        ++media.installed;
        // The map is walked in key order, so when both cover kinds were installed the one with the
        // greater key gives the game its cover.
        if (isCover(it.key()))
            media.game.immagine = path;
        else if (it.key() == SSMediaType::video)
            media.game.video = path;
    }
    co_return media;
}

// The two box pictures count as one "Cover": a front box, a 3D box and a video give "✅ Downloaded:
// Cover, Video".
QString downloadedSummary(const GameDownloadProgress& entry)
{
    QStringList names;
    if (entry.mediaDownloaded.contains(SSMediaType::boxFront) ||
        entry.mediaDownloaded.contains(SSMediaType::box3D))
        names.append(QStringLiteral("Cover"));
    if (entry.mediaDownloaded.contains(SSMediaType::wheel))
        names.append(QStringLiteral("Wheel"));
    if (entry.mediaDownloaded.contains(SSMediaType::video))
        names.append(QStringLiteral("Video"));
    if (entry.infoUpdated)
        names.append(QStringLiteral("Info"));
    return QStringLiteral("✅ Downloaded: ") + names.join(QStringLiteral(", "));
}

} // namespace

// m_api takes its timings from m_environment, as the parameter has already been moved from.
// m_environment must therefore stay declared before m_api, since members are initialised in the
// order of their declaration.
ScreenScraperViewModel::ScreenScraperViewModel(GameLibraryManager* libraryManager, Environment environment,
                                               QObject* parent)
    : QObject(parent), m_library(libraryManager), m_environment(std::move(environment)),
      m_api(ScreenScraperAPI::create(m_environment.timings))
{
    // The stored name and developer id go straight into the members without a signal, because
    // nothing can be connected to an object still under construction.
    const QMap<QString, QString> store = ScreenScraperConfig::loadStore();
    if (const auto name = store.constFind(ScreenScraperConfig::usernameKey); name != store.constEnd())
        m_username = *name;
    if (const auto id = store.constFind(ScreenScraperConfig::developerIdKey); id != store.constEnd())
        m_devID = *id;
    // The task is dropped on purpose of the call: a QCoro task starts at once and runs on without
    // its handle. Whoever needs the answer waits in untilAccountChecked().
    checkStoredAccount();
}

ScreenScraperViewModel::~ScreenScraperViewModel() = default;

// MARK: Account

QCoro::Task<> ScreenScraperViewModel::checkStoredAccount()
{
    QPointer<ScreenScraperViewModel> self(this);
    // Remembers the state of the account when the question was asked. If a login or logout raises
    // the counter during the wait, say from 0 to 1, the stored answer is out of date and must not
    // overwrite the newer state.
    const quint64 change = m_accountChange;
    const bool stored = co_await ScreenScraperConfig::hasUserCredentials();
    if (!self)
        co_return;
    if (m_accountChange == change)
        setAuthenticated(stored);
    // Set even when the answer was dropped, because waiting coroutines resume on this signal. It
    // comes after setAuthenticated() so that they read a settled login state.
    assign(m_accountChecked, true, &ScreenScraperViewModel::isAccountCheckedChanged);
}

QCoro::Task<> ScreenScraperViewModel::untilAccountChecked()
{
    // The flag goes from false to true and is not reset, so waiting for the signal once it is true
    // would never end.
    if (!m_accountChecked)
        co_await qCoro(this, &ScreenScraperViewModel::isAccountCheckedChanged);
}

// True means both that the user is logged in and that the view model still exists, so callers can
// go on using members right after it. `refuse` may capture the view model, as it is called only
// after the QPointer test; an empty function makes the refusal silent.
QCoro::Task<bool> ScreenScraperViewModel::loggedInOnceChecked(std::function<void(const QString&)> refuse)
{
    QPointer<ScreenScraperViewModel> self(this);
    co_await untilAccountChecked();
    if (!self)
        co_return false;
    if (!m_isAuthenticated) {
        if (refuse)
            refuse(QStringLiteral("Please login first"));
        co_return false;
    }
    co_return true;
}

QCoro::Task<> ScreenScraperViewModel::refreshAuthStatus()
{
    QPointer<ScreenScraperViewModel> self(this);
    // Nobody asked for this refresh by hand, so a missing login ends it without a message.
    QCoro::Task<bool> checking = loggedInOnceChecked({});
    if (!co_await std::move(checking))
        co_return;
    const std::optional<ScreenScraperCredentials> stored = co_await ScreenScraperConfig::userCredentials();
    if (!self)
        co_return;
    // Without a stored pair the name saved in the configuration is used, together with an empty
    // password.
    const QString name =
        stored ? stored->name : ScreenScraperConfig::loadStore().value(ScreenScraperConfig::usernameKey);
    const QString storedPassword = stored ? stored->password : QString();
    // The local shared pointer keeps the API object alive during the request even when the view
    // model is destroyed meanwhile.
    const std::shared_ptr<ScreenScraperAPI> api = m_api;
    std::optional<SSUser> user;
    try {
        user = co_await api->verifyCredentials(name, storedPassword);
    } catch (...) {
        // A refresh that fails leaves the account as it was.
    }
    // `user` is empty after a failed request, and then the figures already shown stay.
    if (self && user)
        applyAccountRecord(*user);
}

// Goes in a fixed order: save a typed developer pair, make sure some developer pair exists, let
// the service check the account, store it, and only then mark the user as logged in. A failure at
// one step sets the error and ends the login there.
QCoro::Task<> ScreenScraperViewModel::login()
{
    QPointer<ScreenScraperViewModel> self(this);
    setAuthError(std::nullopt);
    if (m_username.isEmpty() || m_password.isEmpty()) {
        setAuthError(QStringLiteral("Please enter username and password"));
        co_return;
    }
    // Copies, because the input fields can be edited during the waits below. The pair that is
    // stored at the end must be the pair the service has checked.
    const QString username = m_username;
    const QString typedPassword = m_password;
    // A developer pair is saved only when both halves are filled in, and before the lookup below,
    // so that the lookup can find it. With a blank half the lookup works with what was there
    // before.
    if (!m_devID.isEmpty() && !m_devPassword.isEmpty()) {
        const SecretStore::Outcome saved =
            co_await ScreenScraperConfig::saveDeveloperCredentials(m_devID, m_devPassword);
        if (!self)
            co_return;
        if (!saved.ok()) {
            setAuthError(QStringLiteral("Could not save the developer credentials: ") + saved.message,
                         saved.status);
            co_return;
        }
    }
    const std::optional<ScreenScraperCredentials> developer =
        co_await ScreenScraperConfig::effectiveDeveloperCredentials();
    if (!self)
        co_return;
    if (!developer) {
        setAuthError(QStringLiteral("This build has no ScreenScraper developer credentials. Enter a "
                                    "devid/devpassword pair to continue."));
        co_return;
    }

    // The developer pair itself is not handed on; from here it matters only that one exists.
    const std::shared_ptr<ScreenScraperAPI> api = m_api;
    std::optional<SSUser> user;
    std::exception_ptr failure;
    try {
        user = co_await api->verifyCredentials(username, typedPassword);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        const QString description = describe(failure);
        setAuthError(description);
        consoleLine(QStringLiteral("❌ ScreenScraper login failed: ") + description);
        co_return;
    }

    // Stored only now that the service has accepted the pair, so a mistyped password never
    // replaces a stored one. If storing fails, the login state stays as it was.
    const SecretStore::Outcome saved =
        co_await ScreenScraperConfig::saveUserCredentials(username, typedPassword);
    if (!self)
        co_return;
    if (!saved.ok()) {
        setAuthError(QStringLiteral("Failed to save credentials"), saved.status);
        co_return;
    }
    // Makes a checkStoredAccount() that is still waiting drop its answer, which was asked before
    // this login.
    ++m_accountChange;
    setAuthenticated(true);
    // `user` holds a value here, as a thrown error has already ended the login above.
    applyAccountRecord(*user);
}

QCoro::Task<> ScreenScraperViewModel::logout()
{
    QPointer<ScreenScraperViewModel> self(this);
    // Raised before the wait, unlike in login(): a stored-account check that answers while the
    // deletion is running would otherwise log the user in again.
    ++m_accountChange;
    co_await ScreenScraperConfig::deleteUserCredentials();
    if (!self)
        co_return;
    // The shown account is cleared after the deletion has come back. The developer id and password
    // are left alone, since they do not belong to the user's account.
    setAuthenticated(false);
    setUsername(QString());
    setPassword(QString());
    setUserInfo(std::nullopt);
    assign(m_quotaUsed, qint64(0), &ScreenScraperViewModel::quotaUsedChanged);
    assign(m_quotaMax, qint64(0), &ScreenScraperViewModel::quotaMaxChanged);
    assign(m_accountLevel, QStringLiteral("Unknown"), &ScreenScraperViewModel::accountLevelChanged);
}

// Shared by login() and refreshAuthStatus(), so both show the same figures. The service's counts
// are text and are parsed for display; an account without a level shows "Unknown", the text that
// logout() also puts there.
void ScreenScraperViewModel::applyAccountRecord(const SSUser& user)
{
    setUserInfo(user);
    assign(m_quotaUsed, AccountQuota::parseCount(user.requeststoday),
           &ScreenScraperViewModel::quotaUsedChanged);
    assign(m_quotaMax, AccountQuota::parseCount(user.maxrequestsperday),
           &ScreenScraperViewModel::quotaMaxChanged);
    assign(m_accountLevel, user.niveau.value_or(QStringLiteral("Unknown")),
           &ScreenScraperViewModel::accountLevelChanged);
}

void ScreenScraperViewModel::setAuthenticated(bool value)
{
    assign(m_isAuthenticated, value, &ScreenScraperViewModel::isAuthenticatedChanged);
}

void ScreenScraperViewModel::setUsername(const QString& value)
{
    assign(m_username, value, &ScreenScraperViewModel::usernameChanged);
}

void ScreenScraperViewModel::setPassword(const QString& value)
{
    assign(m_password, value, &ScreenScraperViewModel::passwordChanged);
}

void ScreenScraperViewModel::setDevID(const QString& value)
{
    assign(m_devID, value, &ScreenScraperViewModel::devIDChanged);
}

void ScreenScraperViewModel::setDevPassword(const QString& value)
{
    assign(m_devPassword, value, &ScreenScraperViewModel::devPasswordChanged);
}

// Text and status are compared together, so the same message with another status is still
// announced. Both are set before the one signal, so a listener never reads a new text beside an
// old status.
void ScreenScraperViewModel::setAuthError(const std::optional<QString>& value,
                                          std::optional<SecretStore::Status> status)
{
    if (m_authError == value && m_authErrorStatus == status)
        return;
    m_authError = value;
    m_authErrorStatus = status;
    emit authErrorChanged();
}

void ScreenScraperViewModel::setUserInfo(const std::optional<SSUser>& value)
{
    if (sameUser(m_userInfo, value))
        return;
    m_userInfo = value;
    emit userInfoChanged();
}

// MARK: Options

void ScreenScraperViewModel::setDownloadCovers(bool value)
{
    assign(m_downloadCovers, value, &ScreenScraperViewModel::downloadCoversChanged);
}

void ScreenScraperViewModel::setDownloadLogos(bool value)
{
    assign(m_downloadLogos, value, &ScreenScraperViewModel::downloadLogosChanged);
}

void ScreenScraperViewModel::setDownloadVideos(bool value)
{
    assign(m_downloadVideos, value, &ScreenScraperViewModel::downloadVideosChanged);
}

void ScreenScraperViewModel::setDownloadScreenshots(bool value)
{
    assign(m_downloadScreenshots, value, &ScreenScraperViewModel::downloadScreenshotsChanged);
}

void ScreenScraperViewModel::setDownloadFanart(bool value)
{
    assign(m_downloadFanart, value, &ScreenScraperViewModel::downloadFanartChanged);
}

void ScreenScraperViewModel::setDownloadMarquees(bool value)
{
    assign(m_downloadMarquees, value, &ScreenScraperViewModel::downloadMarqueesChanged);
}

void ScreenScraperViewModel::setDownloadManuals(bool value)
{
    assign(m_downloadManuals, value, &ScreenScraperViewModel::downloadManualsChanged);
}

void ScreenScraperViewModel::setUpdateGameInfo(bool value)
{
    assign(m_updateGameInfo, value, &ScreenScraperViewModel::updateGameInfoChanged);
}

void ScreenScraperViewModel::setReplaceExisting(bool value)
{
    assign(m_replaceExisting, value, &ScreenScraperViewModel::replaceExistingChanged);
}

void ScreenScraperViewModel::setPreferredRegion(const QString& value)
{
    assign(m_preferredRegion, value, &ScreenScraperViewModel::preferredRegionChanged);
}

void ScreenScraperViewModel::setPreferredLanguage(const QString& value)
{
    assign(m_preferredLanguage, value, &ScreenScraperViewModel::preferredLanguageChanged);
}

void ScreenScraperViewModel::setSelectedConsole(const std::optional<ConsoleType>& value)
{
    assign(m_selectedConsole, value, &ScreenScraperViewModel::selectedConsoleChanged);
}

void ScreenScraperViewModel::setShowAdvancedMediaOptions(bool value)
{
    assign(m_showAdvancedMediaOptions, value, &ScreenScraperViewModel::showAdvancedMediaOptionsChanged);
}

// One option can stand for two types: covers and videos switched on give three, the front box, the
// 3D box and the video. With all options off the set is empty.
QSet<SSMediaType> ScreenScraperViewModel::selectedMediaTypes() const
{
    QSet<SSMediaType> types;
    if (m_downloadCovers)
        types << SSMediaType::boxFront << SSMediaType::box3D;
    if (m_downloadLogos)
        types << SSMediaType::wheel;
    if (m_downloadVideos)
        types << SSMediaType::video;
    if (m_downloadScreenshots)
        types << SSMediaType::screenshot << SSMediaType::titleScreen;
    if (m_downloadFanart)
        types << SSMediaType::fanart;
    if (m_downloadMarquees)
        types << SSMediaType::marquee;
    if (m_downloadManuals)
        types << SSMediaType::manual;
    return types;
}

// A snapshot of the options, so switching one during a run does not change that run. The region is
// only a preference here; downloadForSingleGame() makes it strict when a cover of one region was
// asked for.
ScreenScraperDownloadOptions ScreenScraperViewModel::downloadOptions() const
{
    ScreenScraperDownloadOptions options;
    options.mediaTypes = selectedMediaTypes();
    options.updateGameInfo = m_updateGameInfo;
    options.overwriteExisting = m_replaceExisting;
    options.preferredRegion = m_preferredRegion;
    options.preferredLanguage = m_preferredLanguage;
    options.strictRegion = false;
    return options;
}

// MARK: Runs

void ScreenScraperViewModel::setIsDownloading(bool value)
{
    assign(m_isDownloading, value, &ScreenScraperViewModel::isDownloadingChanged);
}

void ScreenScraperViewModel::setCanCancel(bool value)
{
    assign(m_canCancel, value, &ScreenScraperViewModel::canCancelChanged);
}

void ScreenScraperViewModel::setOverallProgress(const std::optional<OverallProgress>& value)
{
    assign(m_overallProgress, value, &ScreenScraperViewModel::overallProgressChanged);
}

void ScreenScraperViewModel::setShowError(bool value)
{
    assign(m_showError, value, &ScreenScraperViewModel::showErrorChanged);
}

void ScreenScraperViewModel::setShowSuccess(bool value)
{
    assign(m_showSuccess, value, &ScreenScraperViewModel::showSuccessChanged);
}

// Hides the message before emptying it, so the text does not vanish while it is still on show.
void ScreenScraperViewModel::dismissError()
{
    setShowError(false);
    assign(m_errorMessage, QString(), &ScreenScraperViewModel::errorMessageChanged);
}

void ScreenScraperViewModel::dismissSuccess()
{
    setShowSuccess(false);
    assign(m_successMessage, QString(), &ScreenScraperViewModel::successMessageChanged);
}

void ScreenScraperViewModel::raiseError(const QString& message)
{
    // The text goes in before the flag, so whoever reacts to the flag already reads the new
    // message.
    assign(m_errorMessage, message, &ScreenScraperViewModel::errorMessageChanged);
    setShowError(true);
}

void ScreenScraperViewModel::raiseSuccess(const QString& message)
{
    assign(m_successMessage, message, &ScreenScraperViewModel::successMessageChanged);
    setShowSuccess(true);
}

void ScreenScraperViewModel::clearGameProgress()
{
    // The list gets a new number even when it is empty, because a worker may still be filling rows
    // for it. Those rows then carry an old number and are dropped on return. That coroutine leaves
    // without tidying up, so the flag and the queue are reset here.
    ++m_progressList;
    m_appendingOffThread = false;
    m_waitingProgressRows.clear();
    if (m_gameProgress.isEmpty())
        return;
    m_gameProgress.clear();
    emit gameProgressReset();
    emit gameProgressChanged();
}

void ScreenScraperViewModel::applyProgressReport(const ScreenScraperProgressReport& report)
{
    // The caller keeps this report, so its rows are passed as not owned and each entry is copied.
    setOverallProgress(report.overall);
    placeProgressRows(report.changed, false);
}

void ScreenScraperViewModel::applyProgressReport(ScreenScraperProgressReport&& report)
{
    setOverallProgress(report.overall);
    // Entries may be moved out only when nobody else shares the list's data; writing to a shared
    // list would first copy it whole. This has to be asked before the next line moves the list
    // away.
    const bool owned = report.changed.isDetached();
    placeProgressRows(std::move(report.changed), owned);
}

// Puts a report's rows into the list, either at once or, for a large addition, through a worker.
// `owned` says whether the entries may be moved out of `rows`.
void ScreenScraperViewModel::placeProgressRows(ProgressRows rows, bool owned)
{
    if (rows.isEmpty())
        return;
    // While a worker prepares rows, later reports wait in arrival order. Placed at once, they
    // would change the length the worker counts from, and its older entries would then overwrite
    // newer ones.
    if (m_appendingOffThread) {
        m_waitingProgressRows.append({std::move(rows), owned});
        return;
    }
    // With 100 rows held and a last index of 349, the report adds 349 - 100 + 1 = 250 rows, and
    // that number is held against the threshold.
    const qsizetype oldCount = m_gameProgress.size();
    // Rows come in row order: the last one tells how many the report adds.
    if (rows.constLast().index - oldCount + 1 >= offThreadRows) {
        appendProgressRowsOffThread(std::move(rows), owned);
        return;
    }
    QList<qsizetype> replaced;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const qsizetype index = rows.at(i).index;
        // The list may not have holes. With 3 rows held, index 3 is appended and index 4 may
        // follow, but index 5 straight after index 3 is skipped. The size is read anew each time
        // because it grows in this loop.
        if (index < 0 || index > m_gameProgress.size())
            continue;
        GameDownloadProgress& slot =
            index == m_gameProgress.size() ? m_gameProgress.emplaceBack() : m_gameProgress[index];
        if (owned)
            slot = std::move(rows[i].entry);
        else
            slot = rows.at(i).entry;
        // Only rows that were there before the report count as replaced; new ones are announced
        // together as inserted.
        if (index < oldCount)
            replaced.append(index);
    }
    announceProgressRows(std::move(replaced), oldCount);
}

QCoro::Task<> ScreenScraperViewModel::appendProgressRowsOffThread(ProgressRows rows, bool owned)
{
    // A list of this size is tens of megabytes: made, filled and freed on a worker thread, it
    // only changes hands here.
    struct Built {
        QList<GameDownloadProgress> appended;
        ProgressRows inPlace; // rows of the list as it stood
    };
    // Everything the worker needs is moved into or shared with its lambda, which never touches the
    // view model. The list itself changes only after the wait.
    QPointer<ScreenScraperViewModel> self(this);
    const quint64 list = m_progressList;
    const qsizetype oldCount = m_gameProgress.size();
    // Set before the wait, so that placeProgressRows() queues reports from now on. It also keeps
    // oldCount true until the worker is done, unless the list is cleared.
    m_appendingOffThread = true;
    const auto built = std::make_shared<Built>();
    auto fill = [built, rows = std::move(rows), owned, oldCount]() mutable {
        // Reserves no more than can be appended. For ten rows with the indexes 2 to 11 and 8 rows
        // held, that is the smaller of 10 and 11 - 8 + 1, so 4.
        built->appended.reserve(std::min(rows.size(), rows.constLast().index - oldCount + 1));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const qsizetype index = rows.at(i).index;
            // The index the next new row would have in the whole list: with 8 rows held and 2
            // already built, it is 10.
            const qsizetype end = oldCount + built->appended.size();
            if (index < 0 || index > end)
                continue;
            // Rows that are already in the list are set aside, as the list must not be written
            // from the worker thread.
            if (index < oldCount) {
                built->inPlace.append(owned ? std::move(rows[i]) : rows.at(i));
                continue;
            }
            GameDownloadProgress& slot =
                index == end ? built->appended.emplaceBack() : built->appended[index - oldCount];
            if (owned)
                slot = std::move(rows[i].entry);
            else
                slot = rows.at(i).entry;
        }
        // Frees the remaining rows here on the worker, so that the thread that later destroys the
        // lambda has nothing large to release.
        rows = {};
    };
    auto filling = runOffThread(std::move(fill));
    co_await filling;
    // A different number means the list was cleared during the wait. The flag and the queue must
    // not be touched then: clearGameProgress() has reset them, and a newer append may already be
    // using them.
    if (!self || m_progressList != list)
        co_return;
    m_appendingOffThread = false;
    // An empty list simply takes over the one that was built; otherwise the entries are moved to
    // the end one by one.
    if (m_gameProgress.isEmpty())
        m_gameProgress = std::move(built->appended);
    else
        m_gameProgress.append(std::move(built->appended));
    QList<qsizetype> replaced;
    for (ScreenScraperProgressReport::Row& row : built->inPlace) {
        // These indexes are below oldCount and still valid, since the list has not changed while
        // reports were being queued.
        m_gameProgress[row.index] = std::move(row.entry);
        replaced.append(row.index);
    }
    announceProgressRows(std::move(replaced), oldCount);

    // The queue is emptied before its reports are placed. One of them may start another worker,
    // and the reports after it then go back into the queue in their old order.
    QList<std::pair<ProgressRows, bool>> waiting = std::exchange(m_waitingProgressRows, {});
    for (auto& [waitingRows, waitingOwned] : waiting)
        placeProgressRows(std::move(waitingRows), waitingOwned);
}

// Sorts the replaced rows and joins neighbours and duplicates into ranges, so that views get few
// signals. For 7, 2, 3, 3 it announces 2 to 3 and then 7 to 7; with oldCount 8 and 10 rows now, it
// adds an insertion of 8 to 9.
void ScreenScraperViewModel::announceProgressRows(QList<qsizetype> replaced, qsizetype oldCount)
{
    std::sort(replaced.begin(), replaced.end());
    for (qsizetype i = 0; i < replaced.size();) {
        qsizetype j = i;
        while (j + 1 < replaced.size() && replaced[j + 1] <= replaced[j] + 1)
            ++j;
        emit gameProgressRowsChanged(replaced[i], replaced[j]);
        i = j + 1;
    }
    if (m_gameProgress.size() > oldCount)
        emit gameProgressRowsInserted(oldCount, m_gameProgress.size() - 1);
    emit gameProgressChanged();
}

QCoro::Task<ScreenScraperRunState>
ScreenScraperViewModel::runDownloader(QList<Game> games, ScreenScraperDownloadOptions options, bool isBatch)
{
    QPointer<ScreenScraperViewModel> self(this);
    // Gives this run its own number and makes it the one that reports, which silences an earlier
    // run that has not returned yet.
    const quint64 run = ++m_runNumber;
    m_reportingRun = run;

    ScreenScraperDownloader::Environment environment;
    environment.api = ScreenScraperAPI::create(m_environment.timings);
    environment.now = m_environment.now;
    const auto downloader = std::make_shared<ScreenScraperDownloader>(m_library.data(), 1, environment);
    // The member lets cancelDownload() reach the run. The local pointer keeps the downloader alive
    // through the wait, even if the view model goes or another run takes the member's place.
    m_downloader = downloader;

    // A report counts only while its run is the one reporting: not once the run has returned, nor
    // once another run has started.
    const auto take = [self, run, isBatch](ScreenScraperProgressReport report) {
        if (!self || self->m_reportingRun != run)
            return;
        // Read before the report is moved away. Once everything is done there is nothing left to
        // cancel, although the run has not returned yet.
        const bool ended = report.overall.currentProgress >= 1.0;
        self->applyProgressReport(std::move(report));
        if (isBatch && ended)
            self->setCanCancel(false);
    };
    // Copied out of the environment so that the callback need not go through the view model, which
    // may be gone when a report comes. Without a delivery function, the report is taken directly.
    const auto deliver = m_environment.deliverReport;
    const auto callback = [take, deliver](ScreenScraperProgressReport report) {
        if (deliver)
            deliver([take, report = std::move(report)]() mutable { take(std::move(report)); });
        else
            take(std::move(report));
    };
    ScreenScraperRunState state = co_await downloader->downloadForGames(games, options, callback);
    if (self && m_reportingRun == run) {
        // The state returned at the end is applied as one last report with a row for each game, so
        // the list ends up right even if an earlier report has not been delivered.
        ScreenScraperProgressReport final;
        final.overall = state.overall;
        final.changed.reserve(state.games.size());
        for (qsizetype i = 0; i < state.games.size(); ++i)
            final.changed.append({i, state.games.at(i)});
        applyProgressReport(std::move(final));
        // No run reports now, so a report of this run that is delivered late is ignored by `take`.
        m_reportingRun = 0;
    }
    co_return state;
}

QCoro::Task<> ScreenScraperViewModel::downloadForAllGames()
{
    if (!m_library)
        co_return;
    // Games and options are fixed here, before the wait for the account check, so they are those
    // of the moment the user asked.
    const QList<Game> games = filteredGamesForConsole(m_library->games());
    const ScreenScraperDownloadOptions options = downloadOptions();
    co_await startDownload(games, options);
}

QCoro::Task<> ScreenScraperViewModel::startDownload(QList<Game> games, ScreenScraperDownloadOptions options)
{
    QPointer<ScreenScraperViewModel> self(this);
    QCoro::Task<bool> checking = loggedInOnceChecked([this](const QString& text) { raiseError(text); });
    if (!co_await std::move(checking))
        co_return;
    // The list can be empty even with a full library, when the chosen console matches none of its
    // games.
    if (games.isEmpty()) {
        raiseError(QStringLiteral("No games selected"));
        co_return;
    }
    beginRun(true);

    co_await runDownloader(games, options, true);
    if (!self)
        co_return;
    setIsDownloading(false);
    setCanCancel(false);
    // The run has used up requests, so the account is asked again to bring the quota figures up to
    // date.
    co_await refreshAuthStatus();
}

// Opens a run with an empty list and no overall progress. A run that is not cancellable leaves the
// cancel flag untouched.
void ScreenScraperViewModel::beginRun(bool cancellable)
{
    setIsDownloading(true);
    if (cancellable)
        setCanCancel(true);
    clearGameProgress();
    setOverallProgress(std::nullopt);
}

// Only passes the request on. isDownloading stays set until the run has returned to
// startDownload(), while the cancel button goes off at once.
void ScreenScraperViewModel::cancelDownload()
{
    if (m_downloader)
        m_downloader->cancel();
    setCanCancel(false);
}

// Works in three ways. A cover region wins over everything: it fetches only the two box pictures,
// replaces existing ones and takes no other region. Otherwise a forced download fetches all media
// types and the game info, replacing what is there; without either, the user's options apply.
QCoro::Task<> ScreenScraperViewModel::downloadForSingleGame(Game game, bool forceRedownloadAll,
                                                            std::optional<QString> coverRegion)
{
    QPointer<ScreenScraperViewModel> self(this);
    QCoro::Task<bool> checking = loggedInOnceChecked([this](const QString& text) { raiseError(text); });
    if (!co_await std::move(checking))
        co_return;
    beginRun(false);

    ScreenScraperDownloadOptions options = downloadOptions();
    if (coverRegion) {
        options.mediaTypes = {SSMediaType::boxFront, SSMediaType::box3D};
        options.updateGameInfo = false;
        options.overwriteExisting = true;
        options.preferredRegion = *coverRegion;
        options.strictRegion = true;
    } else if (forceRedownloadAll) {
        const QList<SSMediaType>& all = SSMediaTypes::allCases();
        options.mediaTypes = QSet<SSMediaType>(all.cbegin(), all.cend());
        options.updateGameInfo = true;
        options.overwriteExisting = true;
    }

    const QList<Game> games{game};
    const ScreenScraperRunState state = co_await runDownloader(games, options, false);
    if (!self)
        co_return;
    setIsDownloading(false);
    judgeSingleGame(state, game, coverRegion);
}

// Turns the one entry of a single-game run into a message or into the search by hand.
void ScreenScraperViewModel::judgeSingleGame(const ScreenScraperRunState& state, const Game& game,
                                             const std::optional<QString>& coverRegion)
{
    if (state.games.isEmpty())
        return;
    const GameDownloadProgress& entry = state.games.first();
    switch (entry.status.kind()) {
    case DownloadStatus::Kind::failed:
        // A game that was not found opens the search by hand, prefilled with its title. A request
        // for a cover of one region does not lead there and shows the failure instead.
        if (!coverRegion && entry.status.isGameNotFound()) {
            consoleLine(QStringLiteral("❌ Game not found automatically - offering manual search"));
            setManualSearchGame(game);
            setManualSearchTerm(game.titolo);
            setShowManualSearch(true);
        } else {
            raiseError(entry.status.failureText());
        }
        return;
    case DownloadStatus::Kind::completed:
        // A completed run may still have brought nothing, neither a file nor game info, and that
        // is shown as an error.
        if (!entry.mediaDownloaded.isEmpty() || entry.infoUpdated)
            raiseSuccess(downloadedSummary(entry));
        else
            raiseError(QStringLiteral("Game found but no media available on ScreenScraper"));
        return;
    // These states raise no message: the run was cancelled or has left the entry unfinished.
    case DownloadStatus::Kind::pending:
    case DownloadStatus::Kind::searching:
    case DownloadStatus::Kind::downloading:
    case DownloadStatus::Kind::cancelled:
        return;
    }
}

QList<Game> ScreenScraperViewModel::filteredGamesForConsole(const QList<Game>& games) const
{
    // Without a chosen console or a ROM root folder the filter is off and all games pass.
    if (!m_selectedConsole || !AppPrefs::romRootPath())
        return games;
    QList<Game> kept;
    for (const Game& game : games) {
        if (romBelongsToConsole(game.rom, *m_selectedConsole))
            kept.append(game);
    }
    return kept;
}

// Splits a path into normalised parts: for "/roms/Abc/Hacks/game.bin" the file name is "game.bin",
// the parent "Hacks" and the folders "roms", "Abc" and "Hacks", each in its normalised form. A
// bare file name leaves the parent and the folders empty, and an empty path leaves everything
// empty.
ScreenScraperViewModel::RomFolders ScreenScraperViewModel::romFolders(const QString& rom)
{
    RomFolders folders;
    QStringList parts = QDir::cleanPath(rom).split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return folders;
    folders.fileName = ConsoleType::normalizedFolderName(parts.takeLast());
    if (!parts.isEmpty())
        folders.parent = ConsoleType::normalizedFolderName(parts.constLast());
    for (const QString& part : std::as_const(parts))
        folders.folders.insert(ConsoleType::normalizedFolderName(part));
    return folders;
}

// Tries the folder directly around the ROM first, by the console's own folder name and then
// through the lookup of known folder names. With anyComponent, a console folder higher up counts
// too: a ROM in a "Hacks" folder inside the console's folder matches only that way, unless "Hacks"
// is itself known for the console.
bool ScreenScraperViewModel::romBelongsToConsole(const RomFolders& rom, ConsoleType console,
                                                 bool anyComponent)
{
    const QString target = ConsoleType::normalizedFolderName(console.folderName());
    if (rom.parent == target)
        return true;
    const auto found = ConsoleType::folderLookup().constFind(rom.parent);
    if (found != ConsoleType::folderLookup().constEnd() && *found == console)
        return true;
    return anyComponent && (rom.folders.contains(target) || rom.fileName == target);
}

bool ScreenScraperViewModel::romBelongsToConsole(const QString& rom, ConsoleType console)
{
    return romBelongsToConsole(romFolders(rom), console);
}

// Works on a copy, so storeManualResult() can compare the game before and after.
Game ScreenScraperViewModel::updateGameInfo(const Game& game, const GameInfoUpdate& info)
{
    Game updated = game;
    applyInfoUpdate(updated, info);
    return updated;
}

// MARK: Search by hand

void ScreenScraperViewModel::setShowManualSearch(bool value)
{
    assign(m_showManualSearch, value, &ScreenScraperViewModel::showManualSearchChanged);
}

void ScreenScraperViewModel::setManualSearchGame(const std::optional<Game>& value)
{
    if (sameGame(m_manualSearchGame, value))
        return;
    m_manualSearchGame = value;
    emit manualSearchGameChanged();
}

void ScreenScraperViewModel::setManualSearchTerm(const QString& value)
{
    assign(m_manualSearchTerm, value, &ScreenScraperViewModel::manualSearchTermChanged);
}

void ScreenScraperViewModel::setManualSearchResults(const QList<SSGame>& value)
{
    // Only going from empty to empty counts as no change; other lists are not compared and are
    // always announced.
    if (m_manualSearchResults.isEmpty() && value.isEmpty())
        return;
    m_manualSearchResults = value;
    emit manualSearchResultsChanged();
}

void ScreenScraperViewModel::setIsSearching(bool value)
{
    assign(m_isSearching, value, &ScreenScraperViewModel::isSearchingChanged);
}

void ScreenScraperViewModel::setManualSearchError(const std::optional<QString>& value)
{
    assign(m_manualSearchError, value, &ScreenScraperViewModel::manualSearchErrorChanged);
}

// Searches for the typed term within the console of the game at hand. The searching flag is set
// only after the input checks, and the ways out that follow clear it again, except when the view
// model itself is gone.
QCoro::Task<> ScreenScraperViewModel::performManualSearch()
{
    QPointer<ScreenScraperViewModel> self(this);
    QCoro::Task<bool> checking =
        loggedInOnceChecked([this](const QString& text) { setManualSearchError(text); });
    if (!co_await std::move(checking))
        co_return;
    if (m_manualSearchTerm.trimmed().isEmpty()) {
        setManualSearchError(QStringLiteral("Please enter a search term"));
        co_return;
    }
    if (!m_manualSearchGame) {
        setManualSearchError(QStringLiteral("No game selected"));
        co_return;
    }
    setIsSearching(true);
    setManualSearchError(std::nullopt);
    setManualSearchResults({});

    // Copied before the wait, so that editing the term or changing the language meanwhile does not
    // alter this search.
    const QString term = m_manualSearchTerm;
    const QString language = m_preferredLanguage;
    const std::optional<ConsoleType> console = co_await detectConsole(m_manualSearchGame->rom);
    if (!self)
        co_return;
    if (!console) {
        // Built as a ScreenScraperError only to get the same wording as an error from the API.
        setManualSearchError(
            ScreenScraperError::apiError(QStringLiteral("Cannot detect console type")).description());
        setIsSearching(false);
        co_return;
    }
    const int systemID = ScreenScraperSystemMapper::systemID(console->rawValue()).value_or(unknownSystemID);

    const std::shared_ptr<ScreenScraperAPI> api = m_api;
    const GameLookupInput input = GameLookupInput::term(term);
    std::optional<SSGame> found;
    std::exception_ptr failure;
    try {
        found = co_await api->searchGameSimple(input, systemID, ScreenScraperAccountType::basic, language);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // An error, no match and a match are kept apart. A match fills the list with a single result,
    // as this search returns one game at most.
    if (failure)
        setManualSearchError(describe(failure));
    else if (!found)
        setManualSearchError(QStringLiteral("No games found for '") + m_manualSearchTerm + u'\'');
    else
        setManualSearchResults({*found});
    setIsSearching(false);
}

QCoro::Task<> ScreenScraperViewModel::applyManualSearchResult(SSGame result)
{
    // The downloading flag also works as a lock: it refuses a second apply while one is running,
    // or an apply during a download.
    if (m_isDownloading || !m_manualSearchGame)
        co_return;
    // A snapshot of the game, because the search can be closed during the waits below. It is also
    // the state that changes are later measured against.
    const Game start = *m_manualSearchGame;
    // Checked before anything is fetched, so no requests are spent on a game that could not be
    // saved.
    if (!m_library || !m_library->game(start.id)) {
        raiseError(QStringLiteral("Could not save: this game is no longer in the library (try rescanning)."));
        co_return;
    }
    QPointer<ScreenScraperViewModel> self(this);
    setIsDownloading(true);
    const std::shared_ptr<ScreenScraperAPI> api = m_api;
    const QSet<SSMediaType> mediaTypes = selectedMediaTypes();
    const QString region = m_preferredRegion;
    const QString language = m_preferredLanguage;

    QCoro::Task<SSGame> fetching = fullRecord(api, result, start.rom);
    const SSGame record = co_await std::move(fetching);
    if (!self)
        co_return;

    const QMap<SSMediaType, QUrl> urls = ScreenScraperAPI::getMediaURLs(record, mediaTypes, region, false);
    QCoro::Task<std::optional<InstalledMedia>> installing = installMedia(self, api, urls, start);
    const std::optional<InstalledMedia> media = co_await std::move(installing);
    if (!self || !media)
        co_return;

    std::optional<GameInfoUpdate> info;
    if (m_updateGameInfo)
        info = ScreenScraperAPI::extractGameInfo(record, language);
    // Passes both the game as it was and the game with its new paths, so that only the differences
    // reach the library.
    QCoro::Task<bool> storing = storeManualResult(start, media->game, info);
    const bool metadataFilled = co_await std::move(storing);
    if (!self)
        co_return;
    // Comes after the files are installed and the game is stored, so that a cover looked up from
    // now on is found afresh and not taken from the cache.
    CoverResolver::invalidateCache(start.rom);

    reportManualResult(urls.size(), media->installed, metadataFilled, info.has_value());
    // Reports first, as the dialog's state is cleared here. The lock is released last, when no
    // search game is left to apply a result to.
    closeManualSearch(false);
    setIsDownloading(false);
}

QCoro::Task<bool> ScreenScraperViewModel::storeManualResult(Game start, Game working,
                                                            std::optional<GameInfoUpdate> info)
{
    // The library's copy takes only what this apply changed, so edits made meanwhile stay.
    if (!m_library)
        co_return false;
    // Read anew, since the game may have been edited or removed while the media were being
    // downloaded.
    std::optional<Game> current = m_library->game(start.id);
    if (!current)
        co_return false;
    bool metadataFilled = false;
    // Compared with the snapshot, not with the library: if this apply brought no cover, a cover
    // the user has set meanwhile stays.
    if (working.immagine != start.immagine)
        current->immagine = working.immagine;
    if (working.video != start.video)
        current->video = working.video;
    if (info) {
        // The info is laid over the library's present copy, which already has the new paths. It
        // counts as filled only when the JSON form differs, so info that changes nothing is not
        // reported as a gain.
        const Game filled = updateGameInfo(*current, *info);
        metadataFilled = filled.toJson() != current->toJson();
        current = filled;
    }
    m_library->update(*current);
    // From here on only locals are used, so the view model may go while the save is running.
    const QPointer<GameLibraryManager> library = m_library;
    co_await library->saveGamesAsync();
    co_return metadataFilled;
}

// The order of the tests matters. Three offered and one installed reports 2 skipped files; three
// offered and none installed is an error only if no info was asked for, and otherwise reports 3
// skipped. None offered but metadata filled counts as full success.
void ScreenScraperViewModel::reportManualResult(qsizetype offered, qsizetype installed, bool metadataFilled,
                                                bool infoAsked)
{
    if (offered == 0 && !metadataFilled)
        raiseError(QStringLiteral("ScreenScraper offers none of the selected media for this game."));
    else if (offered > 0 && installed == 0 && !infoAsked)
        raiseError(QStringLiteral("No media could be downloaded: the server returned no valid image or video "
                                  "for this game."));
    else if (installed < offered)
        raiseSuccess(QStringLiteral("Download completed, but ") + QString::number(offered - installed) +
                     QStringLiteral(" file(s) were not valid and were skipped."));
    else
        raiseSuccess(QStringLiteral("Download completed successfully!"));
}

void ScreenScraperViewModel::cancelManualSearch()
{
    closeManualSearch(true);
}

// Clears what belongs to the search. Cancelling also removes its error text, while closing after
// an apply leaves that text as it is.
void ScreenScraperViewModel::closeManualSearch(bool clearError)
{
    setShowManualSearch(false);
    setManualSearchGame(std::nullopt);
    setManualSearchResults({});
    setManualSearchTerm(QString());
    if (clearError)
        setManualSearchError(std::nullopt);
}
