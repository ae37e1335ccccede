/*
 * Drives one install from the user's confirmation to its outcome and turns the installer's stage
 * reports into phases for the sheet. start() sets a running phase and launches the coroutine
 * run(), which calls either the core or the RetroArch installer through the replaceable function
 * set in m_installers. Stage callbacks and the final result come back through setPhase(), which
 * notifies listeners. cancel() only signals the work to stop; the phase changes when run() sees
 * the install end. Since the model may be deleted while run() is suspended, run() is static, owns
 * copies of its inputs and reaches the model through a QPointer.
 */
#include "installing/RetroArchInstallerViewModel.h"

#include "installing/DownloadError.h"
#include "platform/Delay.h"
#include "platform/TaskCancelled.h"

#include <chrono>

using CoreStage = RetroArchCoreInstaller::Stage;
using RetroArchStage = RetroArchInstaller::Stage;

// The lambdas capture nothing and take their arguments by value, so each coroutine frame holds
// what it needs across suspension. The core installer yields a QString, which its wrapper drops so
// that both installs share the Task<> type.
RetroArchInstallerViewModel::Installers RetroArchInstallerViewModel::Installers::live()
{
    return {
        [](QString coreFileName, std::function<void(CoreStage)> progress,
           CancelToken token) -> QCoro::Task<> {
            QCoro::Task<QString> install = RetroArchCoreInstaller::install(
                std::move(coreFileName), std::move(progress), std::move(token));
            co_await std::move(install);
        },
        [] { RetroArchCoreInstaller::cancel(); },
        [](std::function<void(RetroArchStage)> progress, CancelToken token) -> QCoro::Task<> {
            QCoro::Task<> install = RetroArchInstaller::install(std::move(progress), std::move(token));
            co_await std::move(install);
        },
        [] { RetroArchInstaller::cancel(); },
    };
}

RetroArchInstallerViewModel::RetroArchInstallerViewModel(RetroArchInstallTarget target, QObject* parent)
    : RetroArchInstallerViewModel(std::move(target), Installers::live(), parent)
{
}

RetroArchInstallerViewModel::RetroArchInstallerViewModel(RetroArchInstallTarget target, Installers installers,
                                                         QObject* parent)
    : QObject(parent), m_target(std::move(target)), m_installers(std::move(installers))
{
}

void RetroArchInstallerViewModel::start()
{
    // Dereferencing the key relies on stageKey() returning a value for these two stages; only
    // finished gives nullopt.
    if (m_target.kind() == RetroArchInstallTarget::Kind::core)
        setPhase(Phase::running(*stageKey(CoreStage::Kind::downloading), 0.0));
    else
        setPhase(Phase::running(*stageKey(RetroArchStage::Kind::resolving), std::nullopt));
    // A task started earlier keeps running; only its handle is replaced.
    const CancelToken token;
    // cancel() reaches the task through this handle, so it relies on copies of a token sharing one
    // cancelled state.
    m_runningTask = token;
    run(this, m_target, m_installers, token);
}

void RetroArchInstallerViewModel::cancel()
{
    // The handle is cleared at once, so hasRunningTask() turns false while the task may still be
    // winding down and the phase still reads running.
    if (m_runningTask)
        m_runningTask->cancel();
    m_runningTask.reset();
    if (m_target.kind() == RetroArchInstallTarget::Kind::core)
        m_installers.cancelCore();
    else
        m_installers.cancelRetroArch();
}

QCoro::Task<> RetroArchInstallerViewModel::run(QPointer<RetroArchInstallerViewModel> model,
                                               RetroArchInstallTarget target, Installers installers,
                                               CancelToken token)
{
    // Begin from the event loop, so that start() returns first; a model deleted by then installs nothing.
    co_await Delay::wait(std::chrono::milliseconds(0));
    if (!model)
        co_return;

    // A cancel that came before the event loop resumed this task never reaches an installer;
    // handleFailure() takes the phase from running back to confirm.
    if (token.isCancelled()) {
        model->handleFailure(std::make_exception_ptr(TaskCancelled()));
        co_return;
    }
    // The install and its callback are named objects: no temporaries live across the co_await.
    QCoro::Task<> install;
    if (target.kind() == RetroArchInstallTarget::Kind::core) {
        // Holds the QPointer rather than `this`, because reports can still arrive after the model
        // is gone.
        std::function<void(CoreStage)> onStage = [model](const CoreStage& stage) {
            if (model)
                model->applyCoreStage(stage);
        };
        install = installers.installCore(target.fileName(), std::move(onStage), token);
    } else {
        std::function<void(RetroArchStage)> onStage = [model](const RetroArchStage& stage) {
            if (model)
                model->applyRetroArchStage(stage);
        };
        install = installers.installRetroArch(std::move(onStage), token);
    }
    // Keeping the exception until after the try block lets one model check cover both success and
    // failure.
    std::exception_ptr error;
    try {
        co_await std::move(install);
    } catch (...) {
        error = std::current_exception();
    }
    // A model deleted meanwhile (its sheet closed) no longer shows the outcome.
    if (!model)
        co_return;
    if (error)
        model->handleFailure(error);
    else
        model->setPhase(Phase::success());
}

