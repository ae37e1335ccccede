#pragma once

#include "installing/RetroArchCoreInstaller.h"
#include "installing/RetroArchInstallTarget.h"
#include "installing/RetroArchInstaller.h"
#include "platform/CancelToken.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

// The state behind the install sheet: waits for the user's confirmation, runs the installer of its
// target as one task, shows each reported stage as a text key with an optional progress fraction, and
// ends in success, in failure with a message, or, after a cancel, back at the confirmation. Lives on
// the GUI thread; shows no alert and logs nothing of its own.
class RetroArchInstallerViewModel : public QObject {
    Q_OBJECT
  public:
    class Phase {
      public:
        enum class Kind { running, failure, confirm, success };

        // An installer is working: `stageKey` names the text; `progress` is the download's fraction,
        // absent for stages without a measurable amount.
        static Phase running(const QString& stageKey, std::optional<double> progress)
        {
            return {Kind::running, stageKey, progress};
        }
        static Phase failure(const QString& message) { return {Kind::failure, message, std::nullopt}; }
        static Phase confirm() { return {Kind::confirm, {}, std::nullopt}; }
        static Phase success() { return {Kind::success, {}, std::nullopt}; }

        Kind kind() const { return m_kind; }
        // For running: the stage's text key.
        QString stageKey() const { return m_kind == Kind::running ? m_text : QString(); }
        std::optional<double> progress() const { return m_progress; }
        // For failure: the message shown to the user.
        QString message() const { return m_kind == Kind::failure ? m_text : QString(); }

        bool operator==(const Phase&) const = default;

      private:
        Phase(Kind kind, QString text, std::optional<double> progress)
            : m_kind(kind), m_text(std::move(text)), m_progress(progress)
        {
        }

        Kind m_kind;
        QString m_text;
        std::optional<double> m_progress;
    };

    // The install operations the model runs; live() gives the real installers, tests their own.
    struct Installers {
        std::function<QCoro::Task<>(QString coreFileName, std::function<void(RetroArchCoreInstaller::Stage)>,
                                    CancelToken)>
            installCore;
        std::function<void()> cancelCore;
        std::function<QCoro::Task<>(std::function<void(RetroArchInstaller::Stage)>, CancelToken)>
            installRetroArch;
        std::function<void()> cancelRetroArch;

        static Installers live();
    };

    explicit RetroArchInstallerViewModel(RetroArchInstallTarget target, QObject* parent = nullptr);
    RetroArchInstallerViewModel(RetroArchInstallTarget target, Installers installers,
                                QObject* parent = nullptr);

    const RetroArchInstallTarget& target() const { return m_target; }
    const Phase& phase() const { return m_phase; }
    // Whether a started install has not been cancelled since (the task may have ended).
    bool hasRunningTask() const { return m_runningTask.has_value(); }

    // Begins the install; the first running phase is set at once and the installer starts once
    // control is back in the event loop. Called from the confirmation.
    void start();
    // Stops the install: the task's checks and the installer's download in flight. The phase goes
    // back to confirm when the install has ended. Harmless when nothing runs.
    void cancel();

    // The text key of a stage report; nullopt for the reports that leave the phase as it is.
    static std::optional<QString> stageKey(RetroArchInstaller::Stage::Kind stage);
    static std::optional<QString> stageKey(RetroArchCoreInstaller::Stage::Kind stage);

  signals:
    // After every assignment of the phase.
    void phaseChanged();

  private:
    static QCoro::Task<> run(QPointer<RetroArchInstallerViewModel> model, RetroArchInstallTarget target,
                             Installers installers, CancelToken token);
    void handleFailure(const std::exception_ptr& error);
    void applyRetroArchStage(const RetroArchInstaller::Stage& stage);
    void applyCoreStage(const RetroArchCoreInstaller::Stage& stage);
    void setPhase(const Phase& phase);

    const RetroArchInstallTarget m_target;
    const Installers m_installers;
    Phase m_phase = Phase::confirm();
    std::optional<CancelToken> m_runningTask;
};
