#pragma once

#include "core/AppEventBus.h"
#include "core/SetAndEmit.h"
#include "ui/setup/FlowDelay.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

class GameLibraryManager;
class LocalizationManager;
class ModalPrompts;

// The first-run configuration: pick the ROM root, count its ROMs, confirm the import, scan it and
// close once the library holds games. The flows run here, never cancelled; the screen only shows
// this state and forwards its buttons.
class InitialConfigurationState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConfiguring READ isConfiguring NOTIFY changed)
    Q_PROPERTY(bool isCounting READ isCounting NOTIFY changed)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY changed)
    Q_PROPERTY(double scanProgress READ scanProgress NOTIFY changed)
    Q_PROPERTY(QString scanMessage READ scanMessage NOTIFY changed)
    Q_PROPERTY(bool showError READ showError NOTIFY changed)
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY changed)
  public:
    InitialConfigurationState(GameLibraryManager& library, LocalizationManager& localization,
                              ModalPrompts& prompts, FlowDelay delay = realFlowDelay(),
                              QObject* parent = nullptr);

    bool isConfiguring() const { return m_isConfiguring; }
    bool isCounting() const { return m_isCounting; }
    bool isScanning() const { return m_isScanning; }
    double scanProgress() const { return m_scanProgress; }
    const QString& scanMessage() const { return m_scanMessage; }
    bool showError() const { return m_showError; }
    const QString& errorMessage() const { return m_errorMessage; }
    const QString& errorDetail() const { return m_errorDetail; }
    bool isPresented() const { return m_isPresented; }

    // What the screen offers in the current phase.
    bool actionsEnabled() const { return !m_isConfiguring && !m_isCounting && !m_isScanning; }
    bool closeShown() const { return !m_isScanning && !m_isCounting; }
    bool closeEnabled() const { return !m_isConfiguring; }
    // The scanning section's status line: the last message, else the text of "scanning_folder".
    QString statusText() const;

    // The screen came on screen or went away: follow the scan's progress meanwhile.
    void appear();
    void disappear();

    // Starts the folder flow; returns once it has ended.
    QCoro::Task<> configureROMFolder();
    void close();
    // One progress event; entries missing or of another type are left alone.
    void apply(const QVariantMap& payload);

  signals:
    void changed();
    // The screen closed itself (after a scan that found games, or from its close button).
    void closed();

  private:
    QCoro::Task<> startScanningWithValidation(QString path);
    template <typename T> void set(T& member, const T& value)
    {
        SetAndEmit::assign(member, value, this, &InitialConfigurationState::changed);
    }

    GameLibraryManager& m_library;
    LocalizationManager& m_localization;
    ModalPrompts& m_prompts;
    FlowDelay m_delay;
    bool m_isConfiguring = false;
    bool m_isCounting = false;
    bool m_isScanning = false;
    double m_scanProgress = 0;
    QString m_scanMessage;
    bool m_showError = false;
    QString m_errorMessage;
    QString m_errorDetail;
    bool m_isPresented = true;
    ObservationToken m_progressObserver;
};
