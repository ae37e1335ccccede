#pragma once

#include "platform/ModalPrompts.h"

#include <QPointer>
#include <QWidget>

// The modal prompts as Qt dialogs over `parent` (or application-modal without one).
class QtModalPrompts : public ModalPrompts {
  public:
    explicit QtModalPrompts(QWidget* parent = nullptr) : m_parent(parent) {}

    std::optional<QString> chooseFolder(const FolderRequest& request) override;
    int showAlert(const AlertRequest& request) override;

  private:
    QPointer<QWidget> m_parent;
};
