#pragma once

#include "platform/ExecutablePrompt.h"

#include <QStringList>

// Answers the executable prompt with a preset choice and records what it was asked.
class FakeExecutablePrompt : public ExecutablePrompt {
  public:
    explicit FakeExecutablePrompt(std::optional<QString> answer) : m_answer(std::move(answer)) {}

    std::optional<QString> chooseExecutable(const QString& title, const QString& startFolder) override
    {
        titles.append(title);
        startFolders.append(startFolder);
        return m_answer;
    }

    QStringList titles;
    QStringList startFolders;

  private:
    std::optional<QString> m_answer;
};
