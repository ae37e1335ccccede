#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The desktop's file-open dialog, behind an interface so that tests can answer it.
class OpenPanel {
  public:
    struct Options {
        QString prompt; // text of the confirm button
        bool allowsMultipleSelection = false;
    };

    virtual ~OpenPanel() = default;

    // Lets the user choose existing files (no folders, no type filter) and waits for the answer.
    // Returns the chosen paths in the dialog's order, or nullopt when the dialog was cancelled.
    virtual std::optional<QStringList> chooseFiles(const Options& options) = 0;
};
