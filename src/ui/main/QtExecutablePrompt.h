#pragma once

#include "platform/ExecutablePrompt.h"

#include <QPointer>
#include <QWidget>

// The executable prompt as a modal QFileDialog over the given window.
class QtExecutablePrompt : public ExecutablePrompt {
  public:
    explicit QtExecutablePrompt(QWidget* parent = nullptr);

    std::optional<QString> chooseExecutable(const QString& title, const QString& startFolder) override;

  private:
    QPointer<QWidget> m_parent;
};
