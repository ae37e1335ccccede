#pragma once

#include "platform/ModalPrompts.h"

#include <QList>

#include <functional>

// Answers the prompts from fixed replies and records what was asked.
class FakeModalPrompts : public ModalPrompts {
  public:
    std::optional<QString> folderReply;
    int alertReply = -1;
    // Runs while an alert is up, as other work does during a real modal alert.
    std::function<void()> whileAlertShown;

    QList<FolderRequest> folderRequests;
    QList<AlertRequest> alertRequests;

    std::optional<QString> chooseFolder(const FolderRequest& request) override
    {
        folderRequests.append(request);
        return folderReply;
    }
    int showAlert(const AlertRequest& request) override
    {
        alertRequests.append(request);
        if (whileAlertShown)
            whileAlertShown();
        return alertReply;
    }
};
