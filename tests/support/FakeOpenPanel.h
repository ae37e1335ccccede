#pragma once

#include "platform/OpenPanel.h"

#include <QList>

// An open panel that gives a prepared answer and records how it was asked.
class FakeOpenPanel : public OpenPanel {
  public:
    // What the next dialogs return: the chosen paths, or nullopt for a cancelled dialog.
    std::optional<QStringList> answer;
    QList<Options> requests;

    std::optional<QStringList> chooseFiles(const Options& options) override
    {
        requests.append(options);
        return answer;
    }
};
