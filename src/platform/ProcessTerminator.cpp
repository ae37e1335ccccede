#include "platform/ProcessTerminator.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <chrono>

namespace ProcessTerminator {
namespace {
constexpr int pollIntervalMs = 20;
constexpr double killWait = 1.0;

// QProcess learns of its child's end only when it looks, so a zero-time look comes first.
bool hasExited(QProcess& process)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(0);
}
} // namespace

bool waitUntilExited(QProcess& process, double timeout)
{
    const QDeadlineTimer deadline(std::chrono::milliseconds(qint64(qMax(timeout, 0.0) * 1000.0)));
    if (hasExited(process))
        return true;
    for (;;) {
        if (deadline.hasExpired())
            return false;
        // Returns early when the child ends within the interval.
        if (process.waitForFinished(pollIntervalMs) || process.state() == QProcess::NotRunning)
            return true;
    }
}

Outcome terminate(QProcess& process, double grace)
{
    if (hasExited(process))
        return Outcome::exited;
    process.terminate();
    if (waitUntilExited(process, grace))
        return Outcome::exited;
    process.kill();
    return waitUntilExited(process, killWait) ? Outcome::killed : Outcome::stillRunning;
}
} // namespace ProcessTerminator