void RetroArchInstallerViewModel::handleFailure(const std::exception_ptr& error)
{
    // Rethrowing sorts the stored exception by type. Handlers are tried in order, so the specific
    // ones must stay ahead of std::exception, which would catch any type derived from it.
    try {
        std::rethrow_exception(error);
    } catch (const DownloadError& e) {
        // A cancel can surface as a download error or as TaskCancelled, depending on where it
        // struck; both lead back to confirm.
        setPhase(e.kind() == DownloadError::Kind::cancelled ? Phase::confirm()
                                                            : Phase::failure(e.description()));
    } catch (const TaskCancelled&) {
        setPhase(Phase::confirm());
    } catch (const std::exception& e) {
        // InstallError and VerificationError land here, and their what() is UTF-8.
        setPhase(Phase::failure(QString::fromUtf8(e.what())));
    } catch (...) {
        setPhase(Phase::failure(QStringLiteral("The install failed for an unknown reason.")));
    }
}

void RetroArchInstallerViewModel::applyRetroArchStage(const RetroArchStage& stage)
{
    // The finished report has no key and is skipped; run() sets success once the task itself has
    // ended.
    const auto key = stageKey(stage.kind);
    if (!key)
        return;
    // Stages built with Stage::of() carry fraction 0, which would look like a stalled download. So
    // downloading(0.4) gives progress 0.4, while verifying gives none.
    const bool measured = stage.kind == RetroArchStage::Kind::downloading ||
                          stage.kind == RetroArchStage::Kind::downloadingShaders;
    setPhase(Phase::running(*key, measured ? std::optional(stage.fraction) : std::nullopt));
}

void RetroArchInstallerViewModel::applyCoreStage(const CoreStage& stage)
{
    const auto key = stageKey(stage.kind);
    if (!key)
        return;
    const bool measured = stage.kind == CoreStage::Kind::downloading;
    setPhase(Phase::running(*key, measured ? std::optional(stage.fraction) : std::nullopt));
}

void RetroArchInstallerViewModel::setPhase(const Phase& phase)
{
    // Assigned before the signal, so a directly connected slot reading phase() sees the new value.
    // The signal is sent even when the phase is unchanged.
    m_phase = phase;
    emit phaseChanged();
}

std::optional<QString> RetroArchInstallerViewModel::stageKey(RetroArchStage::Kind stage)
{
    using Kind = RetroArchStage::Kind;
    // With no default case, compilers can warn when a new stage lacks a key.
    switch (stage) {
    case Kind::resolving:
        return QStringLiteral("installer_stage_resolving");
    case Kind::downloading:
        return QStringLiteral("installer_stage_downloading");
    case Kind::mounting:
        return QStringLiteral("installer_stage_mounting");
    case Kind::installing:
        return QStringLiteral("installer_stage_installing");
    case Kind::verifying:
        return QStringLiteral("installer_stage_verifying");
    case Kind::configuring:
        return QStringLiteral("installer_stage_configuring");
    case Kind::downloadingShaders:
        return QStringLiteral("installer_stage_downloading_shaders");
    case Kind::installingShaders:
        return QStringLiteral("installer_stage_installing_shaders");
    case Kind::finished:
        break;
    }
    return std::nullopt;
}

std::optional<QString> RetroArchInstallerViewModel::stageKey(CoreStage::Kind stage)
{
    using Kind = CoreStage::Kind;
    switch (stage) {
    case Kind::downloading:
        return QStringLiteral("installer_core_stage_downloading");
    case Kind::extracting:
        return QStringLiteral("installer_core_stage_extracting");
    case Kind::installing:
        return QStringLiteral("installer_core_stage_installing");
    case Kind::finished:
        break;
    }
    return std::nullopt;
}
