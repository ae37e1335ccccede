/*
 * Runs one child process at a time as the current game session and reports its life as application
 * events. A launch goes from claimLaunch to start, which registers the process in one locked state
 * and starts it; endLaunch gives the claim back. When the child exits, its finished handler queues
 * endSession, which clears the state, restores the display, posts the closing events and deletes
 * the process. forceCleanup stops the child and clears the state itself, which leaves the late
 * endSession only the logging, the termination event and the deletion.
 */
#include "launching/RetroArchSession.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "launching/DisplayRefreshSwitcher.h"
#include "launching/StderrAccumulator.h"
#include "platform/ProcessTable.h"
#include "platform/ProcessTerminator.h"
#include "platform/WindowActivator.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <csignal>
#include <mutex>

namespace {
struct State {
    // Cleared before the process is deleted, so a non-null value read under the lock still points
    // to a live object.
    QProcess* currentProcess = nullptr;
    std::optional<QUuid> currentGameID;
    std::optional<QDateTime> sessionStartTime;
    // Outlives a normal end, so that claimLaunch can measure the gap since the last start; a
    // failed start or forceCleanup empties it.
    std::optional<QDateTime> lastLaunchTime;
    // Covers the stretch between claimLaunch and endLaunch, in which no child need be running yet.
    bool isLaunchInProgress = false;
};

// Not recursive: a function that holds it must not call another that locks it, such as
// isRetroArchRunning. isRunning and clearSession take no lock themselves, so they can be called
// while it is held.
std::mutex processLock;
State state;

std::function<QDateTime()>& clockOverride()
{
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime now()
{
    return clockOverride() ? clockOverride()() : QDateTime::currentDateTimeUtc();
}

std::shared_ptr<WindowActivator>& activatorOverride()
{
    static std::shared_ptr<WindowActivator> activator;
    return activator;
}

// A child that is still starting counts as running; a null pointer does not.
bool isRunning(const QProcess* process)
{
    return process && process->state() != QProcess::NotRunning;
}

// The caller must hold processLock. lastLaunchTime and isLaunchInProgress stay as they are, since
// the end of a session neither changes the launch spacing nor ends a claim.
void clearSession(State& fields)
{
    fields.currentProcess = nullptr;
    fields.currentGameID.reset();
    fields.sessionStartTime.reset();
}

// An entry at error level exactly as given (no level sign added).
void logErrorLine(const QString& text)
{
    const QLoggingCategory& category = AppLog::core().category();
    // A logger made by hand does not test the category, so without this check the text would
    // appear even with the category's errors switched off.
    if (category.isCriticalEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).critical().noquote() << text;
}

// Unknown details are left out instead of being inserted as empty values, so the map can be empty.
QVariantMap contentLoadFailurePayload(const RetroArchSession::LaunchDetails& details)
{
    QVariantMap payload;
    if (details.gameTitle)
        payload.insert(AppEventKey::gameTitle, *details.gameTitle);
    if (details.coreHint)
        payload.insert(AppEventKey::coreHint, *details.coreHint);
    return payload;
}

// Queued even when called on the main thread, so the work runs from the event loop after the
// caller has unwound.
void runOnMainThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}
} // namespace

std::optional<double> RetroArchSession::claimLaunch()
{
    const QDateTime current = now();
    const std::lock_guard lock(processLock);
    // Test and set happen under one lock, so two launches cannot both get the claim. A claimed
    // launch must reach endLaunch on every path, or later claims are refused.
    if (isRunning(state.currentProcess) || state.isLaunchInProgress)
        return std::nullopt;
    state.isLaunchInProgress = true;
    // A start at 12:00:00 and a claim at 12:00:02.5 give -2500 / 1000.0 = -2.5.
    return state.lastLaunchTime ? current.msecsTo(*state.lastLaunchTime) / 1000.0 : -999.0;
}

void RetroArchSession::endLaunch()
{
    const std::lock_guard lock(processLock);
    state.isLaunchInProgress = false;
}

