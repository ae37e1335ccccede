#pragma once

#include "core/ConsoleType.h"
#include "core/GameInfoUpdate.h"
#include "platform/CancelToken.h"
#include "scraper/GameLookupInput.h"
#include "scraper/SSGame.h"
#include "scraper/SSMediaType.h"
#include "scraper/SSUser.h"
#include "scraper/SSUserProfile.h"
#include "scraper/ScreenScraperAccountType.h"
#include "scraper/ScreenScraperCredentials.h"
#include "scraper/ScreenScraperQuery.h"
#include "scraper/ScreenScraperRequestLayer.h"
#include "scraper/ScreenScraperTimings.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QSet>
#include <QUrl>

#include <memory>
#include <optional>

template <typename T> class QPromise;

// The client of the ScreenScraper web API. There is no shared client: each owner creates its own,
// so the account profile, the request gate and the spacing belong to one client. Runs on the GUI
// thread; work in flight keeps the client alive, and letting it go cancels nothing.
class ScreenScraperAPI : public std::enable_shared_from_this<ScreenScraperAPI> {
    struct Private {};

  public:
    static std::shared_ptr<ScreenScraperAPI> create(const ScreenScraperTimings& timings = {});
    ScreenScraperAPI(Private, const ScreenScraperTimings& timings);
    ScreenScraperAPI(const ScreenScraperAPI&) = delete;
    ScreenScraperAPI& operator=(const ScreenScraperAPI&) = delete;

    ScreenScraperRequestLayer& requests() { return *m_requests; }

    // The profile once loaded; it then stays for the life of the client.
    const std::optional<SSUserProfile>& userProfile() const { return m_profile; }

    // The stored user's profile, loaded once ("ssuserInfos.php") and then kept. Callers that come
    // while a load is running wait for it and share its outcome. Tunes the request gate and spacing.
    // Throws notAuthenticated without stored user credentials, missingDeveloperCredentials without
    // a developer pair, invalidCredentials when the answer has no account record, and the errors of
    // the request and of decoding.
    QCoro::Task<SSUserProfile> loadUserProfile();

    // The account record of a user name and password the user typed; changes nothing in the client.
    QCoro::Task<SSUser> verifyCredentials(QString username, QString password);

    // The six parameters every request starts with, for the stored user.
    QCoro::Task<ScreenScraperQuery::Parameters> baseParameters();

    // Largest media files taken, by kind.
    static constexpr qint64 maxImageBytes = qint64(20) * 1000 * 1000;
    static constexpr qint64 maxVideoBytes = qint64(300) * 1000 * 1000;
    static constexpr qint64 maxManualBytes = qint64(100) * 1000 * 1000;

    // A downloaded media file, owned (and removed) by the caller, and the answer's "Content-Type".
    struct TempMedia {
        QString path;
        std::optional<QString> contentType;
    };

    // Downloads a media address from an answer into a fresh file of the work folder, after the
    // profile load, in turn with the client's other requests (gate and spacing): streamed to disk,
    // at most `maxBytes`, with an idle time-out, a throughput floor, and only redirects the HTTP rules
    // allow to the service's media hosts (every hop checked). Nothing is
    // left behind on failure. Throws the profile load's errors, TaskCancelled when `cancel` stops it,
    // and networkError("Failed to download media") for every other failure, with the status of an
    // HTTP answer (an address the HTTP rules refuse is never requested). The file's content is not checked
    // here.
    QCoro::Task<TempMedia> downloadMediaToTemp(QUrl url, qint64 maxBytes, CancelToken cancel = {});

    // The full record of a game ("jeu.php"), the first game of the answer; the system id of the
    // console (75 when it has none). Throws notAuthenticated, the profile load's errors,
    // missingDeveloperCredentials, the request's and decoding errors, and gameNotFound when the
    // answer holds no game.
    QCoro::Task<SSGame> getGameDetails(int gameID, ConsoleType console);

    // The games whose names match ("jeuRecherche.php"), in the service's order, without those that
    // have no usable id. Identical searches in flight share one request ("<system id>:<name>").
    // Empty only when the service answered with no game (a 404 included); every failure is thrown,
    // after up to three attempts for time-outs and lost connections. A cancel ends this caller's
    // wait with TaskCancelled; the search goes on for the others, and stops once nobody waits.
    QCoro::Task<QList<SSGame>> performGlobalSearch(QString normalizedName, int systemID,
                                                   QString preferredLanguage, CancelToken cancel = {});

    // The ScreenScraper game of a ROM or a typed term on a system, or none when the service has none.
    // Arcade sets are asked for by set name, consoles and the Amiga by name variants; disc images by
    // the MD5 and SHA-1 of the ROM's library path (a regular file), then by text search, then by
    // name variants. Lookups by name and digest use a transfer session of the call's own and go
    // through the client's gate and spacing. Throws notAuthenticated, missingDeveloperCredentials,
    // invalidCredentials, rateLimitExceeded, dailyQuotaExceeded and TaskCancelled (a cancel ends
    // pauses and the request in flight at once); every other failure is logged and the search goes on.
    QCoro::Task<std::optional<SSGame>> searchGameSimple(GameLookupInput input, int systemID,
                                                        ScreenScraperAccountType accountType,
                                                        QString preferredLanguage, CancelToken cancel = {});

    // The metadata of a game in the language (see ScreenScraperMetadata).
    static GameInfoUpdate extractGameInfo(const SSGame& game, const QString& preferredLanguage);
    // One media address per kind asked for (see ScreenScraperMediaChoice).
    static QMap<SSMediaType, QUrl> getMediaURLs(const SSGame& game, const QSet<SSMediaType>& mediaTypes,
                                                const QString& preferredRegion, bool strict);
    // The genre names shown for a game (see ScreenScraperMetadata).
    static std::optional<QString> genreDisplayText(const std::optional<QList<SSGenre>>& genres,
                                                   const QString& preferredLanguage);

  private:
    // A text search in flight, shared by the callers that wait for it.
    struct SharedSearch {
        QFuture<QList<SSGame>> result;
        CancelToken stop;
        int waiting = 0;
    };

    QCoro::Task<> runSearch(QString key, std::shared_ptr<SharedSearch> shared, QString normalizedName,
                            int systemID, QString preferredLanguage,
                            std::shared_ptr<QPromise<QList<SSGame>>> promise);
    QCoro::Task<QList<SSGame>> search(QString normalizedName, int systemID, QString preferredLanguage,
                                      CancelToken stop);
    QCoro::Task<> runProfileLoad(std::shared_ptr<QPromise<SSUserProfile>> promise);
    QCoro::Task<SSUserProfile> fetchProfile();

    std::shared_ptr<ScreenScraperRequestLayer> m_requests;
    std::optional<SSUserProfile> m_profile;
    std::optional<QFuture<SSUserProfile>> m_loading;
    QMap<QString, std::shared_ptr<SharedSearch>> m_searches;
};
