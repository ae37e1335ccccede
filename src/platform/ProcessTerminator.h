#pragma once

class QProcess;

// Stops a child process in a bounded time: SIGTERM, a grace period, then SIGKILL and one more
// second. Signals go through the QProcess, which keeps its child unreaped until it has seen it
// exit, so a signal can never reach a process that took over a reused pid.
namespace ProcessTerminator {
enum class Outcome {
    exited,      // not running, or ended within the grace period after SIGTERM
    killed,      // ended within one second after SIGKILL
    stillRunning // still running one second after SIGKILL
};

// Polls every 0.02 s until the process has exited (true) or the timeout in seconds passed (false).
bool waitUntilExited(QProcess& process, double timeout);

// Sends nothing to a process that is not running.
Outcome terminate(QProcess& process, double grace);
} // namespace ProcessTerminator
