#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class ExecutablePrompt;

// Starts an OpenBOR game in the OpenBOR engine and lets the user point at the engine when it is
// not where expected. The engine is started and left alone: no session, no play time, no
// display switch. GUI thread only.
class OpenBORLauncher {
  public:
    OpenBORLauncher() = delete;

    // The engine the user chose (a full path).
    inline static const QString execPathKey = QStringLiteral("openbor_exec_path");

    struct LaunchError {
        enum class Reason { generic, engineNotFound };
        QString message; // localised, shown as it is
        Reason reason = Reason::generic;

        const QString& description() const { return message; }
        bool operator==(const LaunchError&) const = default;
    };

    // Where the engine may be, in order: the chosen engine (when set), /usr/games/openbor,
    // /usr/local/bin/openbor.
    static QStringList executableCandidates();

    // Starts the engine with the game file as its only argument. nullopt once it has started;
    // engineNotFound when no candidate is a file or the engine would not start, generic when
    // the game file is missing.
    [[nodiscard]] static std::optional<LaunchError>
    launch(const QString& rom, const QStringList& candidates = executableCandidates());

    // Asks for the engine and remembers it when the chosen file is an executable.
    static void promptForExecutableLocation(ExecutablePrompt& prompt);
};
