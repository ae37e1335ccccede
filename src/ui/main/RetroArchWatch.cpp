/*
 * Decides from the state of the tracked process whether the launcher's clean-up is forced,
 * reaching the launcher only through the functions of a Session.
 */
#include "ui/main/RetroArchWatch.h"

#include "core/AppLog.h"

RetroArchWatch::Session RetroArchWatch::Session::real()
{
    // The order follows the fields of Session: state, process list, clean-up.
    return {[] { return RetroArchSession::trackedProcess(); },
            [] { return RetroArchSession::runningRetroArchPIDs(); },
            [] { RetroArchSession::forceCleanup(); }};
}

RetroArchWatch::Outcome RetroArchWatch::check(const Session& session, Variant variant)
{
    switch (session.trackedProcess()) {
    case RetroArchSession::Tracked::none:
        return Outcome::nothingTracked;
    case RetroArchSession::Tracked::running:
        return Outcome::running;
    // Only a stopped process goes on to the costlier listing of processes.
    case RetroArchSession::Tracked::stopped:
        break;
    }
    // A RetroArch of the user still runs: it is left alone.
    if (!session.runningRetroArchPIDs().isEmpty())
        return Outcome::otherRetroArchRuns;
    if (variant == Variant::window) {
        consoleLine(QStringLiteral("⚠️ [Zombie Detection] RetroArch process died without notification"));
        AppLog::core().warning(QStringLiteral(
            "⚠️ [Zombie Detection] RetroArch process died without notification - forcing cleanup"));
    }
    // Reached only with a stopped process and an empty process list, in both variants.
    session.forceCleanup();
    return Outcome::cleanedUp;
}
