#pragma once

#include "core/AppEventBus.h"
#include "core/ConsoleType.h"
#include "core/SetAndEmit.h"
#include "scraper/ScreenScraperMediaKind.h"
#include "ui/browser/BrowserContext.h"
#include "ui/main/BIOSImportRequest.h"
#include "ui/main/CoreInstallRequest.h"
#include "ui/main/PlayServices.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FrontendState;
class LibraryIndexer;
class ScreenScraperViewModel;
class QTimer;
struct AppContext;

// The main window's state and rules: navigation and search, which sheet is asked for, the
// loading overlay, and what the window does when it comes on screen and goes. The window that
// owns it makes it; its observers and launch router are added by their own owner.
class MainWindowState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool showsLoadingOverlay READ showsLoadingOverlay NOTIFY showsLoadingOverlayChanged)
  public:
    enum class Sheet {
        gameManagement,
        gameStats,
        manualScan,
        setupGuide,
        libraryStructureGuide,
        supportPrivacy,
        retroArchInstaller,
        screenScraperSettings,
        wikidataEnrich,
    };
    Q_ENUM(Sheet)

    // Alerts and panels asked for by a flag.
    enum class Dialog {
        launchUnavailable,
        openBOREngineMissingAlert,
        resetAllStatsConfirmation,
        resetStatsUnderTenMinutesConfirmation,
        backupExporter,
        backupImporter,
    };
    Q_ENUM(Dialog)

    // Alerts asked for by their text.
    enum class Message {
        backupAlert, // a refused launch
        retroArchCrash,
        contentLoadFailed,
        romsCleanup,
        libraryLoadError,
        libraryExportFailed,
        libraryImportFailed,
        romRootAway, // a scan asked for while the ROM folder cannot be found
    };
    Q_ENUM(Message)

    // Installs observers when the window comes on screen; they end when their tokens go.
    using ObserverInstaller = std::function<std::vector<ObservationToken>()>;

    explicit MainWindowState(AppContext& context, QObject* parent = nullptr);
    ~MainWindowState() override;

    // Navigation and search.
    const std::optional<ConsoleType>& selectedConsole() const;
    void setSelectedConsole(const std::optional<ConsoleType>& console);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool showingSearchPopover() const { return m_showingSearchPopover; }
    void setShowingSearchPopover(bool showing);
    const QString& aiSearchQuery() const { return m_aiSearchQuery; }
    void setAISearchQuery(const QString& query);
    bool showingAISearchPopover() const { return m_showingAISearchPopover; }
    void setShowingAISearchPopover(bool showing);
    bool isAISearching() const { return m_isAISearching; }
    void setAISearching(bool searching);
    const BrowserContext::GameIDs& aiSearchGameIDs() const { return m_aiSearchGameIDs; }
    void setAISearchGameIDs(const BrowserContext::GameIDs& ids);
    const std::optional<QString>& aiSearchError() const { return m_aiSearchError; }
    void setAISearchError(const std::optional<QString>& error);
    // The top bar's clear action: the id filter, the query, then the error.
    void clearAISearch();

    // Starts a game of the whole library chosen at random; nothing with an empty library.
    void handleSurpriseMe();
    // Asks the library search for the games the trimmed query describes; their ids become the
    // browser's filter. A blank query does nothing. Only the newest search's answer is taken.
    QCoro::Task<> performAISearch();
    // Gives a number from 0 to `count` - 1 (`count` > 0); the system's random generator by default.
    using RandomIndex = std::function<qsizetype(qsizetype count)>;
    void setRandomIndex(RandomIndex randomIndex) { m_randomIndex = std::move(randomIndex); }

    // What the game browser receives from the window.
    BrowserContext& browserContext() { return m_browserContext; }
    // The library as searches and sorts read it.
    LibraryIndexer& indexer() { return *m_indexer; }
    // The system list, the chosen system and the whole-library search.
    FrontendState& frontend() { return *m_frontend; }

    // Sheets asked for; the window presents them one at a time.
    bool isShowing(Sheet sheet) const { return m_sheets.contains(sheet); }
    void setShowing(Sheet sheet, bool showing);

    bool isShowing(Dialog dialog) const { return m_dialogs.contains(dialog); }
    void setShowing(Dialog dialog, bool showing);
    std::optional<QString> message(Message message) const;
    void setMessage(Message message, const std::optional<QString>& text);

    // The item sheets: a new request replaces the open sheet's content.
    const std::optional<CoreInstallRequest>& coreInstallRequest() const { return m_coreInstallRequest; }
    void setCoreInstallRequest(const std::optional<CoreInstallRequest>& request);
    const std::optional<BIOSImportRequest>& biosImportRequest() const { return m_biosImportRequest; }
    void setBIOSImportRequest(const std::optional<BIOSImportRequest>& request);
    // The progress sheet of a one-game scrape over its view model, kept while the sheet shows.
    const std::shared_ptr<ScreenScraperViewModel>& scrapeProgressModel() const
    {
        return m_scrapeProgressModel;
    }
    void setScrapeProgressModel(const std::shared_ptr<ScreenScraperViewModel>& model);

    // The scrape-options sheet with the media kinds it starts with.
    const std::optional<ScreenScraperMediaKinds>& pendingScreenScraperMediaPreset() const
    {
        return m_pendingScreenScraperMediaPreset;
    }
    void openScreenScraperDownload(const ScreenScraperMediaKinds& preset);
    // The sheet's item: a new preset while it shows goes to the open sheet.
    void setPendingScreenScraperMediaPreset(const std::optional<ScreenScraperMediaKinds>& preset);

    // How games are started and counted; tests replace parts.
    PlayServices& playServices() { return m_playServices; }

    // The library is still loading: the overlay covers the content (not the top bar).
    bool showsLoadingOverlay() const;

    // The systems the list offers.
    QList<ConsoleType> availableConsoles() const;
    // The choice that survives a change of the offered systems.
    static std::optional<ConsoleType> keptSelection(const std::optional<ConsoleType>& selected,
                                                    const QList<ConsoleType>& available);

    // Lifecycle. Appearing again first ends what the previous appearance started, so there is
    // never more than one set of observers and timers.
    void addObservers(ObserverInstaller installer);
    void addTimer(std::chrono::milliseconds interval, std::function<void()> tick);
    void appear();
    void disappear();
    bool isOnScreen() const { return m_onScreen; }
    int installedObserverCount() const { return int(m_tokens.size()); }
    int activeTimerCount() const;

  signals:
    void selectedConsoleChanged();
    void searchTextChanged(const QString& text);
    void searchPopoverChanged(bool showing);
    void aiSearchChanged();
    void sheetChanged(MainWindowState::Sheet sheet, bool showing);
    void dialogChanged(MainWindowState::Dialog dialog, bool showing);
    void messageChanged(MainWindowState::Message message);
    void coreInstallRequestChanged();
    void biosImportRequestChanged();
    void scrapeProgressModelChanged();
    void pendingScreenScraperMediaPresetChanged();
    void showsLoadingOverlayChanged(bool shows);

  private:
    void libraryGamesChanged();
    void consolesChanged();
    void endObservation();
    void showLibraryLoadNotice();

    AppContext& m_context;
    BrowserContext m_browserContext;
    LibraryIndexer* m_indexer;
    FrontendState* m_frontend;
    QString m_searchText;
    bool m_showingSearchPopover = false;
    QString m_aiSearchQuery;
    bool m_showingAISearchPopover = false;
    bool m_isAISearching = false;
    BrowserContext::GameIDs m_aiSearchGameIDs;
    std::optional<QString> m_aiSearchError;
    // Counts the searches started; an answer to any but the last is dropped.
    quint64 m_aiSearchGeneration = 0;
    RandomIndex m_randomIndex;
    QSet<Sheet> m_sheets;
    QSet<Dialog> m_dialogs;
    QHash<Message, QString> m_messages;
    std::optional<CoreInstallRequest> m_coreInstallRequest;
    std::optional<BIOSImportRequest> m_biosImportRequest;
    std::shared_ptr<ScreenScraperViewModel> m_scrapeProgressModel;
    std::optional<ScreenScraperMediaKinds> m_pendingScreenScraperMediaPreset;
    PlayServices m_playServices;

    bool m_onScreen = false;
    std::vector<ObserverInstaller> m_installers;
    std::vector<ObservationToken> m_tokens;
    std::vector<std::unique_ptr<QTimer>> m_timers;
    QList<QMetaObject::Connection> m_libraryConnections;
};
