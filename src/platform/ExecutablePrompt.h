#pragma once

#include <QString>

#include <optional>

// Asks the user to pick one executable file, behind an interface so that tests can answer.
class ExecutablePrompt {
  public:
    virtual ~ExecutablePrompt() = default;

    // Shows a modal dialog with the title, starting in the folder; the chosen file's path, or
    // nullopt when the user cancelled.
    virtual std::optional<QString> chooseExecutable(const QString& title, const QString& startFolder) = 0;
};
