#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The modal questions asked outside a window's own flow: pick a folder, answer an alert. The
// application shows Qt dialogs; tests answer from a script. Call on the GUI thread.
class ModalPrompts {
  public:
    struct FolderRequest {
        QString prompt;  // text of the accepting button
        QString message; // what the user is asked to pick
    };
    struct AlertRequest {
        QString messageText;
        QString informativeText;
        QStringList buttons; // the first one is the default
    };

    ModalPrompts() = default;
    ModalPrompts(const ModalPrompts&) = delete;
    ModalPrompts& operator=(const ModalPrompts&) = delete;
    virtual ~ModalPrompts() = default;

    // One existing folder, or nullopt when the user cancels.
    virtual std::optional<QString> chooseFolder(const FolderRequest& request) = 0;
    // The index of the button that closed the alert; -1 when it was closed another way.
    virtual int showAlert(const AlertRequest& request) = 0;
};
