#pragma once

#include "launching/RetroArchSession.h"

#include <QList>

#include <chrono>
#include <functional>

// The check for a RetroArch child that ended without its end being handled: the launcher then
// still tracks a dead process with its game, and the display stays switched. The check forces
// the launcher's clean-up, unless some RetroArch of the user still runs.
class RetroArchWatch {
  public:
    RetroArchWatch() = delete;

    static constexpr std::chrono::milliseconds windowInterval{3000};
    static constexpr std::chrono::milliseconds applicationInterval{2000};

    // The launcher's state the check reads and the clean-up it forces; tests replace them.
    struct Session {
        std::function<RetroArchSession::Tracked()> trackedProcess;
        std::function<QList<qint32>()> runningRetroArchPIDs;
        std::function<void()> forceCleanup;

        static Session real();
    };

    // The main window's check logs before it cleans up; the application's does not.
    enum class Variant { window, application };
    enum class Outcome { nothingTracked, running, otherRetroArchRuns, cleanedUp };

    // Reads the tracked child under the launcher's lock and lists the processes only when it has
    // stopped, so the usual check is one lock and one state read.
    static Outcome check(const Session& session, Variant variant);
};
