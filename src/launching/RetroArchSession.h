#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QProcess;
class StderrAccumulator;
class WindowActivator;

// The launcher's session state and the watch over the RetroArch child of the running game: its
// standard error is searched for RetroArch's content-load error, and its end restores the display
// mode and announces the play time and the exit code. One session at a time; every function is
// called on the main thread. The state is guarded by one lock that is never held across a wait,
// a child process or an event.
class RetroArchSession {
  public:
    RetroArchSession() = delete;

    // What a launch tells the session about its game.
    struct LaunchDetails {
        std::optional<QUuid> gameID = {};
        std::optional<QString> gameTitle = {};
        std::optional<QString> coreHint = {};
        // RetroArch's --log-file, when the launch gives one: RetroArch then writes its
        // content-load error there instead of to standard error, so the file is emptied at the
        // start and searched when the session ends.
        std::optional<QString> logFile = {};
    };

    static constexpr double cleanupGrace = 3.0;
    static constexpr int activationPasses = 8;
    static constexpr std::chrono::milliseconds activationInterval{250};

    // Claims the launcher for one launch. nullopt when it is busy: the tracked RetroArch runs or
    // another launch is under way. Otherwise the seconds from now to the last start (negative
    // for a past start), or -999.0 when there was none.
    static std::optional<double> claimLaunch();
    // Ends the claim of the launch under way (it returned or refused).
    static void endLaunch();

    // Runs the process as the new session: standard output to the null device, standard input
    // inherited, standard error watched (SIGPIPE ignored, so the child outlives this program);
    // registers it as the current session, queues "gameWillLaunch" when there is a game id, switches
    // the display to 60 Hz when needed and starts the process, whose program, arguments and
    // environment the launch has set. On a failed start the display mode and the session fields are
    // put back and the start error's description is returned; nullopt when the process runs.
    static std::optional<QString> start(std::unique_ptr<QProcess> process, const LaunchDetails& details);

    // Whether the tracked child is set and running, for the polling timers.
    static bool isRetroArchRunning();

    // The tracked child: none, running, or set but no longer running (its end not yet handled).
    enum class Tracked { none, running, stopped };
    static Tracked trackedProcess();
    // A launch has claimed the launcher and not yet returned.
    static bool isLaunchInProgress();

    // Stops the tracked child (SIGTERM, the grace period, SIGKILL, one second) and clears the
    // session, the spacing of the next start and the display mode. A session of a game that lasted
    // at least one second ends as a normal end does, with "gameSessionEnded" and its play time.
    // Blocks for up to grace + 1 s.
    static void forceCleanup(double grace = cleanupGrace);

    // Brings the windows of the process to the front in the background: activationPasses
    // lookups, activationInterval apart; each hit is activated on the main thread.
    static void activateRetroArchWindow(qint64 pid);
    static void runActivationPasses(qint64 pid, const std::shared_ptr<WindowActivator>& activator,
                                    const std::function<void(std::chrono::milliseconds)>& sleep);

    // The ids of this user's running RetroArch processes; empty on any failure.
    static QList<qint32> runningRetroArchPIDs();
    // True when a RetroArch of this user runs other than the tracked running child.
    static bool hasUntrackedRetroArchProcess();
    static bool hasUntrackedRetroArchProcess(const QList<qint32>& running);

    // Test seams: the clock (an empty one restores the real clock), the window activator, and a
    // reset of the state.
    static void setClockForTesting(std::function<QDateTime()> clock);
    static void setWindowActivatorForTesting(std::shared_ptr<WindowActivator> activator);
    static void resetForTesting();

  private:
    static void endSession(QProcess* process, int status, bool success, const QString& text,
                           const std::shared_ptr<StderrAccumulator>& accumulator,
                           const LaunchDetails& details);
};
