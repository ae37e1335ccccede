#pragma once

#include "core/AppEventBus.h"
#include "core/SetAndEmit.h"
#include "ui/setup/FlowDelay.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class GameLibraryManager;
class LocalizationManager;
class ModalPrompts;
class Preferences;
class UpdateService;

// The settings window's library, metadata and about sections: the save-and-scan action and the
// scan it follows (whoever started it), the choice of a new ROM root, the ScreenScraper credential
// rows, the version and the update check. Lives on the GUI thread.
class SettingsState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY changed)
    Q_PROPERTY(double scanProgress READ scanProgress NOTIFY changed)
    Q_PROPERTY(QString scanMessage READ scanMessage NOTIFY changed)
    Q_PROPERTY(bool isShowingSaveAlert READ isShowingSaveAlert NOTIFY changed)
    Q_PROPERTY(bool isShowingLoadingView READ isShowingLoadingView NOTIFY changed)
    Q_PROPERTY(bool hasUserCredentials READ hasUserCredentials NOTIFY changed)
    Q_PROPERTY(bool hasDeveloperOverride READ hasDeveloperOverride NOTIFY changed)
    Q_PROPERTY(bool checkUpdates READ checkUpdates WRITE setCheckUpdates NOTIFY changed)
  public:
    // The folder text the save step writes back as it was read.
    inline static const QString libraryDirKey = QStringLiteral("LIBRARY_DIR_PREF");
    // Shown when the application has no version of its own.
    inline static const QString noVersion = QStringLiteral("\u2014");
    // After a scan's end the scanning state stays this long.
    static constexpr std::chrono::milliseconds resetDelay{500};

    SettingsState(GameLibraryManager& library, LocalizationManager& localization, Preferences& preferences,
                  UpdateService& updates, ModalPrompts& prompts, FlowDelay delay = realFlowDelay(),
                  QObject* parent = nullptr);
    ~SettingsState() override;

    // Library.
    bool isScanning() const { return m_isScanning; }
    double scanProgress() const { return m_scanProgress; }
    const QString& scanMessage() const { return m_scanMessage; }
    const QString& libraryDir() const { return m_libraryDir; }
    // The scan button's label: the action's text, with " - n%" while scanning.
    QString scanButtonText() const;
    bool showsScanMessage() const { return m_isScanning && !m_scanMessage.isEmpty(); }
    bool isShowingSaveAlert() const { return m_showingSaveAlert; }
    bool isShowingLoadingView() const { return m_showingLoadingView; }
    // The folder whose bookmark could not be saved, while its alert is up.
    const std::optional<QString>& bookmarkFailure() const { return m_bookmarkFailure; }

    // Saves the library folder text, shows the saved alert and starts a scan, followed through
    // its progress events.
    void scan();
    // Asks for a folder; one whose bookmark is saved becomes the ROM root (stored without a change
    // event) and the first-scan screen covers the window.
    void chooseRootFolder();
    // One scan progress event.
    void apply(const QVariantMap& payload);
    void dismissSaveAlert();
    void dismissBookmarkFailure();
    void loadingViewClosed();

    // Metadata.
    bool hasUserCredentials() const { return m_hasUserCredentials; }
    bool hasDeveloperOverride() const { return m_hasDeveloperOverride; }
    // Reads both credential rows from the credential store.
    QCoro::Task<> readCredentials();

    // About.
    QString version() const;
    bool checkUpdates() const { return m_checkUpdates; }
    void setCheckUpdates(bool check);
    QString checkAtLaunchLabel() const;
    QString checkNowLabel() const;
    // Runs the update check; its alerts are the update service's.
    QCoro::Task<> checkNow();

  signals:
    void changed();
    // A check-now ended (its alert closed).
    void checkEnded();

  private:
    template <typename T> void set(T& member, const T& value)
    {
        SetAndEmit::assign(member, value, this, &SettingsState::changed);
    }
    void saveSettings();
    QCoro::Task<> resetAfterDelay();

    GameLibraryManager& m_library;
    LocalizationManager& m_localization;
    Preferences& m_preferences;
    UpdateService& m_updates;
    ModalPrompts& m_prompts;
    FlowDelay m_delay;
    ObservationToken m_progressObserver;

    QString m_libraryDir;
    bool m_isScanning = false;
    double m_scanProgress = 0;
    QString m_scanMessage;
    bool m_showingSaveAlert = false;
    bool m_showingLoadingView = false;
    std::optional<QString> m_bookmarkFailure;
    bool m_hasUserCredentials = false;
    bool m_hasDeveloperOverride = false;
    bool m_checkUpdates = true;
};
