#pragma once

#include "launching/CoreResolver.h"

#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

// Starts a game in RetroArch: refuses a second start while one is under way, waits out a
// RetroArch this program did not start, spaces starts apart, finds the engine, the core and the
// BIOS files, writes the configuration and hands the child to the session watch
// (RetroArchSession). GUI thread only.
class RetroArchLauncher {
  public:
    RetroArchLauncher() = delete;

    // The preference that sends RetroArch's log to a file.
    inline static const QString enableLogKey = QStringLiteral("retroarch_enable_log");

    // Why a launch was refused. `message` is the localised text shown to the user as it is.
    struct LaunchError {
        enum class Kind { coreNotFound, biosNotFound, generic, retroArchNotFound };
        struct Reason {
            Kind kind = Kind::generic;
            QString coreFileName;          // coreNotFound: the core to offer for install
            QString system;                // biosNotFound: the system given to the launch
            QStringList expectedFileNames; // biosNotFound: the BIOS files looked for

            static Reason coreNotFound(const QString& coreFileName);
            static Reason biosNotFound(const QString& system, const QStringList& expectedFileNames);
            static Reason generic();
            static Reason retroArchNotFound();
            bool operator==(const Reason&) const = default;
        };

        QString message;
        Reason reason;

        const QString& description() const { return message; }
        bool operator==(const LaunchError&) const = default;
    };

    // The game to start.
    struct LaunchRequest {
        QString rom;                   // the ROM file
        std::optional<QString> core;   // the core hint of the game or its variant
        std::optional<QString> system; // the system's display name ("Neo Geo CD")
        std::optional<QUuid> gameID;   // for the session's play-time event
        std::optional<QString> gameTitle;
    };

    // The fixed waits of a launch.
    struct LaunchTiming {
        std::chrono::milliseconds minimumSpacing{3000};      // between two starts
        std::chrono::milliseconds initialDelay{2000};        // once, before the first start of a run
        std::chrono::milliseconds foreignRetroArchWait{500}; // per pass while another RetroArch runs
        int foreignRetroArchPasses = 6;
        std::chrono::milliseconds settleAfterStart{1000}; // after the start, before returning
    };

    // A wait that does not block the GUI thread.
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    // What a launch finds on this machine and how it waits.
    struct LaunchEnvironment {
        QStringList engineCandidates;          // where RetroArch may be, in order
        CoreResolver::CoreFolders coreFolders; // where cores are searched
        std::function<bool()> foreignRetroArchRuns;
        std::function<void(qint64 pid)> activateWindows;
        Sleep sleep;
        LaunchTiming timing;

        // This machine as it is now: the preferences, the process table, the window manager
        // and timers.
        static LaunchEnvironment current();
    };

    // Runs the launch; nullopt once RetroArch has started and had time to open its window,
    // otherwise the first refusal.
    static QCoro::Task<std::optional<LaunchError>>
    launch(LaunchRequest request, LaunchEnvironment environment = LaunchEnvironment::current());

    // RetroArch's command line.
    struct CommandLine {
        QString corePath;
        QString romPath;
        QString configPath;
        std::optional<QString> appendConfig;
        std::optional<QString> logFile;
    };
    // "--verbose" is always there: without a log file it is what makes RetroArch report a
    // content that fails to load on standard error.
    static QStringList arguments(const CommandLine& commandLine);

    // The environment of an engine child: this program's own without the variables that would
    // load this program's libraries or plug-ins into it.
    static QProcessEnvironment childEnvironment(const QProcessEnvironment& own);

    // The absolute, clean path of an existing regular file (a link to one counts), or nullopt.
    // A path handed to an engine this way can never be read as an option.
    static std::optional<QString> existingFilePath(const QString& path);

    // How long step "spacing" waits: the rest of the minimum spacing after the start that lies
    // `sinceLastStart` seconds away (negative: in the past; -999 when there was none). A start
    // that lies in the future (the clock went back) waits at most the whole spacing.
    static std::chrono::milliseconds spacingWait(double sinceLastStart,
                                                 std::chrono::milliseconds minimumSpacing);

    // Forgets that the first start of this run already waited (tests).
    static void resetForTesting();
};
