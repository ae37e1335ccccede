#pragma once

#include "platform/ModalPrompts.h"

#include <QPointer>
#include <QWidget>

// The modal prompts as Qt dialogs over the window the user is in (else `parent`, or
// application-modal without one), which comes back to the front when they close.
class QtModalPrompts : public ModalPrompts {
  public:
    explicit QtModalPrompts(QWidget* parent = nullptr) : m_parent(parent) {}

    std::optional<QString> chooseFolder(const FolderRequest& request) override;
    int showAlert(const AlertRequest& request) override;

    // Where the folder choice starts: the ROM folder while it is there, else the home folder.
    static QString startFolder(const std::optional<QString>& romRoot, const QString& home);

  private:
    QWidget* owner() const;

    QPointer<QWidget> m_parent;
};