std::optional<QString> RetroArchSession::start(std::unique_ptr<QProcess> owned, const LaunchDetails& details)
{
    QProcess* process = owned.get();
    // Without a redirect QProcess would hold the unread output in memory for the whole game.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    // The game outlives a quit of this program: its writes to the standard error pipe must then
    // fail rather than end it.
    process->setChildProcessModifier([] { ::signal(SIGPIPE, SIG_IGN); });
    if (details.logFile) {
        // The search at the end must not find the error of an earlier run.
        QFile log(*details.logFile);
        if (log.exists())
            log.resize(0);
    }

    // Shared by both handlers and the queued endSession, so it lives until the last of them is
    // done, and its once-only flag covers the standard error and the log file together.
    const auto accumulator = std::make_shared<StderrAccumulator>();
    // The details are captured by copy, because the caller's object need not outlive start.
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process, accumulator, details] {
        const QByteArray bytes = process->readAllStandardError();
        if (bytes.isEmpty())
            return;
        // Must come before the check, which just reads the flag that append sets.
        accumulator->append(bytes);
        if (accumulator->checkContentLoadFailureOnce())
            AppEventBus::postQueued(AppEvent::retroArchContentLoadFailed, contentLoadFailurePayload(details));
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, accumulator, details](int exitCode, QProcess::ExitStatus exitStatus) {
                         // What is still in the pipe is kept for the log but not searched.
                         QObject::disconnect(process, &QProcess::readyReadStandardError, nullptr, nullptr);
                         accumulator->append(process->readAllStandardError());
                         const QString text = accumulator->text();
                         // The exit code means nothing after a crash, so the exit status is tested
                         // with it.
                         const bool success = exitStatus == QProcess::NormalExit && exitCode == 0;
                         runOnMainThread([process, exitCode, success, text, accumulator, details] {
                             endSession(process, exitCode, success, text, accumulator, details);
                         });
                     });

    const QDateTime startTime = now();
    {
        // The session is registered before the process starts; until then trackedProcess reports
        // it as stopped.
        const std::lock_guard lock(processLock);
        state.currentProcess = process;
        state.lastLaunchTime = startTime;
        state.currentGameID = details.gameID;
        state.sessionStartTime = startTime;
    }
    if (details.gameID)
        AppEventBus::postQueued(AppEvent::gameWillLaunch,
                                {{AppEventKey::gameID, QVariant::fromValue(*details.gameID)}});
    // Matched by a restore on each way out: the failed start below, endSession for the current
    // process, or forceCleanup.
    DisplayRefreshSwitcher::switchToSixtyHertzIfNeeded();

    process->start();
    if (process->waitForStarted()) {
        // From here the session end disposes of the process.
        owned.release();
        return std::nullopt;
    }
    // A process that fails to start emits no finished signal, so endSession will not run and the
    // session is undone here; owned deletes the process on return.
    const QString error = process->errorString();
    DisplayRefreshSwitcher::restore();
    {
        const std::lock_guard lock(processLock);
        clearSession(state);
        // With the time emptied, the next claimLaunch gives -999.0, as if nothing had been
        // started.
        state.lastLaunchTime.reset();
    }
    return error;
}

void RetroArchSession::endSession(QProcess* process, int status, bool success, const QString& text,
                                  const std::shared_ptr<StderrAccumulator>& accumulator,
                                  const LaunchDetails& details)
{
    // A RetroArch that ends after a forced clean-up may belong to a session that is long gone:
    // only the current one may touch the session, the display or the play time.
    bool isCurrent = false;
    std::optional<QUuid> gameID;
    std::optional<QDateTime> startTime;
    {
        const std::lock_guard lock(processLock);
        // This process is not deleted before the end of this function, so a newer session cannot
        // have the same address.
        isCurrent = state.currentProcess == process;
        if (isCurrent) {
            gameID = state.currentGameID;
            startTime = state.sessionStartTime;
            clearSession(state);
        }
    }
    if (isCurrent)
        DisplayRefreshSwitcher::restore();

    // --verbose fills standard error on every run, so only a failed run is worth logging.
    if (!success) {
        logErrorLine(QStringLiteral("⚠️ [RA Crash] RetroArch exited abnormally: exit=") +
                     QString::number(status));
        if (!text.isEmpty())
            logErrorLine(QStringLiteral("📋 [RA Crash] stderr: ") + text);
    }

    // A marker already reported from standard error makes this check false, so a run posts the
    // failure at most once. An outdated process skips the file, which a newer run may be using.
    if (isCurrent && details.logFile && accumulator->checkContentLoadFailureOnce(*details.logFile))
        AppEventBus::post(AppEvent::retroArchContentLoadFailed, contentLoadFailurePayload(details));
    // Whole seconds, cut off: 1999 ms counts as 1 and is posted, 999 ms as 0 and is not. For an
    // outdated process both copies are empty, so no play time is posted twice.
    const qint64 elapsedSeconds = startTime ? startTime->msecsTo(now()) / 1000 : 0;
    if (gameID && elapsedSeconds >= 1)
        AppEventBus::post(AppEvent::gameSessionEnded, {{AppEventKey::gameID, QVariant::fromValue(*gameID)},
                                                       {AppEventKey::elapsedSeconds, elapsedSeconds}});
    // Posted for an outdated process too, and for a session without a game id.
    AppEventBus::post(AppEvent::retroArchDidTerminate,
                      {{AppEventKey::exitCode, qint32(status)}, {AppEventKey::success, success}});
    process->deleteLater();
}

bool RetroArchSession::isRetroArchRunning()
{
    const std::lock_guard lock(processLock);
    return isRunning(state.currentProcess);
}

RetroArchSession::Tracked RetroArchSession::trackedProcess()
{
    const std::lock_guard lock(processLock);
    if (!state.currentProcess)
        return Tracked::none;
    return isRunning(state.currentProcess) ? Tracked::running : Tracked::stopped;
}

bool RetroArchSession::isLaunchInProgress()
{
    const std::lock_guard lock(processLock);
    return state.isLaunchInProgress;
}

