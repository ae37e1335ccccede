#pragma once

#include "core/ConsoleType.h"
#include "core/Game.h"
#include "core/GameInfoUpdate.h"
#include "core/SetAndEmit.h"
#include "platform/SecretStore.h"
#include "scraper/GameDownloadProgress.h"
#include "scraper/OverallProgress.h"
#include "scraper/SSGame.h"
#include "scraper/SSMediaType.h"
#include "scraper/SSUser.h"
#include "scraper/ScreenScraperDownloadOptions.h"
#include "scraper/ScreenScraperProgressReport.h"
#include "scraper/ScreenScraperTimings.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class GameLibraryManager;
class ScreenScraperAPI;
class ScreenScraperDownloader;

// The state behind the scraping screens: the ScreenScraper account with its quota, the options of
// a run, the batch and single-game runs with their progress, and the search by hand. Lives on the
// GUI thread, one per sheet or per action; only the account outlives it, in the credential store.
// The stored passwords are only ever read to be sent to the service: no property, log line or
// error text holds them.
class ScreenScraperViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAccountChecked READ isAccountChecked NOTIFY isAccountCheckedChanged)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString devID READ devID WRITE setDevID NOTIFY devIDChanged)
    Q_PROPERTY(QString devPassword READ devPassword WRITE setDevPassword NOTIFY devPasswordChanged)
    Q_PROPERTY(std::optional<QString> authError READ authError NOTIFY authErrorChanged)
    Q_PROPERTY(bool downloadCovers READ downloadCovers WRITE setDownloadCovers NOTIFY downloadCoversChanged)
    Q_PROPERTY(bool downloadLogos READ downloadLogos WRITE setDownloadLogos NOTIFY downloadLogosChanged)
    Q_PROPERTY(bool downloadVideos READ downloadVideos WRITE setDownloadVideos NOTIFY downloadVideosChanged)
    Q_PROPERTY(bool downloadScreenshots READ downloadScreenshots WRITE setDownloadScreenshots NOTIFY
                   downloadScreenshotsChanged)
    Q_PROPERTY(bool downloadFanart READ downloadFanart WRITE setDownloadFanart NOTIFY downloadFanartChanged)
    Q_PROPERTY(
        bool downloadMarquees READ downloadMarquees WRITE setDownloadMarquees NOTIFY downloadMarqueesChanged)
    Q_PROPERTY(
        bool downloadManuals READ downloadManuals WRITE setDownloadManuals NOTIFY downloadManualsChanged)
    Q_PROPERTY(bool updateGameInfo READ updateGameInfo WRITE setUpdateGameInfo NOTIFY updateGameInfoChanged)
    Q_PROPERTY(
        bool replaceExisting READ replaceExisting WRITE setReplaceExisting NOTIFY replaceExistingChanged)
    Q_PROPERTY(
        QString preferredRegion READ preferredRegion WRITE setPreferredRegion NOTIFY preferredRegionChanged)
    Q_PROPERTY(QString preferredLanguage READ preferredLanguage WRITE setPreferredLanguage NOTIFY
                   preferredLanguageChanged)
    Q_PROPERTY(std::optional<ConsoleType> selectedConsole READ selectedConsole WRITE setSelectedConsole NOTIFY
                   selectedConsoleChanged)
    Q_PROPERTY(bool showAdvancedMediaOptions READ showAdvancedMediaOptions WRITE setShowAdvancedMediaOptions
                   NOTIFY showAdvancedMediaOptionsChanged)
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
    Q_PROPERTY(
        std::optional<OverallProgress> overallProgress READ overallProgress NOTIFY overallProgressChanged)
    Q_PROPERTY(QList<GameDownloadProgress> gameProgress READ gameProgress NOTIFY gameProgressChanged)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY canCancelChanged)
    Q_PROPERTY(bool showError READ showError WRITE setShowError NOTIFY showErrorChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showSuccess READ showSuccess WRITE setShowSuccess NOTIFY showSuccessChanged)
    Q_PROPERTY(QString successMessage READ successMessage NOTIFY successMessageChanged)
    Q_PROPERTY(
        bool showManualSearch READ showManualSearch WRITE setShowManualSearch NOTIFY showManualSearchChanged)
    Q_PROPERTY(std::optional<Game> manualSearchGame READ manualSearchGame WRITE setManualSearchGame NOTIFY
                   manualSearchGameChanged)
    Q_PROPERTY(QList<SSGame> manualSearchResults READ manualSearchResults NOTIFY manualSearchResultsChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(QString manualSearchTerm READ manualSearchTerm WRITE setManualSearchTerm NOTIFY
                   manualSearchTermChanged)
    Q_PROPERTY(
        std::optional<QString> manualSearchError READ manualSearchError NOTIFY manualSearchErrorChanged)
    Q_PROPERTY(std::optional<SSUser> userInfo READ userInfo NOTIFY userInfoChanged)
    Q_PROPERTY(qint64 quotaUsed READ quotaUsed NOTIFY quotaUsedChanged)
    Q_PROPERTY(qint64 quotaMax READ quotaMax NOTIFY quotaMaxChanged)
    Q_PROPERTY(QString accountLevel READ accountLevel NOTIFY accountLevelChanged)

  public:
    // What the view model talks to; tests replace parts.
    struct Environment {
        // Of the view model's client and of the client of each run.
        ScreenScraperTimings timings;
        // Hands one progress report to the view model; at once when empty.
        std::function<void(std::function<void()> deliver)> deliverReport;
        // The clock of each run's report throttle; the steady clock when empty.
        std::function<std::chrono::steady_clock::time_point()> now;
    };

    // Reads the stored user name and developer id at once; whether an account is stored is known
    // once the keyring answered (isAccountChecked, untilAccountChecked()). The library manager is
    // not kept alive.
    explicit ScreenScraperViewModel(GameLibraryManager* libraryManager, Environment environment = {},
                                    QObject* parent = nullptr);
    ~ScreenScraperViewModel() override;

    // Account.
    bool isAccountChecked() const { return m_accountChecked; }
    bool isAuthenticated() const { return m_isAuthenticated; }
    const QString& username() const { return m_username; }
    const QString& password() const { return m_password; }
    const QString& devID() const { return m_devID; }
    const QString& devPassword() const { return m_devPassword; }
    const std::optional<QString>& authError() const { return m_authError; }
    // The keyring's answer when authError comes from a credential save that failed; none otherwise.
    const std::optional<SecretStore::Status>& authErrorStatus() const { return m_authErrorStatus; }
    const std::optional<SSUser>& userInfo() const { return m_userInfo; }
    qint64 quotaUsed() const { return m_quotaUsed; }
    qint64 quotaMax() const { return m_quotaMax; }
    const QString& accountLevel() const { return m_accountLevel; }
    void setUsername(const QString& value);
    void setPassword(const QString& value);
    void setDevID(const QString& value);
    void setDevPassword(const QString& value);

    // Returns once the first look at the stored account is over.
    QCoro::Task<> untilAccountChecked();
    // Fetches the stored account's record again (quota, level); a failure changes nothing.
    QCoro::Task<> refreshAuthStatus();
    // Checks the typed account with the service and stores it when accepted; failures go to authError.
    QCoro::Task<> login();
    // Forgets the stored account; the developer pair and the options stay.
    QCoro::Task<> logout();

    // Options.
    bool downloadCovers() const { return m_downloadCovers; }
    bool downloadLogos() const { return m_downloadLogos; }
    bool downloadVideos() const { return m_downloadVideos; }
    bool downloadScreenshots() const { return m_downloadScreenshots; }
    bool downloadFanart() const { return m_downloadFanart; }
    bool downloadMarquees() const { return m_downloadMarquees; }
    bool downloadManuals() const { return m_downloadManuals; }
    bool updateGameInfo() const { return m_updateGameInfo; }
    bool replaceExisting() const { return m_replaceExisting; }
    const QString& preferredRegion() const { return m_preferredRegion; }
    const QString& preferredLanguage() const { return m_preferredLanguage; }
    const std::optional<ConsoleType>& selectedConsole() const { return m_selectedConsole; }
    bool showAdvancedMediaOptions() const { return m_showAdvancedMediaOptions; }
    void setDownloadCovers(bool value);
    void setDownloadLogos(bool value);
    void setDownloadVideos(bool value);
    void setDownloadScreenshots(bool value);
    void setDownloadFanart(bool value);
    void setDownloadMarquees(bool value);
    void setDownloadManuals(bool value);
    void setUpdateGameInfo(bool value);
    void setReplaceExisting(bool value);
    void setPreferredRegion(const QString& value);
    void setPreferredLanguage(const QString& value);
    void setSelectedConsole(const std::optional<ConsoleType>& value);
    void setShowAdvancedMediaOptions(bool value);

    // The media chosen by the toggles (a cartridge never is).
    QSet<SSMediaType> selectedMediaTypes() const;
    // The options of a batch and of a plain single-game run.
    ScreenScraperDownloadOptions downloadOptions() const;

    // Runs.
    bool isDownloading() const { return m_isDownloading; }
    const std::optional<OverallProgress>& overallProgress() const { return m_overallProgress; }
    // One row per game of the run, in the run's order.
    const QList<GameDownloadProgress>& gameProgress() const { return m_gameProgress; }
    bool canCancel() const { return m_canCancel; }
    bool showError() const { return m_showError; }
    const QString& errorMessage() const { return m_errorMessage; }
    bool showSuccess() const { return m_showSuccess; }
    const QString& successMessage() const { return m_successMessage; }
    void setShowError(bool value);
    void setShowSuccess(bool value);
    // The error alert was dismissed: no flag, no text.
    void dismissError();
    // The success alert was dismissed: no flag, no text.
    void dismissSuccess();

    // The games of the library that the system filter keeps, one at a time.
    QCoro::Task<> downloadForAllGames();
    QCoro::Task<> startDownload(QList<Game> games, ScreenScraperDownloadOptions options);
    // Stops the run; the run itself ends when its games have.
    void cancelDownload();
    // One game: plain, only covers of `coverRegion` (which wins), or every media type again.
    QCoro::Task<> downloadForSingleGame(Game game, bool forceRedownloadAll = false,
                                        std::optional<QString> coverRegion = std::nullopt);

    // The games of the selected system, in their order; all of them without a selected system or
    // without a ROM root.
    QList<Game> filteredGamesForConsole(const QList<Game>& games) const;
    // A ROM path's folders as the belonging rule reads them, each lower-cased without blanks and
    // hyphens: the folder directly holding the ROM, every folder above it, and the file's name.
    struct RomFolders {
        QString parent;
        QSet<QString> folders;
        QString fileName;
    };
    static RomFolders romFolders(const QString& rom);
    // Whether the folder directly holding the ROM names the system (its folder name or an alias);
    // with `anyComponent`, also whether any folder of the path or the file's name is its folder name.
    static bool romBelongsToConsole(const RomFolders& rom, ConsoleType console, bool anyComponent = false);
    static bool romBelongsToConsole(const QString& rom, ConsoleType console);
    // A copy of the game with the found metadata filled in by the scrape's rules.
    static Game updateGameInfo(const Game& game, const GameInfoUpdate& info);

    // Puts one report of the current run into overallProgress and the rows of gameProgress (rows
    // are updated in place and announced by the row signals). A report handed over as an rvalue
    // gives up its entries instead of having them copied. A report that adds `offThreadRows` rows
    // or more has its new rows put together off the GUI thread: they are announced once there,
    // and the rows of the reports that come meanwhile follow them in order (the totals at once).
    void applyProgressReport(const ScreenScraperProgressReport& report);
    void applyProgressReport(ScreenScraperProgressReport&& report);
    static constexpr qsizetype offThreadRows = 2000;

    // Search by hand.
    bool showManualSearch() const { return m_showManualSearch; }
    const std::optional<Game>& manualSearchGame() const { return m_manualSearchGame; }
    const QList<SSGame>& manualSearchResults() const { return m_manualSearchResults; }
    bool isSearching() const { return m_isSearching; }
    const QString& manualSearchTerm() const { return m_manualSearchTerm; }
    const std::optional<QString>& manualSearchError() const { return m_manualSearchError; }
    void setShowManualSearch(bool value);
    void setManualSearchGame(const std::optional<Game>& value);
    void setManualSearchTerm(const QString& value);

    QCoro::Task<> performManualSearch();
    // Installs the result's media for the searched game, fills its empty metadata and saves it.
    QCoro::Task<> applyManualSearchResult(SSGame result);
    void cancelManualSearch();

  signals:
    void isAccountCheckedChanged();
    void isAuthenticatedChanged();
    void usernameChanged();
    void passwordChanged();
    void devIDChanged();
    void devPasswordChanged();
    void authErrorChanged();
    void downloadCoversChanged();
    void downloadLogosChanged();
    void downloadVideosChanged();
    void downloadScreenshotsChanged();
    void downloadFanartChanged();
    void downloadMarqueesChanged();
    void downloadManualsChanged();
    void updateGameInfoChanged();
    void replaceExistingChanged();
    void preferredRegionChanged();
    void preferredLanguageChanged();
    void selectedConsoleChanged();
    void showAdvancedMediaOptionsChanged();
    void isDownloadingChanged();
    void overallProgressChanged();
    // Any change of gameProgress; a list view follows the three signals after it instead.
    void gameProgressChanged();
    // The list was emptied (a new run starts).
    void gameProgressReset();
    // Rows first to last (inclusive) were added at the end.
    void gameProgressRowsInserted(qsizetype first, qsizetype last);
    // Rows first to last (inclusive) were replaced in place.
    void gameProgressRowsChanged(qsizetype first, qsizetype last);
    void canCancelChanged();
    void showErrorChanged();
    void errorMessageChanged();
    void showSuccessChanged();
    void successMessageChanged();
    void showManualSearchChanged();
    void manualSearchGameChanged();
    void manualSearchResultsChanged();
    void isSearchingChanged();
    void manualSearchTermChanged();
    void manualSearchErrorChanged();
    void userInfoChanged();
    void quotaUsedChanged();
    void quotaMaxChanged();
    void accountLevelChanged();

  private:
    using Signal = void (ScreenScraperViewModel::*)();
    template <typename T> void assign(T& field, const T& value, Signal signal)
    {
        SetAndEmit::assign(field, value, this, signal);
    }

    QCoro::Task<> checkStoredAccount();
    // Waits for the first look at the stored account. False when this view model went meanwhile,
    // or when no account is logged in (`refuse`, when given, is then told so).
    QCoro::Task<bool> loggedInOnceChecked(std::function<void(const QString&)> refuse);
    void applyAccountRecord(const SSUser& user);
    void setAuthenticated(bool value);
    void setAuthError(const std::optional<QString>& value,
                      std::optional<SecretStore::Status> status = std::nullopt);
    void setUserInfo(const std::optional<SSUser>& value);
    void setIsDownloading(bool value);
    void setCanCancel(bool value);
    void setOverallProgress(const std::optional<OverallProgress>& value);
    void clearGameProgress();
    // A run starts: downloading, with an empty progress list; a batch may be cancelled.
    void beginRun(bool cancellable);
    using ProgressRows = QList<ScreenScraperProgressReport::Row>;
    // `owned`: the rows are this call's alone, their entries may be moved from.
    void placeProgressRows(ProgressRows rows, bool owned);
    QCoro::Task<> appendProgressRowsOffThread(ProgressRows rows, bool owned);
    void announceProgressRows(QList<qsizetype> replaced, qsizetype oldCount);
    void setManualSearchResults(const QList<SSGame>& value);
    void setIsSearching(bool value);
    void setManualSearchError(const std::optional<QString>& value);
    void raiseError(const QString& message);
    void raiseSuccess(const QString& message);
    void closeManualSearch(bool clearError);
    // Puts what a manual result changed into the library's copy of the game and saves the
    // library; whether the metadata filled anything in.
    QCoro::Task<bool> storeManualResult(Game start, Game working, std::optional<GameInfoUpdate> info);
    void reportManualResult(qsizetype offered, qsizetype installed, bool metadataFilled, bool infoAsked);

    // Starts a run on a new downloader and returns the state it ended in; reports of that run
    // that arrive after it returned change nothing.
    QCoro::Task<ScreenScraperRunState> runDownloader(QList<Game> games, ScreenScraperDownloadOptions options,
                                                     bool isBatch);
    void judgeSingleGame(const ScreenScraperRunState& state, const Game& game,
                         const std::optional<QString>& coverRegion);

    QPointer<GameLibraryManager> m_library;
    Environment m_environment;
    std::shared_ptr<ScreenScraperAPI> m_api;
    std::shared_ptr<ScreenScraperDownloader> m_downloader;
    quint64 m_runNumber = 0;     // runs started so far
    quint64 m_reportingRun = 0;  // the run whose reports are taken; 0 once it has returned
    quint64 m_accountChange = 0; // logins and logouts so far; the first check yields to them

    bool m_accountChecked = false;
    bool m_isAuthenticated = false;
    QString m_username;
    QString m_password;
    QString m_devID;
    QString m_devPassword;
    std::optional<QString> m_authError;
    std::optional<SecretStore::Status> m_authErrorStatus;
    bool m_downloadCovers = true;
    bool m_downloadLogos = true;
    bool m_downloadVideos = true;
    bool m_downloadScreenshots = false;
    bool m_downloadFanart = false;
    bool m_downloadMarquees = false;
    bool m_downloadManuals = false;
    bool m_updateGameInfo = true;
    bool m_replaceExisting = false;
    QString m_preferredRegion = QStringLiteral("wor");
    QString m_preferredLanguage = QStringLiteral("it");
    std::optional<ConsoleType> m_selectedConsole;
    bool m_showAdvancedMediaOptions = false;
    bool m_isDownloading = false;
    std::optional<OverallProgress> m_overallProgress;
    QList<GameDownloadProgress> m_gameProgress;
    quint64 m_progressList = 0; // lists started so far; an append from an older one is dropped
    bool m_appendingOffThread = false;
    QList<std::pair<ProgressRows, bool>> m_waitingProgressRows; // rows behind the append, with `owned`
    bool m_canCancel = false;
    bool m_showError = false;
    QString m_errorMessage;
    bool m_showSuccess = false;
    QString m_successMessage;
    bool m_showManualSearch = false;
    std::optional<Game> m_manualSearchGame;
    QList<SSGame> m_manualSearchResults;
    bool m_isSearching = false;
    QString m_manualSearchTerm;
    std::optional<QString> m_manualSearchError;
    std::optional<SSUser> m_userInfo;
    qint64 m_quotaUsed = 0;
    qint64 m_quotaMax = 0;
    QString m_accountLevel = QStringLiteral("Unknown");
};
