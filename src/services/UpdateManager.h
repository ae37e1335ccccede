#pragma once

#include "platform/Delay.h"
#include "platform/HttpPolicy.h"
#include "services/UpdateAlerts.h"
#include "services/UpdateClient.h"
#include "services/UpdateInfo.h"
#include "services/UpdateService.h"
#include "services/UpdateSource.h"
#include "services/UrlOpener.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class HttpTransferSession;

// Tells the user when a newer Zorvane has been published: quietly once a day at launch, or on demand.
// It only shows an alert whose first button opens the download page; it never downloads anything.
// Lives on the GUI thread.
class UpdateManager : public QObject, public UpdateService {
    Q_OBJECT
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
  public:
    inline static const QString checkUpdatesKey = QStringLiteral("zorvane_check_updates");
    inline static const QString lastCheckKey = QStringLiteral("zorvane_update_last_check");
    inline static const QString lastNotifiedKey = QStringLiteral("zorvane_update_last_notified");
    inline static const QString feedBaseUrlKey = QStringLiteral("update_feed_base_url");
    inline static const QString codeHostDomainKey = QStringLiteral("update_code_host_domain");

    // The launch check waits this long after start-up, and runs at most once in `launchInterval`.
    static constexpr std::chrono::milliseconds launchDelay{10000};
    static constexpr std::chrono::seconds launchInterval{86400};

    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    struct Environment {
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        Sleep sleep = [](std::chrono::milliseconds duration) { return Delay::wait(duration); };
        std::chrono::milliseconds fetchDeadline{UpdateClient::defaultDeadline};
        // The running version; standard() takes the application's, "0" when it has none.
        QString currentVersion = QStringLiteral("0");
        // The feed is https only; tests allow their local http server.
        HttpPolicy::Loopback feedLoopback = HttpPolicy::Loopback::refused;

        static Environment standard();
    };

    UpdateManager(std::unique_ptr<UpdateAlerts> alerts, std::unique_ptr<UrlOpener> opener,
                  Environment environment = Environment::standard(), QObject* parent = nullptr);
    ~UpdateManager() override;

    // The launch check: returns at once. Unless it is switched off, no feed is configured or the last
    // successful check is less than a day old, it checks after the delay and announces a newer version
    // once per version. Failures stay silent.
    void checkOnLaunch() override;
    // The manual check: always ends with an alert (new version, up to date, failure, no feed
    // configured, or one that is not https or not usable) and completes once the user has closed it.
    // A check already running is shared.
    QCoro::Task<> checkNow() override;

    bool isChecking() const { return m_isChecking; }

  signals:
    void isCheckingChanged();
    void announcementClosed();

  private:
    struct CheckResult {
        enum class Kind { available, upToDate, failed, notConfigured, notHttps, unusableAddress };
        Kind kind = Kind::failed;
        std::optional<UpdateInfo> info; // with `available`
        quint64 check = 0;              // which fetch produced it
    };

    static QCoro::Task<> runLaunchCheck(QPointer<UpdateManager> self);
    QCoro::Task<CheckResult> performCheck();
    QCoro::Task<CheckResult> fetchAndCompare(UpdateSource source);
    QCoro::Task<> present(CheckResult result);

    std::optional<UpdateSource> configuredSource() const;
    QString configuredAddress() const;
    // The stored time of the last successful check; unreadable or in the future counts as none.
    std::optional<QDateTime> lastCheck() const;
    void setChecking(bool checking);

    std::unique_ptr<UpdateAlerts> m_alerts;
    std::unique_ptr<UrlOpener> m_opener;
    Environment m_env;
    HttpTransferSession* m_session;
    bool m_isChecking = false;
    quint64 m_checks = 0;
    CheckResult m_lastResult;
    quint64 m_announcedCheck = 0;
    bool m_announcementOpen = false;
};