void RetroArchSession::forceCleanup(double grace)
{
    QProcess* process = nullptr;
    {
        const std::lock_guard lock(processLock);
        // Only the pointer is taken under the lock: terminate can block for the grace period, and
        // other callers would wait that long for the state.
        process = state.currentProcess;
    }
    if (isRunning(process)) {
        // Read while the child runs, because processId gives 0 once it has ended and the later
        // messages need the number.
        const QString pid = QString::number(process->processId());
        AppLog::core().warning(
            QStringLiteral("[RA Cleanup] Terminating the RetroArch process started by this app (pid ") + pid +
            u')');
        switch (ProcessTerminator::terminate(*process, grace)) {
        case ProcessTerminator::Outcome::exited:
            break;
        case ProcessTerminator::Outcome::killed:
            AppLog::core().warning(
                QStringLiteral("[RA Cleanup] RetroArch ignored SIGTERM; sent SIGKILL to that process only"));
            break;
        case ProcessTerminator::Outcome::stillRunning:
            AppLog::core().error(QStringLiteral("[RA Cleanup] RetroArch (pid ") + pid +
                                 QStringLiteral(") is still running after SIGKILL"));
            break;
        }
    }
    std::optional<QUuid> gameID;
    std::optional<QDateTime> startTime;
    {
        // The id and time are copied before clearSession empties them; with no session they are
        // empty and no event follows. The process is not deleted here: its own queued endSession
        // does that.
        const std::lock_guard lock(processLock);
        gameID = state.currentGameID;
        startTime = state.sessionStartTime;
        clearSession(state);
        state.lastLaunchTime.reset();
    }
    DisplayRefreshSwitcher::restore();
    AppLog::core().debug(QStringLiteral("✅ [RA Cleanup] Process reference cleared"));
    // The end handling of this session will find it gone, so the play time is reported here.
    const qint64 elapsedSeconds = startTime ? startTime->msecsTo(now()) / 1000 : 0;
    if (gameID && elapsedSeconds >= 1)
        AppEventBus::post(AppEvent::gameSessionEnded, {{AppEventKey::gameID, QVariant::fromValue(*gameID)},
                                                       {AppEventKey::elapsedSeconds, elapsedSeconds}});
}

void RetroArchSession::activateRetroArchWindow(qint64 pid)
{
    std::shared_ptr<WindowActivator> activator =
        activatorOverride() ? activatorOverride() : WindowActivator::system();
    // The passes sleep for 8 × 250 ms = 2 s in all, which would freeze the main thread.
    QThreadPool::globalInstance()->start([pid, activator = std::move(activator)] {
        runActivationPasses(pid, activator, [](std::chrono::milliseconds interval) {
            QThread::msleep(std::chrono::duration_cast<std::chrono::milliseconds>(interval).count());
        });
    });
}

void RetroArchSession::runActivationPasses(qint64 pid, const std::shared_ptr<WindowActivator>& activator,
                                           const std::function<void(std::chrono::milliseconds)>& sleep)
{
    // A found window is activated again in later passes: RetroArch may open its full-screen
    // window after the first one.
    for (int pass = 0; pass < activationPasses; ++pass) {
        const QList<quint32> windows = activator->windowsOfProcess(pid);
        // The captured shared pointer keeps the activator alive until the queued call has run.
        if (!windows.isEmpty())
            runOnMainThread([activator, windows] { activator->activate(windows); });
        // Sleeps after the last pass too: leaving out the lookup time, lookups begin at 0, 250 and
        // so on to 1750 ms, and the function returns at 2000 ms.
        sleep(activationInterval);
    }
}

QList<qint32> RetroArchSession::runningRetroArchPIDs()
{
    return ProcessTable::processIdsNamed(QByteArrayLiteral("retroarch"), ProcessTable::currentRealUid());
}

bool RetroArchSession::hasUntrackedRetroArchProcess()
{
    return hasUntrackedRetroArchProcess(runningRetroArchPIDs());
}

bool RetroArchSession::hasUntrackedRetroArchProcess(const QList<qint32>& running)
{
    std::optional<qint64> tracked;
    {
        const std::lock_guard lock(processLock);
        if (isRunning(state.currentProcess))
            tracked = state.currentProcess->processId();
    }
    // With 4100 tracked, a list of 4100 and 4200 gives true because of 4200, and 4100 alone gives
    // false. Without a running child one entry is enough for true; an empty list gives false.
    return std::any_of(running.cbegin(), running.cend(),
                       [&](qint32 pid) { return !tracked || pid != *tracked; });
}

void RetroArchSession::setClockForTesting(std::function<QDateTime()> clock)
{
    clockOverride() = std::move(clock);
}

void RetroArchSession::setWindowActivatorForTesting(std::shared_ptr<WindowActivator> activator)
{
    activatorOverride() = std::move(activator);
}

void RetroArchSession::resetForTesting()
{
    const std::lock_guard lock(processLock);
    // Drops the pointer without stopping the child, and leaves the clock and activator overrides
    // in place.
    state = State{};
}
